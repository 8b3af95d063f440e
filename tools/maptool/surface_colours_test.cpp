// Surface classes of real picture colours, and the colours their indices show under the viewer's
// two palettes (the palettes are the display unit's own tables).
#include "tools/maptool/surface_colours.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/display_unit.h"

namespace maptool {
namespace {

// Follows a colour of the Earth picture to the colour on the screen in two halves: ClassifyColour
// turns it into a surface class, then ColourIndex, a palette of the display unit and
// RegisterColour turn the class into 24-bit colour. The second half reads the real palettes, so a
// change to them or to the class indices that alters a shown colour fails here.
TEST(SurfaceColoursTest, ClassifiesColoursOfTheEarthPicture) {
  struct Case {
    const char* where;
    Rgb colour;
    Surface surface;
  };
  // Colours read from the Earth picture (earth.jpg) at these places.
  const std::vector<Case> cases = {
      {"Pacific", {0, 2, 53}, Surface::kDeepWater},
      {"Atlantic", {0, 0, 50}, Surface::kDeepWater},
      {"off Hawaii", {8, 0, 19}, Surface::kDeepWater},
      {"Bahamas banks", {17, 67, 76}, Surface::kShallowWater},
      {"Amazon mouth", {14, 77, 130}, Surface::kShallowWater},
      {"Amazon", {34, 57, 1}, Surface::kForest},
      {"Siberia", {33, 54, 0}, Surface::kForest},
      {"Great Plains", {105, 108, 55}, Surface::kGrassland},
      {"Sahel", {94, 100, 40}, Surface::kGrassland},
      {"Australia", {160, 104, 71}, Surface::kDryLand},
      {"Sahara", {252, 217, 151}, Surface::kDesert},
      {"bright Sahara sand", {255, 255, 205}, Surface::kDesert},
      {"Arabia", {253, 203, 150}, Surface::kDesert},
      {"Greenland", {255, 255, 255}, Surface::kIce},
      {"Antarctica", {227, 235, 238}, Surface::kIce},
  };
  // Names are compared so that a failure prints the class in words. Bright Sahara sand has blue
  // 205, enough for ice, but its red is 50 above blue, over the limit of 30, so the nearest
  // reference decides: desert.
  for (const Case& c : cases)
    EXPECT_EQ(SurfaceName(ClassifyColour(c.colour)), SurfaceName(c.surface)) << c.where;
}

TEST(SurfaceColoursTest, EachClassShowsItsColourUnderBothPalettes) {
  struct Case {
    Surface surface;
    Rgb8 plain;
    Rgb8 e;
  };
  const std::vector<Case> cases = {
      {Surface::kDeepWater, {0x00, 0x00, 0xFF}, {0x00, 0x00, 0xAA}},
      {Surface::kShallowWater, {0x00, 0x00, 0xFF}, {0x55, 0x55, 0xFF}},
      {Surface::kForest, {0x00, 0xAA, 0x00}, {0x00, 0x55, 0x00}},
      {Surface::kGrassland, {0x00, 0xFF, 0x00}, {0x00, 0xAA, 0x00}},
      {Surface::kDryLand, {0xFF, 0xFF, 0x55}, {0xAA, 0x55, 0x00}},
      {Surface::kDesert, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0x55}},
      {Surface::kIce, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
      {Surface::kGrid, {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0x55}},
      {Surface::kSpace, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    const uint8_t plain = ColourIndex(c.surface, PaletteKind::kPlain);
    const uint8_t e = ColourIndex(c.surface, PaletteKind::kE);
    // Fatal, because both indices are used as palette subscripts below.
    ASSERT_LT(plain, 16);
    ASSERT_LT(e, 16);
    EXPECT_EQ(RegisterColour(display::kMapPalette[plain]), c.plain) << SurfaceName(c.surface);
    // Dry land has index 7 here; to show AA5500 that entry must be 14h, bit 2 giving red AAh and
    // bit 4 green 55h.
    EXPECT_EQ(RegisterColour(display::kMapPaletteE[e]), c.e) << SurfaceName(c.surface);
  }
}

}  // namespace
}  // namespace maptool
