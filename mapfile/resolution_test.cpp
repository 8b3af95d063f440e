// Tests of the resolution mappings: every resolution through every function, and what is unknown.
#include "mapfile/resolution.h"

#include <gtest/gtest.h>

#include <string_view>

namespace mapfile {
namespace {

// Holds the mappings against literal numbers and names, so a changed constant or a mapping out of
// step with its inverse shows up. The first test takes the four enumerators forward through each
// property and back again. The other two probe the edges: near misses that must give kUnknown or
// nullopt, and names in other letter case that must still match.
TEST(ResolutionTest, EachResolutionThroughEveryMapping) {
  struct Case {
    Resolution resolution;
    uint8_t code;
    uint16_t plane_size;
    uint8_t display_mode;
    int width, height;
    std::string_view padded, name;
  };
  const Case cases[] = {
      {Resolution::kEga, 1, 28000, 0, 640, 350, "EGA ", "EGA"},
      {Resolution::kVga, 2, 38400, 1, 640, 480, "VGA ", "VGA"},
      {Resolution::kSvga, 3, 60000, 2, 800, 600, "SVGA", "SVGA"},
      {Resolution::kUnknown, 0, 0, 0, 0, 0, "Unk ", "Unk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClassCode(c.resolution), c.code);
    EXPECT_EQ(ResolutionOfClass(c.code), c.resolution);
    EXPECT_EQ(PlaneSize(c.resolution), c.plane_size);
    EXPECT_EQ(ResolutionOfHeaderWord(c.plane_size), c.resolution);
    EXPECT_EQ(DisplayModeOf(c.resolution), c.display_mode);
    EXPECT_EQ(Dimensions(c.resolution).width, c.width);
    EXPECT_EQ(Dimensions(c.resolution).height, c.height);
    EXPECT_EQ(PaddedResolutionName(c.resolution), c.padded);
    EXPECT_EQ(ResolutionName(c.resolution), c.name);
    // The way back differs for kUnknown: code 0 and word 0 return it as a value, but sizes and
    // names are searched only among kMapResolutions, so 0 x 0 and "Unk" give nullopt.
    if (c.resolution == Resolution::kUnknown) {
      EXPECT_EQ(ResolutionOfDimensions(c.width, c.height), std::nullopt);
      EXPECT_EQ(ResolutionFromName(c.name), std::nullopt);
    } else {
      EXPECT_EQ(ResolutionOfDimensions(c.width, c.height), c.resolution);
      EXPECT_EQ(ResolutionFromName(c.name), c.resolution);
    }
  }
}

TEST(ResolutionTest, OnlyThePlaneSizesAndCodesOneToThreeAreKnown) {
  for (const uint16_t word : {0, 1, 27999, 28001, 38401, 59999, 65535}) {
    EXPECT_EQ(ResolutionOfHeaderWord(word), Resolution::kUnknown) << "word " << word;
  }
  for (const uint8_t code : {4, 254, 255}) {  // 255: the handled mark
    EXPECT_EQ(ResolutionOfClass(code), Resolution::kUnknown) << "code " << int{code};
  }
  // The EGA size with its sides swapped; the next pairs a VGA width with the SVGA height. Both
  // sides must match within one entry.
  EXPECT_EQ(ResolutionOfDimensions(350, 640), std::nullopt);
  EXPECT_EQ(ResolutionOfDimensions(640, 600), std::nullopt);
}

TEST(ResolutionTest, NamesInAnyLetterCaseAndNothingElse) {
  EXPECT_EQ(ResolutionFromName("svga"), Resolution::kSvga);
  EXPECT_EQ(ResolutionFromName("vGa"), Resolution::kVga);
  // "EGA " fails on length, since names are compared without padding; "XGA" has a fitting length
  // and fails on its first letter.
  for (const std::string_view text : {"", "EG", "EGA ", " VGA", "SVGA2", "XGA", "unk"}) {
    EXPECT_EQ(ResolutionFromName(text), std::nullopt) << "\"" << text << "\"";
  }
}

}  // namespace
}  // namespace mapfile
