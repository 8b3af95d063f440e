// Inverse-mapped rendering with four samples a pixel, and graticule lines where a parallel or a
// meridian passes between two neighbouring pixel centres.
#include "tools/maptool/render.h"

#include <cmath>
#include <optional>

namespace maptool {
namespace {

// Turns a view of the earth into a picture by asking, for points inside each pixel, which place on
// the globe they show. RenderSurfaces averages the colours found there into one surface per pixel,
// then lays the grid over the result in a second pass, which needs the centres of neighbouring
// pixels. RenderMap translates the surfaces into colour numbers of the chosen palette. Points that
// show no place on the globe count as space.
constexpr double kMeridianLimit = 80.0;
constexpr double kSubsamples[2] = {0.25, 0.75};

// Whether a graticule line passes between two pixel centres.
bool LineBetween(const std::optional<GeoPoint>& a, const std::optional<GeoPoint>& b, double step) {
  if (!a || !b) return false;
  // Compares the bands the two latitudes lie in: with a step of 10, 9.8 and 10.1 give 0 and 1, so
  // a line passes. floor also separates -0.1 from 0.1, where truncation would lose the equator.
  if (std::floor(a->lat / step) != std::floor(b->lat / step)) return true;
  // Towards the poles the meridians crowd together and would fill the picture, so above 80 degrees
  // only parallels are drawn.
  if (std::fabs(a->lat) > kMeridianLimit || std::fabs(b->lat) > kMeridianLimit) return false;
  return std::floor(a->lon / step) != std::floor(b->lon / step);
}

}  // namespace

SurfaceImage RenderSurfaces(const EarthPicture& picture, const MapView& view,
                            const RenderSettings& settings) {
  const mapfile::ImageSize size = mapfile::Dimensions(settings.resolution);
  SurfaceImage image;
  image.width = size.width;
  image.height = size.height;
  image.surfaces.assign(static_cast<size_t>(size.width) * size.height, Surface::kSpace);
  const bool grid = settings.grid_step > 0;
  std::vector<std::optional<GeoPoint>> centres;
  if (grid) centres.resize(image.surfaces.size());

  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      Rgb sum;
      int hits = 0;
      for (double sy : kSubsamples) {
        for (double sx : kSubsamples) {
          const ScreenPoint point{(x + sx) / size.width, (y + sy) / size.height};
          const std::optional<GeoPoint> geo = ScreenToGeo(view, point);
          if (!geo) continue;
          const Rgb colour = picture.Sample(*geo);
          sum.r += colour.r;
          sum.g += colour.g;
          sum.b += colour.b;
          ++hits;
        }
      }
      const size_t at = static_cast<size_t>(y) * size.width + x;
      // A pixel on the globe's edge needs two of its four samples on the globe, else it stays
      // space. Dividing by hits, not by 4, keeps edge pixels from darkening.
      if (hits >= 2) image.surfaces[at] = ClassifyColour({sum.r / hits, sum.g / hits, sum.b / hits});
      if (grid) {
        centres[at] = ScreenToGeo(view, {(x + 0.5) / size.width, (y + 0.5) / size.height});
      }
    }
  }

  if (grid) {
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const size_t at = static_cast<size_t>(y) * size.width + x;
        // The bound keeps at + 1 from reaching the next row's first pixel. Looking only right and
        // down marks one side of each crossing, which keeps lines thin.
        const bool right =
            x + 1 < size.width && LineBetween(centres[at], centres[at + 1], settings.grid_step);
        const bool below =
            y + 1 < size.height && LineBetween(centres[at], centres[at + size.width], settings.grid_step);
        // Space is left alone, so the grid never draws outside the globe.
        if ((right || below) && image.surfaces[at] != Surface::kSpace) image.surfaces[at] = Surface::kGrid;
      }
    }
  }
  return image;
}

mapfile::PixelImage RenderMap(const EarthPicture& picture, const MapView& view,
                              const RenderSettings& settings) {
  const SurfaceImage surfaces = RenderSurfaces(picture, view, settings);
  mapfile::PixelImage image;
  image.width = surfaces.width;
  image.height = surfaces.height;
  image.pixels.reserve(surfaces.surfaces.size());
  for (Surface surface : surfaces.surfaces) image.pixels.push_back(ColourIndex(surface, settings.palette));
  return image;
}

}  // namespace maptool
