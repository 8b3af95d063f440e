// The Earth picture, decoded by the picture codec, and bilinear sampling.
#include "tools/maptool/earth_picture.h"

#include <cmath>
#include <utility>

#include "display/picture_codec.h"
#include "platform/host_paths.h"

namespace maptool {

// Loads a JPEG into RGB bytes and gives the blended colour at a longitude and latitude. LoadJpeg
// reads the file, gets the codec and decodes, stopping at the first failure. Sample needs a
// picture with at least one pixel, because it takes remainders by the width.
EarthPicture::EarthPicture(int width, int height, std::vector<uint8_t> rgb)
    : width_(width), height_(height), rgb_(std::move(rgb)) {}

bool EarthPicture::LoadJpeg(const std::string& path, EarthPicture* picture, std::string* error) {
  std::vector<uint8_t> jpeg;
  std::string why;
  if (platform::ReadRegularFile(path, &jpeg, &why) != platform::kOk) {
    *error = path + ": " + why;
    return false;
  }
  const display::PictureCodec* codec = display::LoadPictureCodec(&why);
  if (codec == nullptr) {
    *error = "cannot decode " + path + ": " + why;
    return false;
  }
  // Decoding goes into locals, so *picture is replaced only after success.
  std::vector<uint8_t> rgb;
  int width = 0;
  int height = 0;
  if (!codec->decode_jpeg(jpeg.data(), jpeg.size(), kMaxSide, &rgb, &width, &height, &why)) {
    *error = path + ": " + why;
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
  // The remainder keeps the sign of x0f. With 4 columns, longitude -180 gives fx -0.5 and x0f -1,
  // so x0 becomes 3, x1 0 and tx 0.5.
  int x0 = static_cast<int>(x0f) % width_;
  if (x0 < 0) x0 += width_;
  const int x1 = (x0 + 1) % width_;
  const int y0 = static_cast<int>(y0f);
  // On the last row ty is 0, so repeating y0 only keeps Pixel within the buffer.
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
