// Test support: reads a PNG file back as 8-bit RGB, so tests can check the frames and exports the
// programs write. Relies on libpng's simplified API.
#ifndef TESTS_SUPPORT_PNG_READ_H_
#define TESTS_SUPPORT_PNG_READ_H_

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_png {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes, rows top to bottom

  std::array<uint8_t, 3> at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// On success stores the image in *image and returns true. On failure returns false with libpng's
// reason in *error and leaves *image empty (0 x 0).
bool ReadPngRgb(const std::filesystem::path& path, RgbImage* image, std::string* error);
// The same for PNG bytes in memory.
bool ReadPngRgb(const std::vector<uint8_t>& png, RgbImage* image, std::string* error);
// The image of the PNG file; a file that cannot be read fails the running test and gives 0 x 0.
RgbImage ReadPng(const std::filesystem::path& path);

}  // namespace test_png

#endif  // TESTS_SUPPORT_PNG_READ_H_
