#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/adapter.h"
#include "display/display_unit.h"
#include "display/font8x14.h"
#include "display/frame_rgb.h"

namespace display {
namespace {

using Planes = std::array<std::vector<uint8_t>, 4>;

class DrawTextTest : public ::testing::Test {
 protected:
  void Enter(uint8_t mode) {
    unit_.InitDisplay();
    unit_.ResetDisplayDefaults();
    unit_.SelectDisplayMode(mode);
    unit_.EnterGraphicsMode();
    // Every byte of all four planes, on screen and beyond it, holds something other than 0.
    uint32_t seed = 12345;
    for (int n = 0; n < 4; ++n) {
      for (uint32_t i = 0; i < Adapter::kPlaneSize; ++i) {
        seed = seed * 1103515245 + 12345;
        unit_.adapter().mutable_plane(n)[i] = static_cast<uint8_t>(seed >> 16) | 0x01;
      }
    }
    unit_.foreground_color = 15;
    unit_.background_color = 4;
  }
  Planes Snapshot() {
    Planes p;
    for (int n = 0; n < 4; ++n)
      p[n].assign(unit_.adapter().plane(n), unit_.adapter().plane(n) + Adapter::kPlaneSize);
    return p;
  }
  static void SetPixel(Planes& p, uint32_t stride, uint32_t x, uint32_t y, uint8_t color) {
    const uint32_t at = y * stride + x / 8;
    const uint8_t bit = 0x80 >> (x % 8);
    for (int n = 0; n < 4; ++n) p[n][at] = (color >> n) & 1 ? (p[n][at] | bit) : (p[n][at] & ~bit);
  }
  // Draws text and compares the whole of video memory with what it should hold: the cells' pixels
  // inside the screen in the glyph's colours, every other byte as before.
  void DrawAndCheck(uint16_t x, uint16_t y, const std::string& text) {
    Planes expected = Snapshot();
    const uint32_t stride = (unit_.screen_max_x() + 1u) / 8;
    for (size_t i = 0; i < text.size(); ++i) {
      for (uint32_t r = 0; r < 14; ++r) {
        for (uint32_t c = 0; c < 8; ++c) {
          const uint32_t px = x + 8 * static_cast<uint32_t>(i) + c;
          const uint32_t py = y + r;
          if (px > unit_.screen_max_x() || py > unit_.screen_max_y()) continue;
          const bool ink = (kFont8x14[static_cast<uint8_t>(text[i]) * 14 + r] >> (7 - c)) & 1;
          SetPixel(expected, stride, px, py, ink ? unit_.foreground_color : unit_.background_color);
        }
      }
    }
    unit_.DrawText(x, y, text);
    for (int n = 0; n < 4; ++n) {
      if (std::memcmp(unit_.adapter().plane(n), expected[n].data(), Adapter::kPlaneSize) == 0) continue;
      for (uint32_t i = 0; i < Adapter::kPlaneSize; ++i) {
        ASSERT_EQ(unit_.adapter().plane(n)[i], expected[n][i])
            << "x " << x << " y " << y << " plane " << n << " offset " << i << " (row " << i / stride
            << ", column " << (i % stride) * 8 << ")";
      }
    }
  }

  DisplayUnit unit_;
};

TEST_F(DrawTextTest, EveryShiftDrawsOnlyTheCells) {
  // Shift 0 at x = 0 (the cell is columns 0-7 entirely), shift 4 at x = 4 (the left byte keeps pixels
  // 0-3, the right byte columns 12-15), and every other shift; two and more cells share bytes.
  const std::string text = std::string("A\x01") + '\0' + "\xFFg";
  for (uint16_t x : {0, 1, 2, 3, 4, 5, 6, 7, 84, 320}) {
    Enter(0);
    DrawAndCheck(x, 1, text);
  }
}

TEST_F(DrawTextTest, Stride100At800Pixels) {
  Enter(2);
  DrawAndCheck(323, 1, "SVGA  MAP5  Coast");
  DrawAndCheck(231, 20, "press enter for next map, escape to return");
  EXPECT_EQ(unit_.row_offset(2) - unit_.row_offset(1), 100);
}

TEST_F(DrawTextTest, EmptyTextSetsTheDrawStateOnly) {
  Enter(1);
  unit_.foreground_color = 9;
  DrawAndCheck(10, 10, "");
  const GraphicsController& gc = unit_.adapter().graphics_controller();
  EXPECT_EQ(gc.set_reset, 9);
  EXPECT_EQ(gc.enable_set_reset, 0x0F);
  EXPECT_EQ(gc.data_rotate, 0x00);
  EXPECT_EQ(unit_.adapter().sequencer().map_mask, 0x0F);
}

TEST_F(DrawTextTest, ClipsAtTheRightAndBottomEdges) {
  struct Case {
    uint8_t mode;
    uint16_t x, y;
  };
  // Cells running off the right edge would otherwise land at the start of the next row; cells below
  // the last row in memory the mode doesn't show.
  for (const Case c :
       {Case{0, 620, 5}, Case{0, 636, 5}, Case{0, 632, 5}, Case{0, 100, 340}, Case{1, 628, 470},
        Case{2, 790, 590}, Case{0, 639, 349}, Case{0, 640, 0}, Case{0, 0, 350}, Case{0, 65535, 65535}}) {
    Enter(c.mode);
    DrawAndCheck(c.x, c.y, "ABCDEFGH");
  }
}

// Each line keeps the pixels it covered, so the frame without its text is the frame before it: lines
// that overlap, a line at an odd shift, one cut at the right edge and one at the bottom.
TEST_F(DrawTextTest, LinesKeepThePicturesPixelsTheyCover) {
  for (const uint8_t mode : {uint8_t{0}, uint8_t{2}}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Enter(mode);
    auto rgb_now = [&](bool picture) {
      Frame frame = CaptureFrame(unit_.adapter());
      frame.texts = unit_.texts();
      std::vector<uint8_t> rgb(size_t{frame.width} * frame.height * 3);
      (picture ? FramePictureToRgb : FrameToRgb)(frame, rgb.data());
      return rgb;
    };
    const std::vector<uint8_t> before = rgb_now(false);
    const uint16_t right = unit_.screen_max_x() - 20, bottom = unit_.screen_max_y() - 5;
    unit_.DrawText(3, 1, "caption over the map");
    unit_.DrawText(45, 9, "a second line across it");
    unit_.DrawText(right, 30, "cut at the edge");
    unit_.DrawText(100, bottom, "below");
    ASSERT_EQ(unit_.texts().size(), 4u);
    EXPECT_EQ(unit_.texts()[2].under.size(), 21u * 14) << "only the columns on the screen";
    EXPECT_EQ(unit_.texts()[3].under.size(), 40u * 6) << "only the rows on the screen";
    EXPECT_NE(rgb_now(false), before);
    EXPECT_EQ(rgb_now(true), before);
  }
}

}  // namespace
}  // namespace display
