// Tests of the plane decoder: the buffer sizing rule, the block records, and decoding against the
// rule byte by byte.
#include "mapfile/plane_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace mapfile {
namespace {

using Bytes = std::vector<uint8_t>;

// A plane block: U, L = 4 + codes, the codes, then pad bytes to whole records (never to be decoded).
Bytes Block(uint16_t unpacked, const Bytes& codes, uint8_t pad = 0x00) {
  const uint32_t length = static_cast<uint32_t>(4 + codes.size());
  Bytes block(BlockRecords(static_cast<uint16_t>(length)) * kRecordSize, pad);
  block[0] = static_cast<uint8_t>(unpacked & 0xFF);
  block[1] = static_cast<uint8_t>(unpacked >> 8);
  block[2] = static_cast<uint8_t>(length & 0xFF);
  block[3] = static_cast<uint8_t>(length >> 8);
  std::copy(codes.begin(), codes.end(), block.begin() + 4);
  return block;
}

TEST(DecodeBufferSizeTest, Rule) {
  const std::pair<uint64_t, uint16_t> cases[] = {
      {64000, 62976}, {64001, 64000}, {4001, 2976},   {4000, 0},
      {0, 0},         {5000, 3968},   {40000, 38976}, {uint64_t{1} << 40, 64000},
  };
  for (const auto& [m, s] : cases) EXPECT_EQ(DecodeBufferSize(m), s) << "M = " << m;
}

TEST(BlockWalkTest, RecordsAndFitInTheBuffer) {
  struct Case {
    uint16_t length;
    uint32_t records;
  };
  // L = 0 wraps in 16 bits: 512 records.
  const Case cases[] = {{1, 1}, {128, 1}, {129, 2}, {256, 2}, {62976, 492}, {65535, 512}, {0, 512}};
  for (const Case& c : cases) {
    EXPECT_EQ(BlockRecords(c.length), c.records) << "L = " << c.length;
    const uint32_t bytes = c.records * kRecordSize;
    if (bytes <= 65535) {
      EXPECT_TRUE(BlockFitsBuffer(c.length, static_cast<uint16_t>(bytes))) << "L = " << c.length;
    }
    EXPECT_FALSE(BlockFitsBuffer(c.length, static_cast<uint16_t>(std::min<uint32_t>(bytes - 1, 65535))))
        << "L = " << c.length;  // 512 records fit no buffer at all
  }
  const uint8_t head[] = {0x60, 0xEA, 0x34, 0x12};
  EXPECT_EQ(ReadBlockHeader(head).unpacked, 60000);
  EXPECT_EQ(ReadBlockHeader(head).length, 0x1234);
}

TEST(DecodePlaneTest, StopsAtUnpackedAtLengthAndAtThePlaneEnd) {
  struct Case {
    const char* what;
    uint32_t unpacked;
    Bytes codes;
    uint32_t length;  // 0: 4 + codes
    uint32_t produced;
  };
  const Case cases[] = {
      {"a run passing U is written in full", 10, {0x00, 0x05, 0xFF, 0x08, 0x11}, 0, 13},
      {"literals stop at U", 3, {0x01, 0x02, 0x03, 0x04}, 0, 3},
      {"00 00 and FF 00 write nothing", 2, {0x00, 0x00, 0xFF, 0x00, 0x07, 0x08}, 0, 2},
      {"U = 0 still takes one code", 0, {0x00, 0x04, 0x05}, 0, 4},
      {"codes ending before U stop at L", 100, {0x05, 0xFF, 0x03}, 0, 4},
      {"a count past L is not read", 100, {0x05, 0xFF}, 0, 1},
      {"L below 4 decodes nothing", 100, {0x05}, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bytes after the block's data are 42h: read as a code or a count they would show.
    const Bytes block = Block(static_cast<uint16_t>(c.unpacked), c.codes, 0x42);
    const uint32_t length = c.length != 0 ? c.length : static_cast<uint32_t>(4 + c.codes.size());
    Bytes plane(64, 0x00);
    EXPECT_EQ(DecodePlane(block.data(), length, c.unpacked, plane), c.produced);
    EXPECT_EQ(plane[c.produced], 0x00);
  }
  // Output past the end of the plane is dropped, and still counted.
  const Bytes block = Block(100, {0xFF, 0x20, 0x07, 0x00, 0x10});
  Bytes plane(40, 0x42);
  Bytes wider(60, 0x42);
  EXPECT_EQ(DecodePlane(block.data(), 9, 100, std::span<uint8_t>(wider).first(20)), 49u);
  EXPECT_EQ(Bytes(wider.begin(), wider.begin() + 20), Bytes(20, 0xFF));
  EXPECT_EQ(Bytes(wider.begin() + 20, wider.end()), Bytes(40, 0x42));
  EXPECT_EQ(DecodePlane(block.data(), 9, 100, plane), 49u);
  Bytes expected(32, 0xFF);
  expected.push_back(0x07);
  expected.resize(40, 0x00);
  EXPECT_EQ(plane, expected);
}

// The decoding rule byte by byte, as the format states it: the reference for the decoder's fills,
// which take runs of one value that follow one another at once.
uint32_t ReferenceDecode(const Bytes& block, uint32_t length, uint32_t unpacked, Bytes* plane) {
  uint32_t out = 0;
  for (uint32_t p = 4; p < length;) {
    const uint8_t code = block[p++];
    uint32_t count = 1;
    if (code == 0x00 || code == 0xFF) {
      if (p == length) break;
      count = block[p++];
    }
    for (uint32_t i = 0; i < count; ++i, ++out) {
      if (out < plane->size()) (*plane)[out] = code;
    }
    if (out >= unpacked) break;
  }
  return out;
}

TEST(DecodePlaneTest, RandomBlocksDecodeAsTheRuleSays) {
  std::srand(1994);
  for (int round = 0; round < 300; ++round) {
    Bytes codes;
    std::vector<uint32_t> ends;  // the output after each code: U often falls just there
    const int n = 1 + std::rand() % 300;
    for (int i = 0; i < n; ++i) {
      const uint8_t run_code = std::rand() % 2 == 0 ? 0x00 : 0xFF;
      const uint32_t before = ends.empty() ? 0 : ends.back();
      if (std::rand() % 4 < 3) {  // runs, often of the value before
        const auto count = static_cast<uint8_t>(std::rand() % 4 == 0 ? 0 : std::rand() % 256);
        codes.insert(codes.end(), {run_code, count});
        ends.push_back(before + count);
      } else {
        codes.push_back(static_cast<uint8_t>(1 + std::rand() % 254));
        ends.push_back(before + 1);
      }
    }
    const uint32_t unpacked = std::rand() % 2 == 0 ? ends[static_cast<size_t>(std::rand()) % ends.size()]
                                                   : static_cast<uint32_t>(std::rand() % 40000);
    const uint32_t length = 4 + static_cast<uint32_t>(std::rand() % (codes.size() + 1));  // cut anywhere
    const Bytes block = Block(static_cast<uint16_t>(unpacked), codes);
    // A plane shorter than some outputs, so that dropping past its end is exercised as well.
    const size_t plane_size = 1 + static_cast<size_t>(std::rand()) % 50000;
    Bytes expected(plane_size, 0x42);
    const uint32_t produced = ReferenceDecode(block, length, unpacked, &expected);
    Bytes plane(plane_size, 0x42);
    ASSERT_EQ(DecodePlane(block.data(), length, unpacked, plane), produced) << "round " << round;
    ASSERT_EQ(plane, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace mapfile
