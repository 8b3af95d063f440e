// Planar frame to RGB: eight pixels at a time, one table look-up per plane byte.
#include "display/frame_rgb.h"

#include <cstring>

namespace display {
namespace {

// kSpread[b] holds in its byte i (counted from the least significant) bit 7 - i of b: plane byte b
// spread to one byte per pixel, leftmost pixel first.
struct SpreadTable {
  std::array<uint64_t, 256> value{};
  constexpr SpreadTable() {
    for (int b = 0; b < 256; ++b) {
      uint64_t spread = 0;
      for (int i = 0; i < 8; ++i) spread |= static_cast<uint64_t>((b >> (7 - i)) & 1) << (8 * i);
      value[b] = spread;
    }
  }
};
constexpr SpreadTable kSpread;

}  // namespace

void FrameToRgb(const Frame& frame, uint8_t* rgb) {
  // Every pair of colour indices as 8 bytes R, G, B, R, G, B, 0, 0, so two pixels are one 8-byte
  // store; the spare bytes are overwritten by the next pair, and the last pixels of the frame, where
  // no next pair follows, are stored with exact sizes.
  uint8_t colors[16][3];
  for (int c = 0; c < 16; ++c) {
    const Rgb value = PaletteValueToRgb(frame.palette[c]);
    colors[c][0] = value.r;
    colors[c][1] = value.g;
    colors[c][2] = value.b;
  }
  uint8_t pairs[256][8] = {};
  for (int left = 0; left < 16; ++left) {
    for (int right = 0; right < 16; ++right) {
      std::memcpy(pairs[left | right << 4], colors[left], 3);
      std::memcpy(pairs[left | right << 4] + 3, colors[right], 3);
    }
  }
  const uint32_t full_bytes = frame.width / 8;
  const uint32_t rest = frame.width % 8;
  const size_t total = static_cast<size_t>(frame.width) * frame.height * 3;
  uint8_t* const end = rgb + total;
  uint8_t* out = rgb;
  auto put = [&](uint8_t color) {
    std::memcpy(out, colors[color], 3);
    out += 3;
  };
  for (uint32_t y = 0; y < frame.height; ++y) {
    const size_t row = static_cast<size_t>(y) * frame.stride;
    const uint8_t* p0 = frame.planes[0] + row;
    const uint8_t* p1 = frame.planes[1] + row;
    const uint8_t* p2 = frame.planes[2] + row;
    const uint8_t* p3 = frame.planes[3] + row;
    for (uint32_t x = 0; x < full_bytes; ++x) {
      // Byte i of indices is the colour index of pixel i; pixels 2j and 2j + 1 share a 16-bit lane.
      const uint64_t indices = kSpread.value[p0[x]] | kSpread.value[p1[x]] << 1 | kSpread.value[p2[x]] << 2 |
                               kSpread.value[p3[x]] << 3;
      if (end - out >= 8 * 3 + 2) {
        for (int j = 0; j < 4; ++j) {
          const uint64_t lane = indices >> (16 * j);
          std::memcpy(out, pairs[(lane & 0x0F) | ((lane >> 4) & 0xF0)], 8);
          out += 6;
        }
      } else {
        for (int i = 0; i < 8; ++i) put((indices >> (8 * i)) & 0x0F);
      }
    }
    if (rest != 0) {
      const uint64_t indices = kSpread.value[p0[full_bytes]] | kSpread.value[p1[full_bytes]] << 1 |
                               kSpread.value[p2[full_bytes]] << 2 | kSpread.value[p3[full_bytes]] << 3;
      for (uint32_t i = 0; i < rest; ++i) put((indices >> (8 * i)) & 0x0F);
    }
  }
}

void FramePictureToRgb(const Frame& frame, uint8_t* rgb) {
  FrameToRgb(frame, rgb);
  for (auto text = frame.texts.rbegin(); text != frame.texts.rend(); ++text) {
    const uint16_t columns = text->width(frame.width);
    if (text->under.size() != size_t{columns} * text->rows || text->y + text->rows > frame.height) continue;
    const uint8_t* index = text->under.data();
    for (uint32_t row = text->y; row < uint32_t{text->y} + text->rows; ++row) {
      uint8_t* out = rgb + (size_t{row} * frame.width + text->x) * 3;
      for (uint16_t i = 0; i < columns; ++i, ++index, out += 3) {
        const Rgb colour = PaletteValueToRgb(frame.palette[*index & 0x0F]);
        out[0] = colour.r;
        out[1] = colour.g;
        out[2] = colour.b;
      }
    }
  }
}

}  // namespace display
