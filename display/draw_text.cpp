// Text in the graphics modes: 8x14 cells drawn a byte of eight pixels at a time through the latches,
// set/reset and the bit mask. Cells, or parts of them, beyond ScreenMaxX or ScreenMaxY are not drawn.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "display/adapter.h"
#include "display/display_unit.h"
#include "display/font8x14.h"

namespace display {

void DisplayUnit::ApplyDrawState() {
  SetGc(kGcDataRotate, 0x00);
  SetGc(kGcSetReset, foreground_color);
  SetGc(kGcEnableSetReset, 0x0F);
  adapter_->OutW(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | (0x0F << 8)));
}

void DisplayUnit::MaskedWrite(uint32_t a, uint8_t mask) {
  SetGc(kGcBitMask, mask);
  adapter_->Read(a);         // loads the latches
  adapter_->Write(a, 0xFF);  // set/reset supplies the colour; the data byte is ignored
}

void DisplayUnit::DrawText(uint16_t x, uint16_t y, std::string_view text) {
  ApplyDrawState();
  if (text.empty() || font_ == nullptr || y > screen_max_y_) return;
  if (adapter_->graphics()) {
    const uint16_t rows = static_cast<uint16_t>(std::min<uint32_t>(kFontHeight, screen_max_y_ + 1u - y));
    FrameText line{x, y, rows, std::string(text), {}};
    // The pixels the cells are about to cover, as the frame will hold them.
    const Geometry geometry = adapter_->geometry();
    const uint16_t columns = line.width(geometry.width);
    line.under.reserve(size_t{columns} * rows);
    for (uint32_t row = y; row < y + rows; ++row) {
      const uint32_t first = row * geometry.stride();
      for (uint32_t column = x; column < x + columns; ++column) {
        const uint32_t at = first + column / 8;
        const int bit = 7 - static_cast<int>(column % 8);
        uint8_t index = 0;
        if (at < Adapter::kPlaneSize) {
          for (int n = 0; n < 4; ++n)
            index |= static_cast<uint8_t>(((adapter_->plane(n)[at] >> bit) & 1) << n);
        }
        line.under.push_back(index);
      }
    }
    texts_.push_back(std::move(line));
  }
  const uint32_t stride = static_cast<uint32_t>(row_offset_[2] - row_offset_[1]);
  const uint32_t width = screen_max_x_ + 1u;
  const uint32_t shift = x % 8;
  // The visible pixels of the byte that starts at pixel column column.
  auto visible = [width](uint32_t column) -> uint8_t {
    if (column >= width) return 0x00;
    return width - column >= 8 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - (width - column)));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t left = (x - shift) + 8 * static_cast<uint32_t>(i);  // column of byte a's first pixel
    if (left >= width) break;  // this cell and all after it lie beyond the right edge
    const uint8_t visible_a = visible(left);
    const uint8_t visible_b = shift == 0 ? 0x00 : visible(left + 8);
    const uint8_t* glyph = font_ + kFontHeight * static_cast<uint8_t>(text[i]);
    for (uint32_t r = 0; r < kFontHeight; ++r) {
      const uint32_t row = y + r;
      if (row > screen_max_y_) break;
      const uint32_t a = row_offset_[y] + left / 8 + r * stride;
      const uint8_t g = glyph[r];
      if (shift == 0) {
        MaskedWrite(a, g & visible_a);
        SetGc(kGcSetReset, background_color);
        MaskedWrite(a, static_cast<uint8_t>(~g) & visible_a);
        SetGc(kGcSetReset, foreground_color);
      } else {
        const uint8_t not_g = static_cast<uint8_t>(~g);
        MaskedWrite(a, static_cast<uint8_t>(g >> shift) & visible_a);
        if (visible_b != 0) MaskedWrite(a + 1, static_cast<uint8_t>(g << (8 - shift)) & visible_b);
        SetGc(kGcSetReset, background_color);
        MaskedWrite(a, static_cast<uint8_t>(not_g >> shift) & visible_a);
        if (visible_b != 0) MaskedWrite(a + 1, static_cast<uint8_t>(not_g << (8 - shift)) & visible_b);
        SetGc(kGcSetReset, foreground_color);
      }
    }
  }
}

}  // namespace display
