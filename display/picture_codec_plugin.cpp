// libsolmark-codec.so: the picture codec (picture_codec.h) over libpng (with zlib) and libjpeg. Both
// libraries report fatal errors by longjmp, so the parts that call them hold no C++ object with a
// destructor, and everything that must outlive a jump lives in their callers.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <new>

// jpeglib.h wants size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include "display/picture_codec.h"

namespace {

// Collects the encoder's bytes in memory.
struct PngSink {
  std::vector<uint8_t>* bytes = nullptr;
  bool out_of_memory = false;  // a write failed
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  try {
    sink->bytes->insert(sink->bytes->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    sink->out_of_memory = true;
  }
  // Outside the handler: png_error leaves by longjmp, which must not cross a live exception.
  if (sink->out_of_memory) png_error(png, "out of memory");
}

void NoFlush(png_structp) {}

bool EncodePng(const display::PngImage& image, std::vector<uint8_t>* bytes) {
  PngSink sink{.bytes = bytes};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const bool paletted = image.palette_count > 0;
  png_set_write_fn(png, &sink, AppendBytes, NoFlush);
  png_set_IHDR(png, info, image.width, image.height, paletted ? image.bit_depth : 8,
               paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  if (paletted) {
    const int count = image.palette_count < 256 ? image.palette_count : 256;
    for (int i = 0; i < count; ++i) {
      colours[i] = png_color{image.palette[i * 3], image.palette[i * 3 + 1], image.palette[i * 3 + 2]};
    }
    png_set_PLTE(png, info, colours, count);
  }
  png_text text{};
  if (image.software != nullptr) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>(display::kPngSoftwareKey);
    text.text = const_cast<png_charp>(image.software);
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  const size_t row_bytes = !paletted              ? size_t{image.width} * 3
                           : image.bit_depth == 4 ? (size_t{image.width} + 1) / 2
                                                  : size_t{image.width};
  for (uint32_t y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(image.rows + y * row_bytes));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

struct JpegErrors {
  jpeg_error_mgr base;  // first member: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool warned;
};

void OnFatalError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->base.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings (corrupt data, a file cut short) make the picture unusable: the first one is kept.
void OnMessage(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level < 0 && !errors->warned) {
    errors->base.format_message(info, errors->message);
    errors->warned = true;
  }
}

// The decoding itself: false with the reason in errors->message.
bool Decode(const uint8_t* bytes, size_t size, int max_side, jpeg_decompress_struct* info, JpegErrors* errors,
            std::vector<uint8_t>* rgb, int* width, int* height) {
  if (setjmp(errors->jump) != 0) return false;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(info, TRUE);
  info->out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(info);
  if (info->output_width > static_cast<unsigned>(max_side) ||
      info->output_height > static_cast<unsigned>(max_side)) {
    std::snprintf(errors->message, sizeof errors->message, "the picture is larger than %d pixels either way",
                  max_side);
    return false;
  }
  jpeg_start_decompress(info);
  const size_t row_bytes = static_cast<size_t>(info->output_width) * 3;
  rgb->resize(row_bytes * info->output_height);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = rgb->data() + row_bytes * info->output_scanline;
    if (jpeg_read_scanlines(info, &row, 1) != 1) break;
  }
  jpeg_finish_decompress(info);
  if (errors->warned) return false;
  *width = static_cast<int>(info->output_width);
  *height = static_cast<int>(info->output_height);
  return true;
}

bool DecodeJpeg(const uint8_t* bytes, size_t size, int max_side, std::vector<uint8_t>* rgb, int* width,
                int* height, std::string* error) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnFatalError;
  errors.base.emit_message = OnMessage;
  *width = 0;
  *height = 0;
  bool ok = false;
  try {
    ok = Decode(bytes, size, max_side, &info, &errors, rgb, width, height);
  } catch (const std::bad_alloc&) {
    std::snprintf(errors.message, sizeof errors.message, "out of memory");
  }
  jpeg_destroy_decompress(&info);
  if (ok && (*width == 0 || *height == 0)) {
    ok = false;
    std::snprintf(errors.message, sizeof errors.message, "the picture is empty");
  }
  if (!ok) *error = errors.message;
  return ok;
}

}  // namespace

extern "C" {
extern const char solmark_picture_codec_version[];
const char solmark_picture_codec_version[] = SOLMARK_VERSION;

extern const display::PictureCodec solmark_picture_codec;
const display::PictureCodec solmark_picture_codec = {EncodePng, DecodeJpeg};
}
