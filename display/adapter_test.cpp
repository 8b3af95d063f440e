/*
 * Checks the adapter's read and write data path against bytes worked out by hand or by a plain
 * formula, and its block transfers against single CPU writes. A typical test places bytes straight
 * into the planes, reads an address to load the latches, sets registers through the ports, writes,
 * and then inspects the planes directly. The read has to follow the placing of the bytes, since
 * only a CPU read loads the latches. Register settings last until the end of a test, so later
 * steps in one test build on earlier ones.
 */
#include "display/adapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace display {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an adapter in its
// power-on state and no settings carry over.
class AdapterTest : public ::testing::Test {
 protected:
  // Sends index and value as one word, index in the low byte. The shift binds tighter than the OR,
  // so value << 8 needs no parentheses.
  void Gc(uint8_t index, uint8_t value) {
    a_->OutW(kGraphicsIndexPort, static_cast<uint16_t>(index | value << 8));
  }
  void MapMask(uint8_t value) {
    a_->OutW(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | value << 8));
  }
  // Stores plane bytes at offset directly (not a CPU write).
  void Poke(uint32_t offset, std::array<uint8_t, 4> bytes) {
    // Bypasses the map mask and leaves the latches alone, so a test that depends on latch contents
    // must call Read afterwards.
    for (int n = 0; n < 4; ++n) a_->mutable_plane(n)[offset] = bytes[n];
  }
  // Looks at the planes without a CPU read, so checking a result does not reload the latches.
  std::array<uint8_t, 4> Peek(uint32_t offset) const {
    return {a_->plane(0)[offset], a_->plane(1)[offset], a_->plane(2)[offset], a_->plane(3)[offset]};
  }

  // The four planes alone take 256 KiB, so the adapter is kept on the heap.
  std::unique_ptr<Adapter> a_ = std::make_unique<Adapter>();
};

TEST_F(AdapterTest, ReadLoadsAllLatchesAndReturnsTheSelectedPlane) {
  Poke(100, {0x11, 0x22, 0x33, 0x44});
  for (uint8_t plane = 0; plane < 4; ++plane) {
    Gc(kGcReadMapSelect, plane);
    // The poked bytes are multiples of 11h, so the plane number gives the expected byte: plane 2
    // holds 33h.
    EXPECT_EQ(a_->Read(100), 0x11 * (plane + 1)) << "plane " << int{plane};
    EXPECT_EQ(a_->latches(), (std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));
  }
}

TEST_F(AdapterTest, WriteMode0SetResetOverEveryBitMask) {
  // All four planes take the set/reset colour where the bit mask is set and keep the latched pixels
  // elsewhere; the CPU byte is ignored. The latches come from another address than the one written.
  const std::array<uint8_t, 4> latched = {0xF0, 0x3C, 0xAA, 0x0F};
  for (uint8_t color : {uint8_t{0x00}, uint8_t{0x05}, uint8_t{0x0A}, uint8_t{0x0F}}) {
    Gc(kGcSetReset, color);
    Gc(kGcEnableSetReset, 0x0F);
    for (int mask = 0; mask < 256; ++mask) {
      // Both addresses are set again on each pass because the write below changes address 8. Its
      // 5Ah filler differs from every latched byte, so bits kept from memory instead of the
      // latches would show up.
      Poke(7, latched);
      Poke(8, {0x5A, 0x5A, 0x5A, 0x5A});
      a_->Read(7);
      Gc(kGcBitMask, static_cast<uint8_t>(mask));
      a_->Write(8, 0x96);
      for (int n = 0; n < 4; ++n) {
        const uint8_t fill = (color >> n) & 1 ? 0xFF : 0x00;
        // For colour 5 and mask 0Fh, plane 0 expects 0Fh | F0h = FFh, and plane 1 expects 00h |
        // (3Ch & F0h) = 30h.
        ASSERT_EQ(Peek(8)[n], (fill & mask) | (latched[n] & ~mask))
            << "colour " << int{color} << " mask " << mask << " plane " << n;
      }
    }
  }
}

TEST_F(AdapterTest, WriteMode0PartialSetResetTakesTheCpuByteElsewhere) {
  Gc(kGcSetReset, 0x01);
  Gc(kGcEnableSetReset, 0x03);  // planes 0 and 1 from set/reset, 2 and 3 from the CPU byte
  for (int mask = 0; mask < 256; ++mask) {
    Poke(0, {0x0F, 0x0F, 0x0F, 0x0F});
    a_->Read(0);
    Gc(kGcBitMask, static_cast<uint8_t>(mask));
    a_->Write(0, 0xC3);
    // Colour 1 gives plane 0 FFh and plane 1 00h; the other two take the CPU byte. With mask F0h
    // plane 2 ends as C0h | 0Fh = CFh.
    const std::array<uint8_t, 4> value = {0xFF, 0x00, 0xC3, 0xC3};
    for (int n = 0; n < 4; ++n) {
      ASSERT_EQ(Peek(0)[n], (value[n] & mask) | (0x0F & ~mask)) << "mask " << mask << " plane " << n;
    }
  }
}

TEST_F(AdapterTest, FunctionSelectAndRotate) {
  struct Case {
    uint8_t data_rotate, cpu, latch, expected;
  };
  // Bits 2-0 of data_rotate are the count and bits 4-3 the function, so 1Ah means XOR with count
  // 2. The AND, OR and XOR rows use the same operands, so only the function can change the result.
  const Case cases[] = {
      {0x00, 0xC3, 0xF0, 0xC3},  // replace
      {0x08, 0xC3, 0xF0, 0xC0},  // AND
      {0x10, 0xC3, 0xF0, 0xF3},  // OR
      {0x18, 0xC3, 0xF0, 0x33},  // XOR
      {0x01, 0x81, 0x00, 0xC0},  // rotate right 1
      {0x04, 0x12, 0x00, 0x21},  // rotate right 4
      {0x07, 0x81, 0x00, 0x03},  // rotate right 7
      {0x1A, 0x01, 0xFF, 0xBF},  // rotate right 2 (40h), then XOR with FFh
  };
  for (const Case& c : cases) {
    // The latches are loaded with the case's byte before the function is set. All planes hold the
    // same byte, so checking planes 0 and 3 samples both ends of the loop.
    Poke(3, {c.latch, c.latch, c.latch, c.latch});
    a_->Read(3);
    Gc(kGcDataRotate, c.data_rotate);
    a_->Write(3, c.cpu);
    EXPECT_EQ(Peek(3)[0], c.expected) << "rotate/function " << std::hex << int{c.data_rotate};
    EXPECT_EQ(Peek(3)[3], c.expected);
  }
}

TEST_F(AdapterTest, FunctionAppliesToSetResetThroughTheBitMask) {
  Poke(0, {0xF0, 0xF0, 0xF0, 0xF0});
  a_->Read(0);
  Gc(kGcSetReset, 0x0F);
  Gc(kGcEnableSetReset, 0x0F);
  Gc(kGcDataRotate, 0x18);  // XOR
  Gc(kGcBitMask, 0x3C);
  // Set/reset is enabled for every plane, so the CPU byte has no effect. Each plane ends as 0Ch |
  // C0h = CCh.
  a_->Write(0, 0x00);
  // FFh XOR F0h = 0Fh inside the mask, F0h kept outside it.
  EXPECT_EQ(Peek(0)[2], (0x0F & 0x3C) | (0xF0 & ~0x3C));
}

TEST_F(AdapterTest, MapMaskSelectsThePlanesWritten) {
  // Includes mask 0, where all four planes must keep their bytes. No Read is needed: the power-on
  // bit mask FFh takes nothing from the latches.
  for (int mask = 0; mask < 16; ++mask) {
    Poke(9, {0x11, 0x22, 0x33, 0x44});
    MapMask(static_cast<uint8_t>(mask));
    a_->Write(9, 0xEE);
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(Peek(9)[n], (mask >> n) & 1 ? 0xEE : 0x11 * (n + 1)) << "mask " << mask << " plane " << n;
    }
  }
}

TEST_F(AdapterTest, WriteMode1CopiesTheLatchesAndWriteMode2SpreadsCpuBits) {
  Poke(20, {0x12, 0x34, 0x56, 0x78});
  a_->Read(20);
  Gc(kGcMode, 0x01);
  // The latched bytes go to a different address, and the CPU byte 00h must not appear in the
  // result.
  a_->Write(21, 0x00);
  EXPECT_EQ(Peek(21), (std::array<uint8_t, 4>{0x12, 0x34, 0x56, 0x78}));

  Gc(kGcMode, 0x02);
  // Only the high four pixels take the colour; the low four come from the latches. Plane 0 gets
  // F0h | 0Fh = FFh, plane 1 gets 00h | 0Fh = 0Fh.
  Gc(kGcBitMask, 0xF0);
  Poke(22, {0x0F, 0x0F, 0x0F, 0x0F});
  a_->Read(22);
  a_->Write(22, 0x05);  // colour 5: planes 0 and 2 set
  EXPECT_EQ(Peek(22), (std::array<uint8_t, 4>{0xFF, 0x0F, 0xFF, 0x0F}));
}

TEST_F(AdapterTest, ReadMode1ComparesColours) {
  Poke(5, {0xFF, 0x0F, 0x00, 0x3C});
  Gc(kGcMode, 0x08);
  Gc(kGcColorCompare, 0x03);  // planes 0, 1 set; 2, 3 clear
  Gc(kGcColorDontCare, 0x0F);
  // The planes match in FFh, 0Fh, FFh and C3h, in order; the AND of these is 03h, the pixels where
  // all four agree with colour 3.
  EXPECT_EQ(a_->Read(5), 0x0F & ~0x3C);
  Gc(kGcColorDontCare, 0x01);  // plane 0 only
  EXPECT_EQ(a_->Read(5), 0xFF);
}

TEST_F(AdapterTest, ByteAndWordPortOutputsAgree) {
  a_->OutB(kGraphicsIndexPort, kGcBitMask);
  a_->OutB(kGraphicsDataPort, 0x5A);
  EXPECT_EQ(a_->graphics_controller().bit_mask, 0x5A);
  // Low byte 08h selects the bit mask and high byte A5h is its value. The index stays at 8, so the
  // data port read below returns the same register.
  a_->OutW(kGraphicsIndexPort, 0xA508);
  EXPECT_EQ(a_->graphics_controller().bit_mask, 0xA5);
  EXPECT_EQ(a_->InB(kGraphicsDataPort), 0xA5);
  a_->OutB(kSequencerIndexPort, kSeqMapMask);
  a_->OutB(kSequencerDataPort, 0xF3);
  EXPECT_EQ(a_->sequencer().map_mask, 0x03);  // four planes: bits 7-4 are not stored
}

TEST_F(AdapterTest, AccessPastTheWindowIsDroppedNeverWrapped) {
  Poke(0, {0x11, 0x22, 0x33, 0x44});
  a_->Read(0);
  // Offset 10000h would land on address 0 if it were cut to 16 bits, which is why address 0 is the
  // one checked.
  a_->Write(Adapter::kPlaneSize, 0x99);
  a_->Write(Adapter::kPlaneSize + 1, 0x99);
  EXPECT_EQ(Peek(0), (std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));
  // The read past the end must also leave the latches as Read(0) loaded them.
  EXPECT_EQ(a_->Read(Adapter::kPlaneSize), 0x00);
  EXPECT_EQ(a_->latches(), (std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));

  // Starts two bytes before the end, so 2 of the 255 bytes are stored; a wrapping fill would
  // overwrite address 0.
  a_->FillPlanes(Adapter::kPlaneSize - 2, 0x77, 255);
  EXPECT_EQ(Peek(Adapter::kPlaneSize - 1)[1], 0x77);
  EXPECT_EQ(Peek(0)[1], 0x22);
}

// The block fast paths against one CPU write per byte, in plain-store states and in states where
// they must fall back.
TEST_F(AdapterTest, FillPlanesAndWriteSpanEqualCpuWrites) {
  struct State {
    uint8_t map_mask, enable_set_reset, set_reset, data_rotate, bit_mask, mode;
  };
  // The first three states meet the plain-store conditions. The other four each break one:
  // function OR, bit mask 3Ch, rotate count 3 and write mode 2.
  const State states[] = {
      {0x01, 0x00, 0x00, 0x00, 0xFF, 0x00}, {0x0F, 0x00, 0x00, 0x00, 0xFF, 0x00},
      {0x0A, 0x05, 0x0C, 0x00, 0xFF, 0x00}, {0x0F, 0x00, 0x00, 0x10, 0xFF, 0x00},
      {0x0F, 0x0F, 0x09, 0x00, 0x3C, 0x00}, {0x0F, 0x00, 0x00, 0x03, 0xFF, 0x00},
      {0x0F, 0x00, 0x00, 0x00, 0xFF, 0x02},
  };
  std::vector<uint8_t> data(300);
  // The factor 37 is odd, so any 256 consecutive bytes are all different and a span copied from
  // the wrong position cannot match.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  for (const State& s : states) {
    auto fast = std::make_unique<Adapter>();
    auto slow = std::make_unique<Adapter>();
    for (Adapter* x : {fast.get(), slow.get()}) {
      for (int n = 0; n < 4; ++n) {
        // Each plane gets its own pattern, so a store into the wrong plane or a lost latch bit
        // changes the comparison.
        for (uint32_t i = 0; i < Adapter::kPlaneSize; ++i)
          x->mutable_plane(n)[i] = static_cast<uint8_t>(i ^ n);
      }
      x->OutW(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | s.map_mask << 8));
      x->OutW(kGraphicsIndexPort, static_cast<uint16_t>(kGcEnableSetReset | s.enable_set_reset << 8));
      x->OutW(kGraphicsIndexPort, static_cast<uint16_t>(kGcSetReset | s.set_reset << 8));
      x->OutW(kGraphicsIndexPort, static_cast<uint16_t>(kGcDataRotate | s.data_rotate << 8));
      x->OutW(kGraphicsIndexPort, static_cast<uint16_t>(kGcBitMask | s.bit_mask << 8));
      x->OutW(kGraphicsIndexPort, static_cast<uint16_t>(kGcMode | s.mode << 8));
      // Gives both adapters the same nonzero latches, 39h, 38h, 3Bh and 3Ah, which the fallback
      // states merge into what they write.
      x->Read(12345);
    }
    fast->FillPlanes(1000, 0xA7, 200);
    fast->WriteSpan(5000, data.data(), 300);
    // Runs past the end of the window: 100 bytes are stored and 200 dropped, as Write drops them
    // one at a time for the slow adapter.
    fast->WriteSpan(Adapter::kPlaneSize - 100, data.data(), 300);
    for (uint32_t i = 0; i < 200; ++i) slow->Write(1000 + i, 0xA7);
    for (uint32_t i = 0; i < 300; ++i) slow->Write(5000 + i, data[i]);
    for (uint32_t i = 0; i < 300; ++i) slow->Write(Adapter::kPlaneSize - 100 + i, data[i]);
    for (int n = 0; n < 4; ++n) {
      // Compares whole planes, so stray bytes outside the written ranges fail too.
      ASSERT_EQ(0, std::memcmp(fast->plane(n), slow->plane(n), Adapter::kPlaneSize))
          << "map mask " << int{s.map_mask} << " rotate " << int{s.data_rotate} << " plane " << n;
    }
  }
}

}  // namespace
}  // namespace display
