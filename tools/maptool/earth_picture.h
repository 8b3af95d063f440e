// The picture of the Earth that maps are rendered from: an equirectangular RGB image whose left edge
// is longitude -180, right edge 180, top row latitude 90 and bottom row -90. Owns the decoded pixels;
// decoding is the picture codec's (display/picture_codec.h). The default source is earth.jpg of
// Debian's xplanet-images package, a NASA Visible Earth picture that is not copyrighted.
#ifndef TOOLS_MAPTOOL_EARTH_PICTURE_H_
#define TOOLS_MAPTOOL_EARTH_PICTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/maptool/map_view.h"

namespace maptool {

inline constexpr char kDefaultEarthPicture[] = "/usr/share/xplanet/images/earth.jpg";

struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
};

class EarthPicture {
 public:
  // The largest picture accepted, in pixels each way.
  static constexpr int kMaxSide = 16384;

  EarthPicture() = default;
  // A picture of width x height pixels, RGB bytes row after row (width * height * 3 of them).
  EarthPicture(int width, int height, std::vector<uint8_t> rgb);

  // Decodes the JPEG file at path (greyscale pictures become grey RGB). On success stores the picture
  // in *picture and returns true. On failure (the file cannot be read, is no regular file, is not a
  // JPEG, is damaged or cut short, or is larger than kMaxSide either way, or the codec cannot be
  // loaded) returns false with a one-line reason in *error and leaves *picture unchanged; a FIFO or device is
  // never waited on.
  static bool LoadJpeg(const std::string& path, EarthPicture* picture, std::string* error);

  // The colour at the point, interpolated between the four nearest pixels; longitudes wrap around,
  // latitudes beyond the outermost pixel rows take those rows.
  Rgb Sample(GeoPoint point) const;

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& rgb() const { return rgb_; }

 private:
  const uint8_t* Pixel(int x, int y) const { return &rgb_[(static_cast<size_t>(y) * width_ + x) * 3]; }

  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> rgb_;
};

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_EARTH_PICTURE_H_
