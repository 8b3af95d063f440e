// JPEG decoding of the Earth picture and bilinear sampling. libjpeg reports fatal errors through
// error_exit, which must not return: it jumps back to LoadJpeg, which then releases everything.
#include "tools/maptool/earth_picture.h"

#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <utility>

#include "platform/host_paths.h"

namespace maptool {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;  // first member: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool warned;
};

void OnFatalError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  manager->base.format_message(info, manager->message);
  std::longjmp(manager->jump, 1);
}

// Warnings (corrupt data, a file cut short) make the picture unusable: the first one is kept.
void OnMessage(j_common_ptr info, int level) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  if (level < 0 && !manager->warned) {
    manager->base.format_message(info, manager->message);
    manager->warned = true;
  }
}

// Decodes the JPEG file's bytes into *rgb; all state that must survive a longjmp lives in the caller.
bool Decode(const std::vector<uint8_t>& jpeg, jpeg_decompress_struct* info, ErrorManager* manager,
            std::vector<uint8_t>* rgb, int* width, int* height, std::string* error) {
  if (setjmp(manager->jump) != 0) {
    *error = manager->message;
    return false;
  }
  jpeg_create_decompress(info);
  jpeg_mem_src(info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(info, TRUE);
  info->out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(info);
  if (info->output_width > EarthPicture::kMaxSide || info->output_height > EarthPicture::kMaxSide) {
    std::snprintf(manager->message, sizeof manager->message,
                  "the picture is larger than %d pixels either way", EarthPicture::kMaxSide);
    *error = manager->message;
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
  if (manager->warned) {
    *error = manager->message;
    return false;
  }
  *width = static_cast<int>(info->output_width);
  *height = static_cast<int>(info->output_height);
  return true;
}

}  // namespace

EarthPicture::EarthPicture(int width, int height, std::vector<uint8_t> rgb)
    : width_(width), height_(height), rgb_(std::move(rgb)) {}

bool EarthPicture::LoadJpeg(const std::string& path, EarthPicture* picture, std::string* error) {
  std::vector<uint8_t> jpeg;
  std::string why;
  if (platform::ReadRegularFile(path, &jpeg, &why) != platform::kOk) {
    *error = path + ": " + why;
    return false;
  }
  jpeg_decompress_struct info{};
  ErrorManager manager{};
  info.err = jpeg_std_error(&manager.base);
  manager.base.error_exit = OnFatalError;
  manager.base.emit_message = OnMessage;
  std::vector<uint8_t> rgb;
  int width = 0;
  int height = 0;
  std::string reason;
  const bool ok = Decode(jpeg, &info, &manager, &rgb, &width, &height, &reason);
  jpeg_destroy_decompress(&info);
  if (!ok || width == 0 || height == 0) {
    *error = path + ": " + (ok ? "the picture is empty" : reason);
    return false;
  }
  *picture = EarthPicture(width, height, std::move(rgb));
  return true;
}

Rgb EarthPicture::Sample(GeoPoint point) const {
  // Pixel centres lie at (x + 0.5, y + 0.5) in picture coordinates.
  const double fx = (point.lon + 180.0) / 360.0 * width_ - 0.5;
  double fy = (90.0 - point.lat) / 180.0 * height_ - 0.5;
  fy = std::fmax(0.0, std::fmin(fy, height_ - 1.0));
  const double x0f = std::floor(fx);
  const double y0f = std::floor(fy);
  const double tx = fx - x0f;
  const double ty = fy - y0f;
  int x0 = static_cast<int>(x0f) % width_;
  if (x0 < 0) x0 += width_;
  const int x1 = (x0 + 1) % width_;
  const int y0 = static_cast<int>(y0f);
  const int y1 = y0 + 1 < height_ ? y0 + 1 : y0;
  const uint8_t* a = Pixel(x0, y0);
  const uint8_t* b = Pixel(x1, y0);
  const uint8_t* c = Pixel(x0, y1);
  const uint8_t* d = Pixel(x1, y1);
  auto mix = [&](int k) {
    const double top = a[k] + (b[k] - a[k]) * tx;
    const double bottom = c[k] + (d[k] - c[k]) * tx;
    return top + (bottom - top) * ty;
  };
  return {mix(0), mix(1), mix(2)};
}

}  // namespace maptool
