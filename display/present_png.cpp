// The png:DIR frame backend over libpng.
#include "display/present_png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "display/frame_rgb.h"
#include "platform/dos_error.h"
#include "platform/runtime_stop.h"

namespace display {
namespace {

// The DOS error number for the errno a failed output left, or the write error when it left none.
int OutputError(int err) { return err != 0 ? platform::DosErrorFromErrno(err) : platform::kDiskWriteError; }

// Where the encoder's bytes go: a file, or a memory buffer.
struct PngSink {
  FILE* file = nullptr;
  std::vector<uint8_t>* memory = nullptr;
  bool out_of_memory = false;  // a memory write failed
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  try {
    sink->memory->insert(sink->memory->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    sink->out_of_memory = true;
  }
  // Outside the handler: png_error leaves by longjmp, which must not cross a live exception.
  if (sink->out_of_memory) png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

// The libpng part, kept free of C++ objects because libpng reports errors by longjmp.
int EncodePng(PngSink* sink, uint32_t width, uint32_t height, const uint8_t* rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return platform::kNotEnoughMemory;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return platform::kNotEnoughMemory;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return sink->file != nullptr ? OutputError(errno) : platform::kNotEnoughMemory;
  }
  if (sink->file != nullptr) {
    png_init_io(png, sink->file);
  } else {
    png_set_write_fn(png, sink, WriteToMemory, FlushNothing);
  }
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return platform::kOk;
}

}  // namespace

int WritePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgb) {
  errno = 0;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return OutputError(errno);
  errno = 0;
  PngSink sink{.file = file};
  int result = EncodePng(&sink, width, height, rgb);
  if (result == platform::kOk && std::fflush(file) != 0) result = OutputError(errno);
  errno = 0;
  if (std::fclose(file) != 0 && result == platform::kOk) result = OutputError(errno);
  if (result != platform::kOk) std::remove(path.c_str());
  return result;
}

int EncodePngToMemory(uint32_t width, uint32_t height, const uint8_t* rgb, std::vector<uint8_t>* png) {
  std::vector<uint8_t> bytes;
  PngSink sink{.memory = &bytes};
  const int result = EncodePng(&sink, width, height, rgb);
  if (result == platform::kOk) *png = std::move(bytes);
  return result;
}

std::string PngFrameBackend::FrameFileName(std::string_view directory, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.png", n);
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

void PngFrameBackend::Present(const Frame& frame) {
  const std::string path = FrameFileName(directory_, frames_written_ + 1);
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  if (ec) platform::Stop(OutputError(ec.value()), "writing " + path);
  rgb_.resize(static_cast<size_t>(frame.width) * frame.height * 3);
  FrameToRgb(frame, rgb_.data());
  const int result = WritePng(path, frame.width, frame.height, rgb_.data());
  if (result != platform::kOk) platform::Stop(result, "writing " + path);
  ++frames_written_;
}

}  // namespace display
