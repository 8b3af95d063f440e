// Rendering a view of the Earth into a 16-colour map image: every pixel is mapped back to the Earth
// (map_view.h), the picture sampled at four points inside the pixel and their mean colour classified
// (surface_colours.h); optional graticule lines go over the result. Owns nothing beyond its result.
#ifndef TOOLS_MAPTOOL_RENDER_H_
#define TOOLS_MAPTOOL_RENDER_H_

#include <vector>

#include "mapfile/map_writer.h"
#include "tools/maptool/earth_picture.h"
#include "tools/maptool/map_view.h"
#include "tools/maptool/surface_colours.h"

namespace maptool {

struct RenderSettings {
  mapfile::Resolution resolution = mapfile::Resolution::kVga;
  PaletteKind palette = PaletteKind::kPlain;
  // Graticule spacing in degrees; 0 draws none. Meridians stop at 80 degrees north and south.
  double grid_step = 0;
};

// The surface class of every pixel, rows top to bottom.
struct SurfaceImage {
  int width = 0;
  int height = 0;
  std::vector<Surface> surfaces;
  Surface at(int x, int y) const { return surfaces[static_cast<size_t>(y) * width + x]; }
};

// Classifies every pixel of the view at the resolution (grid lines included).
SurfaceImage RenderSurfaces(const EarthPicture& picture, const MapView& view, const RenderSettings& settings);

// The map image: RenderSurfaces turned into colour indices of the settings' palette.
mapfile::PixelImage RenderMap(const EarthPicture& picture, const MapView& view,
                              const RenderSettings& settings);

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_RENDER_H_
