// The colours of a map: what a pixel of the Earth picture shows (its surface class: ice, or the
// nearest of six reference colours) and the colour index each class gets under each of the two
// palettes the viewer shows maps with. Pure tables and functions, no state.
//
// Colour indices (plain palette: maps without option E; E palette: maps with it):
//   class          plain index (colour)        E index (colour)
//   deep water     1  blue 0000FF              1  blue 0000AA
//   shallow water  1  blue 0000FF              9  light blue 5555FF
//   forest         2  green 00AA00             2  dark green 005500
//   grassland      3  light green 00FF00       3  green 00AA00
//   dry land       5  yellow FFFF55            7  brown AA5500
//   desert         5  yellow FFFF55            6  yellow FFFF55
//   ice            7  white FFFFFF             15 white FFFFFF
//   grid lines     0  light red FF5555         12 light red FF5555
//   no Earth       4  black 000000             0  black 000000
#ifndef TOOLS_MAPTOOL_SURFACE_COLOURS_H_
#define TOOLS_MAPTOOL_SURFACE_COLOURS_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "tools/maptool/earth_picture.h"

namespace maptool {

enum class Surface : int {
  kDeepWater,
  kShallowWater,
  kForest,
  kGrassland,
  kDryLand,
  kDesert,
  kIce,
  kGrid,   // graticule lines drawn over the map
  kSpace,  // where the view shows no Earth
};
inline constexpr int kSurfaceCount = 9;

// The palette a map is shown with: kPlain without option E, kE with it.
enum class PaletteKind : int { kPlain, kE };

// "deep water", "shallow water", ...
std::string_view SurfaceName(Surface surface);

// The natural class of a colour of the Earth picture: ice when it is bright and nearly colourless
// (blue at least 180, red at most 30 above blue), else the class of deep water to desert whose
// reference colour lies nearest.
Surface ClassifyColour(const Rgb& colour);

// The colour index 0-15 of the class under the palette (table above).
uint8_t ColourIndex(Surface surface, PaletteKind palette);

// The 24-bit colour of a 6-bit palette register value: red = AAh x bit 2 + 55h x bit 5, green =
// AAh x bit 1 + 55h x bit 4, blue = AAh x bit 0 + 55h x bit 3.
struct Rgb8 {
  uint8_t r, g, b;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};
Rgb8 RegisterColour(uint8_t value);

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_SURFACE_COLOURS_H_
