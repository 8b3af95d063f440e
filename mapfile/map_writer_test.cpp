// Tests of the map-file writer. Written files are read back with a decoder of their own, built here
// straight from the file layout, so a fault in the writer cannot hide behind a matching fault in a
// shared reader.
#include "mapfile/map_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace mapfile {
namespace {

// ---- The independent reader -------------------------------------------------------------------

uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  // There is no bounds check, so the caller makes sure that offset + 1 lies within bytes.
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// When problem is set, decoding stopped there: the planes may be incomplete and the trailer is
// empty. Tests therefore check problem before they look at the rest.
struct DecodedMap {
  std::array<std::vector<uint8_t>, 4> planes;
  // The lengths as stored in the block headers, without the padding.
  std::array<size_t, 4> block_lengths{};
  std::vector<uint8_t> trailer;
  std::string problem;  // empty when the file is well formed
};

// Decodes plane blocks front to back as a loader would, and checks every layout rule on the way.
DecodedMap Decode(const std::vector<uint8_t>& file) {
  DecodedMap map;
  if (file.size() % 128 != 0) {
    map.problem = "file size is not a whole number of records";
    return map;
  }
  size_t block = 0;
  for (int k = 0; k < 4; ++k) {
    // The header must lie within the file before WordAt reads its two words.
    if (block + 4 > file.size()) {
      map.problem = "block header beyond the end";
      return map;
    }
    const size_t unpacked = WordAt(file, block);
    const size_t length = WordAt(file, block + 2);
    map.block_lengths[k] = length;
    // The smallest block is the 4-byte header and one literal. The second test keeps all reads of
    // codes below within the file.
    if (length < 5 || block + length > file.size()) {
      map.problem = "bad block length";
      return map;
    }
    std::vector<uint8_t>& out = map.planes[k];
    size_t p = block + 4;
    while (out.size() < unpacked) {
      if (p >= block + length) {
        map.problem = "codes end before the plane is complete";
        return map;
      }
      const uint8_t b = file[p++];
      // Only these two values take a count byte after them. The count itself may also be 00h or
      // FFh, so it is consumed here and is not seen as the start of another run.
      if (b == 0x00 || b == 0xFF) {
        if (p >= block + length) {
          map.problem = "run without a count";
          return map;
        }
        const uint8_t count = file[p++];
        if (count == 0) {
          map.problem = "run of zero length (the writer never needs one)";
          return map;
        }
        // A run may carry out past the unpacked size. That ends the loop, and the size check after
        // it reports the excess.
        out.insert(out.end(), count, b);
      } else {
        out.push_back(b);
      }
    }
    if (out.size() != unpacked) {
      map.problem = "last run passes the unpacked length";
      return map;
    }
    // The codes must end exactly where the block length says, so a length that is too large is
    // noticed even though the plane is complete.
    if (p != block + length) {
      map.problem = "codes left over after the plane";
      return map;
    }
    // The padding is stepped over by rounding up to whole records: a length of 476 moves on by 512
    // bytes.
    block += (length + 127) / 128 * 128;
  }
  // After four blocks exactly one record may remain, so both a missing trailer and extra bytes at
  // the end are reported.
  if (block + 128 != file.size()) {
    map.problem = "trailer is not the one record after plane block 3";
    return map;
  }
  map.trailer.assign(file.begin() + static_cast<std::ptrdiff_t>(block), file.end());
  return map;
}

// Gathers one bit from each plane for every pixel, the reverse of ImageToPlanes. The planes must
// be complete for the given size, as the bytes are read without a check.
PixelImage PlanesToImage(const DecodedMap& map, int width, int height) {
  PixelImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height, 0);
  const int row_bytes = width / 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t byte = static_cast<size_t>(y) * row_bytes + x / 8;
      // Pixel 0 of a byte is bit 7 and pixel 7 is bit 0.
      const int bit = 7 - x % 8;
      uint8_t colour = 0;
      // The bit from plane k goes back to bit k of the colour, so a bit set in planes 0 and 3
      // gives colour 9.
      for (int k = 0; k < 4; ++k) colour |= static_cast<uint8_t>(((map.planes[k][byte] >> bit) & 1) << k);
      image.at(x, y) = colour;
    }
  }
  return image;
}

// The length byte is used as it stands, without the cap at 7 that TrailerFieldText applies, so a
// wrong length from the writer shows up in the comparison.
std::string FieldText(const std::vector<uint8_t>& trailer, int k) {
  const size_t at = static_cast<size_t>(k) * 8;
  return std::string(reinterpret_cast<const char*>(&trailer[at + 1]), trailer[at]);
}

// An image with every kind of content: long solid areas (runs of 00h and FFh longer than 255),
// colour stripes, single pixels and noise.
PixelImage MixedImage(Resolution resolution, uint32_t seed) {
  PixelImage image = PixelImage::Filled(resolution, 0);
  // A fixed seed gives the same sequence of numbers on each run, so a failure can be repeated.
  std::mt19937 random(seed);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint8_t colour = 0;
      if (y < image.height / 4) {
        // At 640x480 this is 120 rows of 80 bytes, 9600 bytes of FFh in each plane, which has to
        // be split into many runs.
        colour = 15;  // all planes FFh
      } else if (y < image.height / 2) {
        // Each stripe is 24 pixels, or three whole bytes, wide, which gives short runs of 00h and
        // FFh that change from plane to plane.
        colour = static_cast<uint8_t>((x / 24) % 16);  // stripes
      } else if (y < 3 * image.height / 4) {
        colour = static_cast<uint8_t>(random() % 16);  // noise
      } else {
        // Colour 9 sets planes 0 and 3 only. There each lone pixel breaks a long run of zeros with
        // one literal byte, while planes 1 and 2 stay zero.
        colour = (x == y % image.width) ? 9 : 0;  // lone pixels in black
      }
      image.at(x, y) = colour;
    }
  }
  return image;
}

// ---- Round trip ------------------------------------------------------------------------------

TEST(MapFileWriterTest, RoundTripsEveryResolutionThroughAnIndependentDecoder) {
  for (Resolution resolution : {Resolution::kEga, Resolution::kVga, Resolution::kSvga}) {
    SCOPED_TRACE(static_cast<int>(resolution));
    MapDescription map;
    map.image = MixedImage(resolution, 7);
    map.trailer.projection = "ORTHO";
    // The projection is set just before this because the call picks the fields by it: ORTHO puts
    // the four texts into fields 5, 6, 7 and 10.
    PlaceKeyParameters({"51.5", "-0.1", "30", "2.5"}, &map.trailer);
    map.trailer.options = "EQ";
    map.trailer.name = "Channel and the Downs";  // 21 characters
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(BuildMapFile(map, &file, &error)) << error;

    // The file begins with the header of plane block 0, so its first word is that plane's unpacked
    // size.
    EXPECT_EQ(WordAt(file, 0), PlaneSize(resolution));
    const DecodedMap decoded = Decode(file);
    ASSERT_EQ(decoded.problem, "");
    // The count starts at 1 for the trailer's own record.
    size_t records = 1;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(decoded.planes[k].size(), PlaneSize(resolution)) << "plane " << k;
      records += (decoded.block_lengths[k] + 127) / 128;
    }
    EXPECT_EQ(file.size(), 128 * records);
    const PixelImage back = PlanesToImage(decoded, map.image.width, map.image.height);
    EXPECT_TRUE(back.pixels == map.image.pixels);

    EXPECT_EQ(FieldText(decoded.trailer, 0), "ORTHO");
    EXPECT_EQ(FieldText(decoded.trailer, 5), "51.5");
    EXPECT_EQ(FieldText(decoded.trailer, 6), "-0.1");
    EXPECT_EQ(FieldText(decoded.trailer, 7), "30");
    EXPECT_EQ(FieldText(decoded.trailer, 10), "2.5");
    // Field 1 belongs to the other projections' parameters and must stay empty for ORTHO.
    EXPECT_EQ(FieldText(decoded.trailer, 1), "");
    EXPECT_EQ(FieldText(decoded.trailer, 12), "EQ");
    // The bars show where the name was cut, including the blank that begins the second part.
    EXPECT_EQ(FieldText(decoded.trailer, 13) + "|" + FieldText(decoded.trailer, 14) + "|" +
                  FieldText(decoded.trailer, 15),
              "Channel| and th|e Downs");
  }
}

TEST(MapFileWriterTest, StampRowIsScrambledIntoPlaneThreeOnly) {
  MapDescription map;
  // Colour 15 makes every plane FFh throughout, so any byte changed by the stamp stands out, and
  // so would a stamp put into the wrong plane.
  map.image = PixelImage::Filled(Resolution::kVga, 15);
  map.stamp = "Solmark 1994";
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(BuildMapFile(map, &file, &error)) << error;
  const DecodedMap decoded = Decode(file);
  ASSERT_EQ(decoded.problem, "");

  std::vector<uint8_t> row(decoded.planes[3].begin(), decoded.planes[3].begin() + 80);
  // IsStampLength is given the byte as stored in the plane, so this check has to come before the
  // row is unscrambled.
  EXPECT_TRUE(IsStampLength(row[0]));
  for (uint8_t& b : row) b ^= kStampKey;
  EXPECT_EQ(row[0], 12);
  // The stamp takes bytes 1 to 12 after its length byte, and the remaining 67 bytes of the row
  // must be zero once unscrambled.
  EXPECT_EQ(std::string(row.begin() + 1, row.begin() + 13), "Solmark 1994");
  EXPECT_TRUE(std::all_of(row.begin() + 13, row.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(decoded.planes[3][80], 0xFF);  // the rest of plane 3 is the image
  for (int k = 0; k < 3; ++k) EXPECT_EQ(decoded.planes[k][0], 0xFF) << "plane " << k;
}

TEST(MapFileWriterTest, StampLengthLimits) {
  std::string error;
  // 28000 bytes is one plane of a 640x350 image: 80 bytes a row, 350 rows.
  Plane plane(28000, 0);
  EXPECT_TRUE(ApplyStamp(std::string(79, 'x'), &plane, &error)) << error;
  // 79 characters and the length byte fill the 80-byte row exactly.
  EXPECT_EQ(plane[0] ^ kStampKey, 79);
  // Lengths readers do not take for a stamp are still written as asked, for tests of readers.
  EXPECT_TRUE(ApplyStamp("x", &plane, &error));
  // The length 1 lies just below the shortest that readers recognise.
  EXPECT_FALSE(IsStampLength(plane[0]));

  // The fill value 11h shows whether the refused call wrote anything.
  Plane unchanged(28000, 0x11);
  EXPECT_FALSE(ApplyStamp(std::string(80, 'x'), &unchanged, &error));
  EXPECT_EQ(unchanged[0], 0x11);
  // The plane is one byte short of the row while the stamp itself is acceptable, so the refusal
  // can only come from the plane's size.
  Plane short_plane(79, 0);
  EXPECT_FALSE(ApplyStamp("ab", &short_plane, &error));
}

// ---- Run-length codes ------------------------------------------------------------------------

TEST(MapFileWriterTest, EncodeRunsTable) {
  struct Case {
    const char* what;
    std::vector<uint8_t> plane;
    std::vector<uint8_t> codes;
  };
  auto repeat = [](size_t n, uint8_t b) { return std::vector<uint8_t>(n, b); };
  auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // After 00h or FFh the next byte of the codes is a count. Thus 00h FFh is one run of 255 zeros,
  // and FFh four times is two runs of 255 FFh bytes, 510 in all.
  const Case cases[] = {
      {"single zero is a run, never a literal", {0x00}, {0x00, 0x01}},
      {"single FFh is a run", {0xFF}, {0xFF, 0x01}},
      {"other bytes are literals", {0x01, 0x7F, 0xFE}, {0x01, 0x7F, 0xFE}},
      {"runs alternate", {0x00, 0xFF, 0x00, 0x00}, {0x00, 0x01, 0xFF, 0x01, 0x00, 0x02}},
      {"run of 255 fits one code", repeat(255, 0x00), {0x00, 0xFF}},
      {"run of 256 splits", repeat(256, 0x00), {0x00, 0xFF, 0x00, 0x01}},
      {"run of 510 splits evenly", repeat(510, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF}},
      {"literals between runs", join(join({0x42}, repeat(3, 0x00)), {0x42}), {0x42, 0x00, 0x03, 0x42}},
      {"repeated literal stays literal", {0x55, 0x55, 0x55}, {0x55, 0x55, 0x55}},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeRuns(c.plane), c.codes) << c.what;
}

TEST(MapFileWriterTest, BlockHeaderAndWholeRecords) {
  struct Case {
    size_t literals;  // a plane of this many literal bytes gives L = 4 + literals
    size_t block_size;
  };
  // L = 128 fills one record exactly; L = 129 needs a second; 256 two; 257 three.
  for (const Case c : {Case{1, 128}, Case{124, 128}, Case{125, 256}, Case{252, 256}, Case{253, 384}}) {
    // 42h is neither 00h nor FFh, so each byte costs exactly one code byte and the block length
    // can be set precisely.
    const std::vector<uint8_t> plane(c.literals, 0x42);
    std::vector<uint8_t> block;
    std::string error;
    ASSERT_TRUE(EncodePlane(plane, &block, &error)) << error;
    EXPECT_EQ(WordAt(block, 0), c.literals);
    // The stored length leaves the padding out, while block.size() includes it.
    EXPECT_EQ(WordAt(block, 2), 4 + c.literals);
    EXPECT_EQ(block.size(), c.block_size) << "L = " << 4 + c.literals;
    // Everything after the last code must be zero. With 124 or 252 literals the codes fill the
    // last record and the range is empty.
    EXPECT_TRUE(std::all_of(block.begin() + 4 + static_cast<std::ptrdiff_t>(c.literals), block.end(),
                            [](uint8_t b) { return b == 0; }));
  }
}

TEST(MapFileWriterTest, EncodePlaneRefusesWhatTheHeaderCannotHold) {
  std::vector<uint8_t> block = {1, 2, 3};
  std::string error;
  EXPECT_FALSE(EncodePlane(std::vector<uint8_t>(), &block, &error));
  // These zeros would shrink to 258 runs, so it is the unpacked size, one above what 16 bits hold,
  // that is refused and not the block length.
  EXPECT_FALSE(EncodePlane(std::vector<uint8_t>(65536, 0), &block, &error));
  EXPECT_TRUE(EncodePlane(std::vector<uint8_t>(65535, 0), &block, &error)) << error;

  // Alternating 00h/FFh bytes cost two code bytes each: an SVGA plane would need L = 120004.
  std::vector<uint8_t> worst(kPlaneSizeSvga);
  // No two neighbours are equal, so each byte becomes a run of 1: 2 * 60000 code bytes and the
  // 4-byte header make 120004.
  for (size_t i = 0; i < worst.size(); ++i) worst[i] = (i % 2) ? 0xFF : 0x00;
  // The accepted call above replaced the block, so the marker bytes are set again to show that the
  // next refusal leaves them alone.
  block = {1, 2, 3};
  // Text left by the earlier refusals is removed, so the number searched for below must come from
  // this call.
  error.clear();
  EXPECT_FALSE(EncodePlane(worst, &block, &error));
  EXPECT_NE(error.find("120004"), std::string::npos) << error;
  EXPECT_EQ(block, (std::vector<uint8_t>{1, 2, 3}));

  // The largest L that fits is accepted: 4 + 65531 literal bytes.
  EXPECT_TRUE(EncodePlane(std::vector<uint8_t>(65531, 0x42), &block, &error)) << error;
  EXPECT_EQ(WordAt(block, 2), 65535);
  // One literal more makes the length 65536, the first value that does not fit.
  EXPECT_FALSE(EncodePlane(std::vector<uint8_t>(65532, 0x42), &block, &error));
}

TEST(MapFileWriterTest, ImageToPlanesRejectsBadImages) {
  Planes planes;
  std::string error;
  PixelImage wrong_size;
  wrong_size.width = 640;
  wrong_size.height = 400;
  // The pixel count agrees with the stated size, so only the size itself is at fault.
  wrong_size.pixels.assign(640 * 400, 0);
  EXPECT_FALSE(ImageToPlanes(wrong_size, &planes, &error));

  PixelImage short_pixels = PixelImage::Filled(Resolution::kEga, 0);
  // One pixel is missing while width and height stay valid, which gets past the size check and
  // meets the count check.
  short_pixels.pixels.pop_back();
  EXPECT_FALSE(ImageToPlanes(short_pixels, &planes, &error));

  PixelImage bad_colour = PixelImage::Filled(Resolution::kEga, 3);
  // 16 is the first colour refused. The message must name the pixel as column 9, row 2, not the
  // other way round.
  bad_colour.at(9, 2) = 16;
  EXPECT_FALSE(ImageToPlanes(bad_colour, &planes, &error));
  EXPECT_NE(error.find("9,2"), std::string::npos) << error;
}

TEST(MapFileWriterTest, PixelBitOrderIsLeftmostInBitSeven) {
  PixelImage image = PixelImage::Filled(Resolution::kEga, 0);
  image.at(0, 0) = 1;  // plane 0, byte 0, bit 7
  image.at(9, 0) = 8;  // plane 3, byte 1, bit 6
  // A row is 640 / 8 = 80 bytes, so row 1 begins at byte 80. Colour 6 is 0110 in binary, which
  // sets planes 1 and 2 and leaves 0 and 3 clear.
  image.at(7, 1) = 6;  // planes 1 and 2, byte 80, bit 0
  Planes planes;
  std::string error;
  ASSERT_TRUE(ImageToPlanes(image, &planes, &error)) << error;
  EXPECT_EQ(planes[0][0], 0x80);
  EXPECT_EQ(planes[3][1], 0x40);
  EXPECT_EQ(planes[1][80], 0x01);
  EXPECT_EQ(planes[2][80], 0x01);
  EXPECT_EQ(planes[0][80], 0x00);
}

// ---- Trailer ---------------------------------------------------------------------------------

TEST(MapFileWriterTest, TrailerFieldsAndNameParts) {
  struct Case {
    std::string name;
    std::array<std::string, 3> parts;
  };
  // The cases cover a name that is empty, one that fits the first part, one a single character too
  // long for it, and one that fills all three parts.
  const Case cases[] = {
      {"", {"", "", ""}},
      {"Europe", {"Europe", "", ""}},
      {"Atlantic", {"Atlanti", "c", ""}},
      {"ABCDEFGHIJKLMNOPQRSTU", {"ABCDEFG", "HIJKLMN", "OPQRSTU"}},
  };
  for (const Case& c : cases) {
    TrailerFields fields;
    fields.projection = "POLAR";
    fields.name = c.name;
    MapTrailer trailer;
    std::string error;
    ASSERT_TRUE(BuildTrailer(fields, &trailer, &error)) << error;
    // FieldText takes a vector, so the trailer array is copied into one.
    const std::vector<uint8_t> bytes(trailer.begin(), trailer.end());
    EXPECT_EQ(FieldText(bytes, 0), "POLAR");
    for (int part = 0; part < 3; ++part) EXPECT_EQ(FieldText(bytes, 13 + part), c.parts[part]) << c.name;
  }
}

TEST(MapFileWriterTest, TrailerRefusesOverlongTexts) {
  MapTrailer trailer{};
  // The marker in byte 0 would be overwritten by the length of field 0 if a refused BuildTrailer
  // stored its partial result.
  trailer[0] = 0x77;
  std::string error;
  TrailerFields fields;
  fields.field(11) = "12345678";
  EXPECT_FALSE(BuildTrailer(fields, &trailer, &error));
  EXPECT_NE(error.find("field 11"), std::string::npos) << error;
  // Field 11 is brought down to the seven characters allowed, so the 22-character name is the only
  // fault left.
  fields.field(11) = "1234567";
  fields.name = std::string(22, 'n');
  EXPECT_FALSE(BuildTrailer(fields, &trailer, &error));
  EXPECT_EQ(trailer[0], 0x77);
  // 15 is the last field, so 16 and -1 are the nearest numbers outside the range on either side.
  EXPECT_FALSE(SetTrailerField(16, "x", &trailer, &error));
  EXPECT_FALSE(SetTrailerField(-1, "x", &trailer, &error));
}

TEST(MapFileWriterTest, KeyParametersGoWhereEachProjectionReadsThem) {
  struct Case {
    const char* projection;
    std::vector<int> where;  // field numbers of parameters 1, 2, ...
  };
  // EQAZ lists two fields only: "p3" and "p4" must appear nowhere, and fields 5 and 6 must keep
  // "p1" and "p2".
  for (const Case& c : {Case{"", {1, 2, 3, 4}}, Case{"POLAR", {1, 2, 3, 4}}, Case{"ORTHO", {5, 6, 7, 10}},
                        Case{"EQAZ", {5, 6}}}) {
    TrailerFields fields;
    fields.projection = c.projection;
    PlaceKeyParameters({"p1", "p2", "p3", "p4"}, &fields);
    for (int k = 1; k <= 11; ++k) {
      // Fields that the projection does not use keep an empty expectation, so a parameter written
      // to a wrong place fails as well.
      std::string expected;
      for (size_t i = 0; i < c.where.size(); ++i) {
        if (c.where[i] == k) expected = std::string(1, 'p').append(std::to_string(i + 1));
      }
      EXPECT_EQ(fields.field(k), expected) << c.projection << " field " << k;
    }
  }
}

// ---- Tampering and files ---------------------------------------------------------------------

TEST(MapFileWriterTest, StepsComposeAndAllowTampering) {
  std::vector<uint8_t> file;
  std::string error;
  TrailerFields fields;
  fields.projection = "EQAZ";
  ASSERT_TRUE(BuildPlainMapFile(Resolution::kSvga, 5, fields, &file, &error)) << error;
  // Colour 5 sets planes 0 and 2: each is 60000 bytes of FFh, 236 runs -> L = 476, four records.
  const DecodedMap decoded = Decode(file);
  ASSERT_EQ(decoded.problem, "");
  EXPECT_EQ(decoded.block_lengths[0], 476);
  // The last byte of the plane is checked because it comes from the final, shorter run: 235 full
  // runs cover 59925 bytes and the last one 75.
  EXPECT_EQ(decoded.planes[0][59999], 0xFF);
  EXPECT_EQ(decoded.planes[1][0], 0x00);

  EXPECT_TRUE(PutWord(0, 12345, &file));
  EXPECT_EQ(WordAt(file, 0), 12345);
  // The last offset with room for two bytes is size - 2. At size - 1 only one byte is left, and
  // the offset past the end must be refused without the subtraction in PutWord wrapping.
  EXPECT_TRUE(PutWord(file.size() - 2, 1, &file));
  EXPECT_FALSE(PutWord(file.size() - 1, 1, &file));
  EXPECT_FALSE(PutWord(file.size() + 5, 1, &file));
}

TEST(MapFileWriterTest, WriteNewFileNeverReplaces) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("map_writer_test." + std::to_string(::getpid()));
  // A directory left by an earlier run with the same process number is removed first, as
  // create_directory returns false for one that exists.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  const std::string path = (dir / "MAP1.EGA").string();
  const std::vector<uint8_t> first = {1, 2, 3};
  const std::vector<uint8_t> second = {9, 9};
  std::string error;
  EXPECT_TRUE(WriteNewFile(path, first, &error)) << error;
  EXPECT_FALSE(WriteNewFile(path, second, &error));
  // The parent directory does not exist, so this failure is a different one from the existing file
  // above.
  EXPECT_FALSE(WriteNewFile((dir / "no-such-dir" / "x").string(), second, &error));
  // The file is read back after the refused second write to show that it still holds the first
  // three bytes.
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> kept{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(kept, first);
  // An empty file is written too (the sanitizer build catches a null buffer reaching a write).
  EXPECT_TRUE(WriteNewFile((dir / "EMPTY").string(), std::span<const uint8_t>(), &error)) << error;
  EXPECT_EQ(std::filesystem::file_size(dir / "EMPTY"), 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mapfile
