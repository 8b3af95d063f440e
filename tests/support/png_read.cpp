/*
 * Decodes a PNG from a file or from memory into packed 8-bit RGB with libpng's two-step simplified
 * API. Each ReadPngRgb empties the result and begins the read, then passes the begun png_image to
 * FinishRead, which sizes the buffer and decodes. ReadPng wraps the file form and turns an error
 * into a test failure.
 */
#include "tests/support/png_read.h"

#include <gtest/gtest.h>

#include <png.h>

namespace test_png {

namespace {

// Finishes a read begun on png; what names the source in messages.
bool FinishRead(png_image* png, const std::string& what, RgbImage* image, std::string* error) {
  // Must come before PNG_IMAGE_SIZE, which works from the format: a 4 x 2 image in RGB takes 24
  // bytes.
  png->format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(*png));
  if (!png_image_finish_read(png, nullptr, rgb.data(), 0, nullptr)) {
    *error = what + ": " + png->message;
    png_image_free(png);
    return false;
  }
  // The image is filled only after decoding succeeded, so a failure leaves it as the caller
  // emptied it.
  image->width = static_cast<int>(png->width);
  image->height = static_cast<int>(png->height);
  image->rgb = std::move(rgb);
  return true;
}

}  // namespace

bool ReadPngRgb(const std::vector<uint8_t>& bytes, RgbImage* image, std::string* error) {
  *image = RgbImage{};
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    *error = std::string("PNG in memory: ") + png.message;
    return false;
  }
  return FinishRead(&png, "PNG in memory", image, error);
}

bool ReadPngRgb(const std::filesystem::path& path, RgbImage* image, std::string* error) {
  *image = RgbImage{};
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    *error = path.string() + ": " + png.message;
    return false;
  }
  return FinishRead(&png, path.string(), image, error);
}

RgbImage ReadPng(const std::filesystem::path& path) {
  RgbImage image;
  std::string error;
  // ADD_FAILURE does not stop the test, so the caller still gets the empty image.
  if (!ReadPngRgb(path, &image, &error)) ADD_FAILURE() << path.string() << ": " << error;
  return image;
}

}  // namespace test_png
