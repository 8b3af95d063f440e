/*
 * Decodes a PNG file through libpng's two-step simplified read: the header first, which gives the
 * size, then the pixels into a buffer sized from it.
 */
#include "tests/support/png_read.h"

#include <png.h>

namespace test_png {

bool ReadPngRgb(const std::filesystem::path& path, RgbImage* image, std::string* error) {
  *image = RgbImage{};
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    *error = path.string() + ": " + png.message;
    return false;
  }
  // Set between the two steps because PNG_IMAGE_SIZE depends on it: at 3 bytes a pixel, 4 x 2
  // needs 24.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    *error = path.string() + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->rgb = std::move(rgb);
  return true;
}

}  // namespace test_png
