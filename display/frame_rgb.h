// Conversion of a planar frame to 8-bit RGB, shared by every backend that shows pixels. Pure
// functions over a Frame; the caller owns the output buffer.
#ifndef DISPLAY_FRAME_RGB_H_
#define DISPLAY_FRAME_RGB_H_

#include <array>
#include <cstdint>

#include "display/frame_backend.h"

namespace display {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The colour of a 6-bit palette value v (bits 7-6 ignored): R = AAh * bit 2 + 55h * bit 5,
// G = AAh * bit 1 + 55h * bit 4, B = AAh * bit 0 + 55h * bit 3.
constexpr Rgb PaletteValueToRgb(uint8_t v) {
  auto level = [v](int high, int low) {
    return static_cast<uint8_t>(0xAA * ((v >> high) & 1) + 0x55 * ((v >> low) & 1));
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

// Writes frame.width * frame.height pixels, 3 bytes each (R, G, B), rows top to bottom without gaps,
// into rgb; each pixel's colour index (bit n from plane n) is looked up in frame.palette. rgb must
// hold frame.width * frame.height * 3 bytes, and frame.stride must be at least (width + 7) / 8.
void FrameToRgb(const Frame& frame, uint8_t* rgb);

// FrameToRgb of the frame as it was before its text lines were drawn: the pixels each line covered
// (FrameText::under) put back over it, the last line drawn first. A line whose saved pixels do not
// match its size stays as drawn.
void FramePictureToRgb(const Frame& frame, uint8_t* rgb);

}  // namespace display

#endif  // DISPLAY_FRAME_RGB_H_
