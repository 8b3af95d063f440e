#include "display/video_bios.h"

#include <gtest/gtest.h>

#include <memory>

#include "display/font8x14.h"

namespace display {
namespace {

class VideoBiosTest : public ::testing::Test {
 protected:
  void Scribble() {
    for (int n = 0; n < 4; ++n) a_->mutable_plane(n)[1234] = 0x5A;
    a_->OutW(kSequencerIndexPort, 0x0302);
    a_->OutW(kGraphicsIndexPort, 0x0F01);
  }
  bool Cleared() const {
    for (int n = 0; n < 4; ++n) {
      if (a_->plane(n)[1234] != 0) return false;
    }
    return true;
  }

  std::unique_ptr<Adapter> a_ = std::make_unique<Adapter>();
  VideoBios bios_{a_.get()};
};

TEST_F(VideoBiosTest, ModeSets) {
  struct Case {
    uint16_t ax, bx;
    bool graphics;
    uint16_t width, height;
    bool cleared;
  };
  const Case cases[] = {
      {0x0010, 0, true, 640, 350, true},      {0x0012, 0, true, 640, 480, true},
      {0x4F02, 0x0102, true, 800, 600, true}, {0x006A, 0, true, 800, 600, true},
      {0x0090, 0, true, 640, 350, false},  // AL bit 7 keeps video memory
      {0x0092, 0, true, 640, 480, false},     {0x4F02, 0x8102, true, 800, 600, false},  // BX bit 15
      {0x0003, 0, false, 0, 0, true},
  };
  for (const Case& c : cases) {
    Scribble();
    a_->SetPalette(AttributePalette{{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 7});
    BiosRegisters regs{.ax = c.ax, .bx = c.bx};
    const int before = bios_.counters().mode_sets;
    bios_.Int10(regs);
    SCOPED_TRACE(testing::Message() << "AX " << std::hex << c.ax << " BX " << c.bx);
    EXPECT_EQ(bios_.counters().mode_sets, before + 1);
    EXPECT_EQ(a_->graphics(), c.graphics);
    EXPECT_EQ(a_->geometry().width, c.width);
    EXPECT_EQ(a_->geometry().height, c.height);
    EXPECT_EQ(Cleared(), c.cleared);
    EXPECT_EQ(a_->palette().registers, kDefaultPaletteRegisters);
    EXPECT_EQ(a_->palette().overscan, 0);
    EXPECT_EQ(a_->sequencer().map_mask, 0x0F);
    EXPECT_EQ(a_->graphics_controller().enable_set_reset, 0x00);
  }
}

TEST_F(VideoBiosTest, UnknownModeNumbersChangeNothing) {
  BiosRegisters vga{.ax = 0x0012};
  bios_.Int10(vga);
  for (const BiosRegisters& call : {BiosRegisters{.ax = 0x0013}, BiosRegisters{.ax = 0x4F02, .bx = 0x0105},
                                    BiosRegisters{.ax = 0x1234}}) {
    Scribble();
    BiosRegisters regs = call;
    EXPECT_EQ(bios_.Int10(regs), VideoBios::ModeResult::kNone);
    EXPECT_EQ(a_->geometry().height, 480);
    EXPECT_FALSE(Cleared());
  }
}

TEST_F(VideoBiosTest, RecordsThatEnterNoPlanarModeEnterTheFallbackGeometry) {
  struct Case {
    uint16_t ax, bx;
    bool cleared;
  };
  const Case cases[] = {
      {0x0013, 0, true},        // a mode this adapter doesn't have
      {0x0093, 0, false},       // the same, keep bit set
      {0x4F02, 0x0105, true},   // an unknown VESA mode
      {0x4F02, 0x8105, false},  // the same, keep bit set
      {0x0003, 0, true},        // text mode
      {0x1234, 0x8000, true},   // no mode set at all: no keep bit to honour
      {0x0000, 0, true},
  };
  for (const Case& c : cases) {
    Scribble();
    BiosRegisters regs{.ax = c.ax, .bx = c.bx};
    const int before = bios_.counters().mode_sets;
    bios_.SetModeFromRecord(regs, Geometry{640, 480});
    SCOPED_TRACE(testing::Message() << "AX " << std::hex << c.ax << " BX " << c.bx);
    EXPECT_EQ(bios_.counters().mode_sets, before + 1);
    EXPECT_TRUE(a_->graphics());
    EXPECT_EQ(a_->geometry().width, 640);
    EXPECT_EQ(a_->geometry().height, 480);
    EXPECT_EQ(Cleared(), c.cleared);
    EXPECT_EQ(a_->palette().registers, kDefaultPaletteRegisters);
  }
  // A record for a mode the BIOS knows enters that mode, whatever the fallback says.
  BiosRegisters regs{.ax = 0x0010};
  bios_.SetModeFromRecord(regs, Geometry{800, 600});
  EXPECT_EQ(a_->geometry().height, 350);
}

TEST_F(VideoBiosTest, PaletteLoadTakesAll17Bytes) {
  const std::array<uint8_t, 17> table = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x2A};
  BiosRegisters regs{.ax = 0x1002, .es_dx = table.data()};
  bios_.Int10(regs);
  EXPECT_EQ(bios_.counters().palette_loads, 1);
  EXPECT_EQ(a_->palette().registers[0], 1);
  EXPECT_EQ(a_->palette().registers[15], 16);
  EXPECT_EQ(a_->palette().overscan, 0x2A);
  EXPECT_EQ(bios_.counters().mode_sets, 0);
}

TEST_F(VideoBiosTest, FontQueryReturnsThe8x14Table) {
  BiosRegisters regs{.ax = 0x1130, .bx = 0x0200};
  bios_.Int10(regs);
  EXPECT_EQ(regs.es_bp, kFont8x14.data());
  EXPECT_EQ(regs.cx, 14);
  BiosRegisters other{.ax = 0x1130, .bx = 0x0300};
  bios_.Int10(other);
  EXPECT_EQ(other.es_bp, nullptr);
}

// The glyphs the viewer relies on: blank code 0, the full block, and a recognisable 'A' (rows of the
// top bar, the two legs and the cross bar; bit 7 leftmost, row 0 at the top).
TEST(Font8x14Test, KnownGlyphs) {
  auto glyph = [](int code) {
    std::array<uint8_t, 14> rows;
    for (int r = 0; r < 14; ++r) rows[r] = kFont8x14[code * 14 + r];
    return rows;
  };
  EXPECT_EQ(glyph(0), (std::array<uint8_t, 14>{}));
  EXPECT_EQ(glyph(' '), (std::array<uint8_t, 14>{}));
  std::array<uint8_t, 14> full;
  full.fill(0xFF);
  EXPECT_EQ(glyph(219), full);
  EXPECT_EQ(glyph('A'), (std::array<uint8_t, 14>{0x00, 0x00, 0x3C, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x42, 0x42,
                                                 0x42, 0x42, 0x00, 0x00}));
  // Half blocks: lower (220) the bottom 7 rows, upper (223) the top 7, left (221) pixels 0-3.
  for (int r = 0; r < 14; ++r) {
    EXPECT_EQ(glyph(220)[r], r >= 7 ? 0xFF : 0x00) << "row " << r;
    EXPECT_EQ(glyph(223)[r], r < 7 ? 0xFF : 0x00) << "row " << r;
    EXPECT_EQ(glyph(221)[r], 0xF0) << "row " << r;
  }
}

}  // namespace
}  // namespace display
