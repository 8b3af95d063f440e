// The renderer over the cartoon Earth: every region appears where the projection maths puts it, in
// every projection and resolution; space and graticule lines where they belong.
#include "tools/maptool/render.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mapfile/map_trailer.h"
#include "tools/maptool/test_support.h"

namespace maptool {
namespace {

using mapfile::Resolution;

MapView View(Projection projection, std::string_view params) {
  MapView view;
  std::string error;
  EXPECT_TRUE(ParseMapView(projection, params, &view, &error)) << error;
  return view;
}

TEST(RenderTest, RegionsAppearWhereTheViewPutsThem) {
  const EarthPicture earth = testing::CartoonEarth();
  // Region centres and open ocean, each far from any region border.
  const std::vector<GeoPoint> probes = {{25, 25},  {-15, -55}, {55, 90},  {-80, 30}, {-85, -150},
                                        {5, -150}, {33, -40},  {-40, 80}, {70, 0},   {60, -100}};
  struct Case {
    Projection projection;
    const char* params;
    Resolution resolution;
  };
  const std::vector<Case> cases = {
      {Projection::kEquiRec, "0,0,360,180", Resolution::kEga},
      {Projection::kEquiRec, "0,0,360,180", Resolution::kVga},
      {Projection::kEquiRec, "0,0,360,180", Resolution::kSvga},
      {Projection::kEquiRec, "-20,10,160,120", Resolution::kVga},
      {Projection::kPolar, "0,90,240,180", Resolution::kEga},
      {Projection::kPolar, "30,-90,200,150", Resolution::kSvga},
      {Projection::kOrtho, "20,0,95,0", Resolution::kVga},
      {Projection::kOrtho, "-20,-30,95,40", Resolution::kEga},
      {Projection::kEquiAz, "0,0,180", Resolution::kSvga},
  };
  for (const Case& c : cases) {
    const MapView view = View(c.projection, c.params);
    RenderSettings settings;
    settings.resolution = c.resolution;
    const SurfaceImage image = RenderSurfaces(earth, view, settings);
    const mapfile::ImageSize size = mapfile::Dimensions(c.resolution);
    ASSERT_EQ(image.width, size.width);
    ASSERT_EQ(image.height, size.height);
    int shown = 0;
    for (const GeoPoint& probe : probes) {
      const std::optional<PixelPoint> pixel = GeoToPixel(view, c.resolution, probe);
      if (!pixel) continue;
      ++shown;
      EXPECT_EQ(SurfaceName(image.at(pixel->x, pixel->y)), SurfaceName(testing::CartoonSurface(probe)))
          << mapfile::ProjectionName(static_cast<uint8_t>(c.projection)) << " " << c.params << " at "
          << probe.lat << ", " << probe.lon;
    }
    EXPECT_GE(shown, 4) << c.params;
  }
}

TEST(RenderTest, SpaceAndColourIndicesOfBothPalettes) {
  const EarthPicture earth = testing::CartoonEarth();
  const MapView view = View(Projection::kOrtho, "20,20,95,0");
  RenderSettings settings;
  const std::optional<PixelPoint> desert = GeoToPixel(view, settings.resolution, {25, 25});
  ASSERT_TRUE(desert);
  const mapfile::PixelImage plain = RenderMap(earth, view, settings);
  EXPECT_EQ(plain.at(0, 0), 4);  // the corner shows no Earth: black
  EXPECT_EQ(plain.at(desert->x, desert->y), 5);
  settings.palette = PaletteKind::kE;
  const mapfile::PixelImage e = RenderMap(earth, view, settings);
  EXPECT_EQ(e.at(0, 0), 0);
  EXPECT_EQ(e.at(desert->x, desert->y), 6);
}

TEST(RenderTest, GraticuleLines) {
  const EarthPicture earth = testing::CartoonEarth();
  RenderSettings settings;
  settings.grid_step = 30;
  // The surface at a point of a view, rendered once per view.
  std::map<std::string, SurfaceImage> rendered;
  auto surface_at = [&](const char* params, GeoPoint point) {
    const MapView view = View(params[0] == 'P' ? Projection::kPolar : Projection::kEquiRec, params + 1);
    auto [it, added] = rendered.try_emplace(params);
    if (added) it->second = RenderSurfaces(earth, view, settings);
    const std::optional<PixelPoint> pixel = GeoToPixel(view, settings.resolution, point);
    EXPECT_TRUE(pixel);
    return pixel ? it->second.at(pixel->x, pixel->y) : Surface::kSpace;
  };
  const char* world = "E0,0,360,180";
  // 640 x 480 pixels of 0.5625 x 0.375 degrees: the equator runs between rows 239 and 240, the
  // meridian 30 E between columns 372 and 373; the upper and left pixel of such a pair is drawn.
  EXPECT_EQ(surface_at(world, {0.1, -149}), Surface::kGrid);
  EXPECT_EQ(surface_at(world, {-0.1, -149}), Surface::kDeepWater);
  EXPECT_EQ(surface_at(world, {15, 29.5}), Surface::kGrid);
  EXPECT_EQ(surface_at(world, {15, 30.3}), Surface::kDesert);
  EXPECT_EQ(surface_at(world, {15, 15}), Surface::kDesert);
  // Meridians stop at 80 degrees; parallels go on.
  EXPECT_EQ(surface_at(world, {85, 29.5}), Surface::kDeepWater);
  // Polar: the meridian 0 runs down between columns 319 and 320.
  const char* polar = "P0,90,120,90";
  EXPECT_EQ(surface_at(polar, {70, -0.1}), Surface::kGrid);
  EXPECT_EQ(surface_at(polar, {70, 10}), Surface::kDeepWater);
  EXPECT_EQ(surface_at(polar, {85, -0.1}), Surface::kDeepWater);
}

}  // namespace
}  // namespace maptool
