// Surface classes and their colour indices (see surface_colours.h for the table).
#include "tools/maptool/surface_colours.h"

namespace maptool {
namespace {

struct SurfaceInfo {
  std::string_view name;
  Rgb reference;  // a typical colour of the class in the Earth picture (natural classes only)
  uint8_t plain_index;
  uint8_t e_index;
};

constexpr std::array<SurfaceInfo, kSurfaceCount> kSurfaces = {{
    {"deep water", {2, 5, 50}, 1, 1},
    {"shallow water", {30, 80, 130}, 1, 9},
    {"forest", {35, 55, 5}, 2, 2},
    {"grassland", {95, 105, 50}, 3, 3},
    {"dry land", {160, 110, 70}, 5, 7},
    {"desert", {235, 205, 150}, 5, 6},
    {"ice", {240, 245, 250}, 7, 15},
    {"grid", {}, 0, 12},
    {"space", {}, 4, 0},
}};
constexpr int kNaturalSurfaces = 7;
constexpr double kIceMinBlue = 180;
constexpr double kIceMaxRedOverBlue = 30;

const SurfaceInfo& Info(Surface surface) { return kSurfaces[static_cast<size_t>(surface)]; }

}  // namespace

std::string_view SurfaceName(Surface surface) { return Info(surface).name; }

Surface ClassifyColour(const Rgb& colour) {
  // Ice is told from bright sand by its colourlessness, which a distance alone weighs too little.
  if (colour.b >= kIceMinBlue && colour.r - colour.b <= kIceMaxRedOverBlue) return Surface::kIce;
  int best = 0;
  double best_distance = 0;
  for (int i = 0; i < kNaturalSurfaces; ++i) {
    if (static_cast<Surface>(i) == Surface::kIce) continue;
    const Rgb& ref = kSurfaces[static_cast<size_t>(i)].reference;
    const double dr = colour.r - ref.r;
    const double dg = colour.g - ref.g;
    const double db = colour.b - ref.b;
    const double distance = dr * dr + dg * dg + db * db;
    if (i == 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return static_cast<Surface>(best);
}

uint8_t ColourIndex(Surface surface, PaletteKind palette) {
  const SurfaceInfo& info = Info(surface);
  return palette == PaletteKind::kE ? info.e_index : info.plain_index;
}

Rgb8 RegisterColour(uint8_t value) {
  auto level = [value](int high_bit, int low_bit) {
    return static_cast<uint8_t>(0xAA * ((value >> high_bit) & 1) + 0x55 * ((value >> low_bit) & 1));
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

}  // namespace maptool
