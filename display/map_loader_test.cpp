/*
 * Builds map files in memory, writes them to disk and checks what the loader leaves in the
 * adapter's planes and registers. CodePlane and Block turn plane bytes into coded, record-padded
 * blocks, and MapFile joins four of them with a trailer. DecodePlaneBlock is tested directly on an
 * adapter against the library's decoder. The remaining tests go through the fixture, which gives
 * each one its own directory and a unit already in mode 0; Load turns a stop into a code and keeps
 * its place, so failures can be compared like values.
 */
#include "display/map_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/adapter.h"
#include "display/display_unit.h"
#include "display/video_bios.h"
#include "mapfile/map_format.h"
#include "mapfile/plane_decoder.h"
#include "platform/runtime_stop.h"

namespace display {
namespace {

using Bytes = std::vector<uint8_t>;

// Run-length codes a plane the way map files hold it: 00h and FFh bytes as runs (code, count up to
// 255), every other byte as itself.
Bytes CodePlane(const Bytes& plane) {
  // The coded form grows or shrinks with the content: a lone 00h takes two bytes (00 01), while
  // 600 zeros take six (00 FF 00 FF 00 5A).
  Bytes codes;
  for (size_t i = 0; i < plane.size();) {
    const uint8_t b = plane[i];
    if (b == 0x00 || b == 0xFF) {
      // The count is a single byte, so a run ends at 255 and the next round of the loop starts
      // another one for the rest.
      size_t n = 1;
      while (n < 255 && i + n < plane.size() && plane[i + n] == b) ++n;
      codes.push_back(b);
      codes.push_back(static_cast<uint8_t>(n));
      i += n;
    } else {
      codes.push_back(b);
      ++i;
    }
  }
  return codes;
}

// Low byte first, as the loader reads it; bytes must already reach at + 2.
void PutWord(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = value & 0xFF;
  bytes[at + 1] = value >> 8;
}

// A plane block: U, L = 4 + codes (unless length overrides it), the codes, padding to whole records
// (filled with pad, which must never be decoded). records overrides the number of records written.
Bytes Block(uint16_t unpacked, const Bytes& codes, int length = -1, int records = -1, uint8_t pad = 0x00) {
  // A negative length or records means "work it out". An explicit length may contradict the codes,
  // which is how the tests make blocks that end early or claim too much.
  const uint32_t l = length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(4 + codes.size());
  const uint32_t r =
      records >= 0 ? static_cast<uint32_t>(records) : mapfile::BlockRecords(static_cast<uint16_t>(l));
  // Large enough for the codes even when the claimed records are fewer, so the copy below stays in
  // bounds; the final resize then cuts or keeps exactly the wanted records.
  Bytes block(std::max<size_t>(r * mapfile::kRecordSize, 4 + codes.size()), pad);
  PutWord(block, 0, unpacked);
  PutWord(block, 2, static_cast<uint16_t>(l));
  std::copy(codes.begin(), codes.end(), block.begin() + 4);
  block.resize(r * mapfile::kRecordSize);
  return block;
}

// Consecutive values from seed, wrapping at 256, so two different seeds differ in every byte and a
// trailer read from the wrong place can't match.
mapfile::MapTrailer Trailer(uint8_t seed) {
  mapfile::MapTrailer t;
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(seed + i);
  return t;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes MapFile(const std::array<Bytes, 4>& planes, const mapfile::MapTrailer& trailer) {
  Bytes file;
  for (const Bytes& plane : planes) {
    // The plane's size becomes U, and U of plane 0 is the file's first word, from which the loader
    // picks the display mode.
    const Bytes block = Block(static_cast<uint16_t>(plane.size()), CodePlane(plane));
    file.insert(file.end(), block.begin(), block.end());
  }
  file.insert(file.end(), trailer.begin(), trailer.end());
  return file;
}

// A plane of size bytes with runs of 00h and FFh, literals and a zero byte among literals.
Bytes Pattern(size_t size, int seed) {
  Bytes p(size);
  for (size_t i = 0; i < size; ++i) {
    // Segments of 300 bytes are longer than a run can count, so each full run has to be split into
    // 255 + 45. The seed shifts the sequence, which makes the four planes differ and exposes
    // swapped ones.
    const size_t k = (i / 300 + seed) % 4;
    // Literals lie between 1 and 251, so none is mistaken for a run code.
    p[i] = k == 0 ? 0x00 : k == 1 ? 0xFF : static_cast<uint8_t>((i * 7 + seed) % 251 + 1);
  }
  // Needs a size of at least 1.
  p[size / 2] = 0x00;
  return p;
}

// Each test runs in a fresh directory of its own, the unit in mode 0 as the viewer leaves it.
class MapLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Remembered before the change of directory, so TearDown can go back.
    old_dir_ = std::filesystem::current_path();
    std::string name = (std::filesystem::temp_directory_path() / "display-loader-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name;
    // The tests open MAP1.EGA by its bare name, so the working directory decides which file they
    // get.
    std::filesystem::current_path(dir_);
    unit_.InitDisplay();
    unit_.ResetDisplayDefaults();
    // Reads the field at each call, so a test can change free_block_ between loads without
    // registering again.
    unit_.set_largest_free_block([this] { return free_block_; });
    unit_.SelectDisplayMode(0);
    unit_.EnterGraphicsMode();
  }
  void TearDown() override {
    // Leaves the directory before deleting it, so that the next test doesn't start in one that is
    // gone.
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  void WriteFile(const Bytes& bytes, const char* name = "MAP1.EGA") {
    // Opening truncates an older MAP1.EGA, and the stream closes on return, so a following Load
    // sees just these bytes.
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Loads MAP1.EGA; returns the stop code, 0 when the load completed, and keeps the stop's place.
  int Load(mapfile::MapTrailer* trailer = nullptr, int64_t start_at = 0) {
    platform::File file;
    EXPECT_EQ(file.Open("MAP1.EGA", 1), platform::kOk);
    // Moves the file position before the load, to show that the loader doesn't depend on it.
    file.Seek(start_at);
    // Cleared first, so an empty place afterwards means this load completed.
    stop_place_.clear();
    try {
      unit_.LoadMapImage(file, "MAP1.EGA", trailer);
    } catch (const platform::RuntimeStop& stop) {
      stop_place_ = stop.place;
      return stop.code;
    }
    return 0;
  }
  std::string stop_place_;
  // A running total that includes the mode sets of SetUp; tests compare the values before and
  // after a load.
  int ModeSets() const { return unit_.bios().counters().mode_sets; }

  std::filesystem::path old_dir_, dir_;
  // 1 MiB, ample for the decode buffer unless a test lowers it.
  uint64_t free_block_ = 1 << 20;
  DisplayUnit unit_;
};

TEST(DecodePlaneBlockTest, OutputPastThe64KiBPlaneIsDropped) {
  auto adapter = std::make_unique<Adapter>();
  // The low byte 02h selects the sequencer's map mask and the high byte 01h is its value.
  adapter->OutW(kSequencerIndexPort, 0x0102);  // plane 0 only
  // 254 + 256 x 255 = 65534 bytes stay below U = 65535; the last run then passes the plane's end.
  Bytes codes = {0xFF, 254};
  for (int i = 0; i < 257; ++i) codes.insert(codes.end(), {0xFF, 0xFF});
  const Bytes block = Block(0xFFFF, codes);
  // 254 + 257 * 255 = 65789: the return value counts all bytes produced, including the 253 beyond
  // the 65536 the plane holds.
  EXPECT_EQ(DecodePlaneBlock(block.data(), static_cast<uint32_t>(4 + codes.size()), 0xFFFF, *adapter),
            65789u);
  EXPECT_EQ(adapter->plane(0)[Adapter::kPlaneSize - 1], 0xFF);
  EXPECT_EQ(adapter->plane(1)[0], 0x00);
}

// Both paths, the direct stores into one plane (map mask 01h) and CPU writes into all four (0Fh),
// decode as the library's decoder does into memory, cut short anywhere.
TEST(DecodePlaneBlockTest, BothPathsDecodeAsTheLibrarysDecoder) {
  // A fixed seed repeats the same rounds on each run with the same C library.
  std::srand(1994);
  for (int round = 0; round < 100; ++round) {
    Bytes codes;
    const int n = 1 + std::rand() % 300;
    for (int i = 0; i < n; ++i) {
      // About three in four codes are runs, and the count may be 0, which is covered as well.
      if (std::rand() % 4 < 3) {
        codes.insert(codes.end(), {static_cast<uint8_t>(std::rand() % 2 == 0 ? 0x00 : 0xFF),
                                   static_cast<uint8_t>(std::rand() % 256)});
      } else {
        codes.push_back(static_cast<uint8_t>(1 + std::rand() % 254));
      }
    }
    const auto unpacked = static_cast<uint32_t>(std::rand() % 40000);
    // Anywhere from no codes to all of them, so the cut can fall between a run code and its count.
    const uint32_t length = 4 + static_cast<uint32_t>(std::rand() % (codes.size() + 1));
    const Bytes block = Block(static_cast<uint16_t>(unpacked), codes, -1, -1, 0x42);
    Bytes expected(Adapter::kPlaneSize, 0x42);
    const uint32_t produced = mapfile::DecodePlane(block.data(), length, unpacked, expected);
    for (uint8_t map_mask : {0x01, 0x0F}) {
      auto adapter = std::make_unique<Adapter>();
      // With the adapter still in its initial state the fill reaches all four planes; the map mask
      // is narrowed only afterwards.
      adapter->FillPlanes(0, 0x42, Adapter::kPlaneSize);  // all four planes: what must stay shows
      adapter->OutW(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | map_mask << 8));
      ASSERT_EQ(DecodePlaneBlock(block.data(), length, unpacked, *adapter), produced) << "round " << round;
      ASSERT_EQ(Bytes(adapter->plane(0), adapter->plane(0) + Adapter::kPlaneSize), expected)
          << "round " << round << ", map mask " << int{map_mask};
      // Plane 3 tells the two masks apart: under 0Fh it receives the same bytes as plane 0, under
      // 01h it must keep its 42h.
      ASSERT_EQ(Bytes(adapter->plane(3), adapter->plane(3) + Adapter::kPlaneSize),
                map_mask == 0x0F ? expected : Bytes(Adapter::kPlaneSize, 0x42))
          << "round " << round << ", map mask " << int{map_mask};
    }
  }
}

TEST_F(MapLoaderTest, RoundTripInEachResolution) {
  struct Case {
    uint16_t plane_size;
    uint8_t mode;
    uint16_t height;
    int mode_sets;  // by the load itself, from mode 0
  };
  const Case cases[] = {{mapfile::kPlaneSizeEga, 0, 350, 0},
                        {mapfile::kPlaneSizeVga, 1, 480, 1},
                        {mapfile::kPlaneSizeSvga, 2, 600, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "U " << c.plane_size);
    // Returns to mode 0 before each case, since the loader sets a mode only when the map's
    // differs; the EGA case therefore expects no mode set.
    unit_.SelectDisplayMode(0);
    unit_.EnterGraphicsMode();
    std::array<Bytes, 4> planes;
    for (int k = 0; k < 4; ++k) planes[k] = Pattern(c.plane_size, k);
    // The loader takes byte 0 of plane 3 as a coded stamp length and clears the row when it is in
    // range, which would spoil the comparison of that plane.
    planes[3][0] = 0x33;  // 33h ^ 5Ah = 69h: no stamp
    WriteFile(MapFile(planes, Trailer(c.mode)));
    const int before = ModeSets();
    mapfile::MapTrailer trailer{};
    ASSERT_EQ(Load(&trailer, 300), 0);  // the loader rewinds the file itself
    EXPECT_EQ(ModeSets() - before, c.mode_sets);
    EXPECT_EQ(unit_.current_mode(), c.mode);
    EXPECT_EQ(unit_.adapter().geometry().height, c.height);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(0, std::memcmp(unit_.adapter().plane(k), planes[k].data(), c.plane_size)) << "plane " << k;
    }
    EXPECT_EQ(trailer, Trailer(c.mode));
  }
  // The registers as the last plane left them.
  const GraphicsController& gc = unit_.adapter().graphics_controller();
  // 08h is 1 << 3, the mask for plane 3; nothing after the last block changes it.
  EXPECT_EQ(unit_.adapter().sequencer().map_mask, 0x08);
  EXPECT_EQ(gc.read_map_select, 3);
  EXPECT_EQ(gc.enable_set_reset, 0x00);
  EXPECT_EQ(gc.bit_mask, 0xFF);
  EXPECT_EQ(gc.mode, 0x00);
}

TEST_F(MapLoaderTest, SvgaMapAboveMaxDisplayModeLoadsInIt) {
  // The map asks for mode 2, and the limit lowers that to mode 1 when it is selected.
  unit_.set_max_display_mode(1);
  std::array<Bytes, 4> planes;
  for (int k = 0; k < 4; ++k) planes[k] = Pattern(mapfile::kPlaneSizeSvga, k);
  WriteFile(MapFile(planes, Trailer(0)));
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(unit_.current_mode(), 1);
  EXPECT_EQ(unit_.adapter().geometry().height, 480);
  // The whole SVGA-sized plane must still arrive, although the mode in force shows only 480 rows.
  EXPECT_EQ(0, std::memcmp(unit_.adapter().plane(1), planes[1].data(), planes[1].size()));
}

TEST_F(MapLoaderTest, SameModeKeepsMemoryBeyondUAndAnUnknownWordLoadsAsEga) {
  // Offset 40000 lies beyond the 28000 bytes of an EGA plane, so neither this map nor a full one
  // would write there.
  for (int k = 0; k < 4; ++k) unit_.adapter().mutable_plane(k)[40000] = 0x99;
  std::array<Bytes, 4> planes;
  for (int k = 0; k < 4; ++k) planes[k] = Bytes(100, 0x11);
  WriteFile(MapFile(planes, Trailer(0)));  // first word 100: neither VGA nor SVGA
  const int before = ModeSets();
  ASSERT_EQ(Load(), 0);
  // No mode set may happen here, because one could disturb the memory the map doesn't cover.
  EXPECT_EQ(ModeSets(), before);
  EXPECT_EQ(unit_.current_mode(), 0);
  EXPECT_EQ(unit_.adapter().plane(2)[99], 0x11);
  EXPECT_EQ(unit_.adapter().plane(2)[40000], 0x99);
}

TEST_F(MapLoaderTest, StampRow) {
  struct Case {
    uint8_t length;
    bool cleared;
  };
  // The values sit on both edges of the accepted range: 2 and 19 count as stamps, while 0, 1 and
  // 20 don't.
  for (const Case c : {Case{19, true}, Case{2, true}, Case{20, false}, Case{1, false}, Case{0, false}}) {
    std::array<Bytes, 4> planes;
    for (int k = 0; k < 4; ++k) planes[k] = Bytes(mapfile::kPlaneSizeEga, static_cast<uint8_t>(0x21 + k));
    // The length is stored XORed with the key: 19 (13h) becomes 13h ^ 5Ah = 49h.
    planes[3][0] = c.length ^ mapfile::kStampKey;
    WriteFile(MapFile(planes, Trailer(0)));
    ASSERT_EQ(Load(), 0);
    const uint8_t* p3 = unit_.adapter().plane(3);
    SCOPED_TRACE(testing::Message() << "stamp length " << int{c.length});
    EXPECT_EQ(p3[0], c.cleared ? 0x00 : planes[3][0]);
    // Byte 79 is the last of the 80-byte row, and byte 80 the first that must survive; 24h is
    // plane 3's fill, 21h + 3.
    EXPECT_EQ(p3[79], c.cleared ? 0x00 : 0x24);
    EXPECT_EQ(p3[80], 0x24);
    EXPECT_EQ(unit_.adapter().plane(0)[5], 0x21);  // planes 0-2 keep the row
  }
}

TEST_F(MapLoaderTest, TrailerIsTheRecordAfterPlaneBlock3) {
  std::array<Bytes, 4> planes;
  for (int k = 0; k < 4; ++k) planes[k] = Bytes(200, 0x05);
  Bytes file = MapFile(planes, Trailer(7));
  const mapfile::MapTrailer extra = Trailer(99);
  // One more record at the end of the file separates "the record after block 3" from "the last
  // record".
  file.insert(file.end(), extra.begin(), extra.end());
  WriteFile(file);
  mapfile::MapTrailer trailer{};
  ASSERT_EQ(Load(&trailer), 0);
  EXPECT_EQ(trailer, Trailer(7));
}

TEST_F(MapLoaderTest, CodesEndingBeforeUStopThePlaneAtL) {
  // Plane 0's codes give 3 bytes of its 28000; the padding after L holds literals never decoded.
  const mapfile::MapTrailer t = Trailer(1);
  const Bytes small = Block(mapfile::kPlaneSizeEga, CodePlane(Bytes(10, 0x44)));
  // L is 4 + 3 = 7, far short of the 28000 bytes U promises. A decoder that ran on would store the
  // padding's 66h from offset 3.
  WriteFile(Concat({Block(mapfile::kPlaneSizeEga, {0x07, 0x07, 0x07}, -1, -1, 0x66), small, small, small,
                    Bytes(t.begin(), t.end())}));
  mapfile::MapTrailer trailer{};
  ASSERT_EQ(Load(&trailer), 0);
  EXPECT_EQ(unit_.adapter().plane(0)[2], 0x07);
  EXPECT_EQ(unit_.adapter().plane(0)[3], 0x00);
  // Plane 1 decodes properly only if the loader found its block by whole records and not by the
  // bytes it had decoded.
  EXPECT_EQ(unit_.adapter().plane(1)[9], 0x44);
  EXPECT_EQ(trailer, t);
}

TEST_F(MapLoaderTest, BlocksMustFitTheBufferInWholeRecords) {
  struct Case {
    int length;    // plane 0's L
    uint64_t m;    // largest free block
    int expected;  // stop code, 0 = loaded
  };
  // Records are 128 bytes: 64000 is exactly 500 of them, while 64001 needs 501, or 64128 bytes. L
  // = 2950 needs 24 records, 3072 bytes, more than the 2976 available.
  const Case cases[] = {
      {64000, 64001, 0}, {64001, 64001, 203},  // 500 records fit 64000 bytes, 501 don't
      {0, 64001, 203},                         // L = 0 counts as 512 records
      {2944, 4001, 0},   {2950, 4001, 203},    // S = 2976: 23 records fit, 24 don't
      {100, 4000, 203},                        // no buffer at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L " << c.length << " M " << c.m);
    free_block_ = c.m;
    // The file really holds as many records as L claims, so a stop comes from the buffer size and
    // not from a short read.
    const uint32_t records = mapfile::BlockRecords(static_cast<uint16_t>(c.length));
    const Bytes big = Block(mapfile::kPlaneSizeEga, {0x00, 0xFF}, c.length, static_cast<int>(records), 0x01);
    const Bytes small = Block(mapfile::kPlaneSizeEga, {0x00, 0xFF});
    const mapfile::MapTrailer t = Trailer(3);
    WriteFile(Concat({big, small, small, small, Bytes(t.begin(), t.end())}));
    EXPECT_EQ(Load(), c.expected);
    // The oversized block is plane 0's, so that is the place reported.
    EXPECT_EQ(stop_place_, c.expected != 0 ? "reading plane 0 of MAP1.EGA" : "");
  }
}

TEST_F(MapLoaderTest, ShortFilesStopWith100) {
  std::array<Bytes, 4> planes;
  for (int k = 0; k < 4; ++k) planes[k] = Pattern(mapfile::kPlaneSizeEga, k);
  const Bytes whole = MapFile(planes, Trailer(0));
  // Built again on its own to learn where plane 1's block begins in the file.
  const Bytes block0 = Block(mapfile::kPlaneSizeEga, CodePlane(planes[0]));
  // Each cut falls within a different read: the first word, the first record of plane 0, the rest
  // of its records, the first record of plane 1 and the trailer.
  const std::pair<size_t, const char*> cuts[] = {
      {1, "reading the header of MAP1.EGA"},
      {100, "reading plane 0 of MAP1.EGA"},
      {block0.size() - 1, "reading plane 0 of MAP1.EGA"},
      {block0.size() + 64, "reading plane 1 of MAP1.EGA"},
      {whole.size() - 1, "reading the trailer of MAP1.EGA"},
  };
  for (const auto& [size, place] : cuts) {
    WriteFile(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
    EXPECT_EQ(Load(), 100) << "file cut to " << size << " bytes";
    EXPECT_EQ(stop_place_, place) << "file cut to " << size << " bytes";
  }
  // The uncut file loads, so the stops above were due to the missing bytes alone, and the same
  // unit still works after them.
  WriteFile(whole);
  EXPECT_EQ(Load(), 0);
}

}  // namespace
}  // namespace display
