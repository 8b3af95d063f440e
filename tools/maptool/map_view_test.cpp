// Key-parameter texts and the projection maths: known points of each projection, the inverse and
// forward mappings agreeing everywhere on the Earth, and the 4:3 shape of the azimuthal views.
#include "tools/maptool/map_view.h"
#include "mapfile/map_trailer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace maptool {
namespace {

// Checks the parser by exact texts and messages, and the projections by worked points and round
// trips. View is the shared way in for the projection tests: it parses a list that must be valid
// and reports the parser's message if it is not, so a bad list shows up as a parse failure before
// any mapping result. Positions on the Earth are compared through Distance where longitudes may
// legitimately differ, and screen positions are compared directly by u and v.
MapView View(Projection projection, std::string_view params) {
  MapView view;
  std::string error;
  EXPECT_TRUE(ParseMapView(projection, params, &view, &error)) << params << ": " << error;
  return view;
}

// Angular distance in degrees between two points.
double Distance(GeoPoint a, GeoPoint b) {
  constexpr double kDeg = 3.14159265358979323846 / 180.0;
  // Comparing by arc instead of by coordinates makes any two longitudes at a pole equal, and -180
  // equal to 180.
  const double c = std::sin(a.lat * kDeg) * std::sin(b.lat * kDeg) +
                   std::cos(a.lat * kDeg) * std::cos(b.lat * kDeg) * std::cos((a.lon - b.lon) * kDeg);
  // For equal points rounding can give a cosine just above 1, for which acos would return NaN.
  return std::acos(std::fmax(-1.0, std::fmin(1.0, c))) / kDeg;
}

TEST(ParseMapViewTest, AcceptsTheCataloguesNumberTextsAndKeepsThemAsGiven) {
  // The blanks go, but "-1e1" keeps its spelling although its value is -10: the text is stored as
  // given, not formatted again from the number.
  const MapView view = View(Projection::kOrtho, " 50.04, -1e1 ,95,0");
  EXPECT_EQ(view.texts, (std::array<std::string, 4>{"50.04", "-1e1", "95", "0"}));
  EXPECT_DOUBLE_EQ(view.values[1], -10.0);

  // EquiAz takes its radius from the defaults when it is left off.
  const MapView equiaz = View(Projection::kEquiAz, "40,-100");
  EXPECT_EQ(equiaz.texts, (std::array<std::string, 4>{"40", "-100", "180", ""}));
  EXPECT_EQ(View(Projection::kEquiAz, "40,-100,90").texts[2], "90");

  // The defaults pass through the same checks as a list typed by a user, so a default outside its
  // own range would fail here.
  for (Projection p : {Projection::kEquiRec, Projection::kPolar, Projection::kOrtho, Projection::kEquiAz}) {
    MapView defaults;
    std::string error;
    EXPECT_TRUE(ParseMapView(p, DefaultParameters(p), &defaults, &error))
        << mapfile::ProjectionName(static_cast<uint8_t>(p)) << ": " << error;
  }
}

TEST(ParseMapViewTest, RefusesWhatTheCatalogueCannotReadOrTheViewCannotMean) {
  struct Case {
    Projection projection;
    const char* params;
    const char* reason;
  };
  // The expected messages also fix the order of the checks. "360.0001" is both too long and above
  // 360, and the length is what must be reported. "1e999" is short enough but has no finite value,
  // and it must fail as a number, not as a range error.
  const std::vector<Case> cases = {
      {Projection::kEquiRec, "0,0,360", "EquiRec takes 4 parameters, not 3"},
      {Projection::kEquiRec, "0,0,360,180,1", "EquiRec takes 4 parameters, not 5"},
      {Projection::kEquiAz, "1", "EquiAz takes 2 or 3 parameters, not 1"},
      {Projection::kEquiRec, "0,0,360.0001,180", "width \"360.0001\" is longer than 7 characters"},
      {Projection::kEquiRec, "0,,360,180", "latitude \"\" is not a decimal number"},
      {Projection::kEquiRec, "0,1.,360,180", "latitude \"1.\" is not a decimal number"},
      {Projection::kEquiRec, "0,.5,360,180", "latitude \".5\" is not a decimal number"},
      {Projection::kEquiRec, "0,0x1,360,180", "latitude \"0x1\" is not a decimal number"},
      {Projection::kEquiRec, "0,nan,360,180", "latitude \"nan\" is not a decimal number"},
      {Projection::kEquiRec, "0,1 2,360,180", "latitude \"1 2\" is not a decimal number"},
      {Projection::kEquiRec, "181,0,360,180", "longitude \"181\" must be from -180 to 180"},
      {Projection::kEquiRec, "0,-90.5,360,180", "latitude \"-90.5\" must be from -90 to 90"},
      {Projection::kEquiRec, "0,0,0,180", "width \"0\" must be above 0 and at most 360"},
      {Projection::kEquiRec, "0,0,360,181", "height \"181\" must be above 0 and at most 180"},
      {Projection::kPolar, "0,90,120,-1", "height \"-1\" must be above 0 and at most 360"},
      {Projection::kOrtho, "0,0,0.5,0", "diameter \"0.5\" must be from 1 to 3000"},
      {Projection::kOrtho, "0,0,95,1e9", "rotation \"1e9\" must be from -360 to 360"},
      {Projection::kEquiAz, "0,0,200", "radius \"200\" must be above 0 and at most 180"},
      {Projection::kEquiRec, "0,0,1e999,180", "width \"1e999\" is not a decimal number"},
  };
  for (const Case& c : cases) {
    MapView view;
    // A marker that a failed parse must not overwrite. In "0,0,0,180" the first two items are good
    // and the third fails, so the case would catch a parser that wrote straight into *view.
    view.texts[0] = "untouched";
    std::string error;
    EXPECT_FALSE(ParseMapView(c.projection, c.params, &view, &error)) << c.params;
    EXPECT_EQ(error, c.reason) << c.params;
    EXPECT_EQ(view.texts[0], "untouched") << c.params;
  }
}

TEST(ProjectionTest, KnownPoints) {
  struct Case {
    const char* what;
    Projection projection;
    const char* params;
    ScreenPoint screen;
    GeoPoint geo;
  };
  // Each row is checked in both directions, so its screen and Earth points must determine each
  // other. The 0.375 is half the screen height expressed in widths: half of 3/4. A globe of 100
  // percent therefore touches the top edge at v = 0 but ends at u = 0.875. At 200 percent the top
  // edge lies half a globe radius from the centre, and asin(0.5) gives latitude 30.
  const std::vector<Case> cases = {
      {"world centre", Projection::kEquiRec, "0,0,360,180", {0.5, 0.5}, {0, 0}},
      {"world top left", Projection::kEquiRec, "0,0,360,180", {0, 0}, {90, -180}},
      {"world right quarter", Projection::kEquiRec, "0,0,360,180", {0.75, 0.25}, {45, 90}},
      {"window", Projection::kEquiRec, "-80,10,120,90", {1, 1}, {-35, -20}},
      {"north pole", Projection::kPolar, "0,90,120,90", {0.5, 0.5}, {90, 0}},
      {"down the central meridian", Projection::kPolar, "20,90,120,90", {0.5, 1}, {45, 20}},
      {"east of the north pole", Projection::kPolar, "0,90,120,90", {1, 0.5}, {30, 90}},
      {"off-centre north view", Projection::kPolar, "10,60,80,60", {0.5, 0.5}, {60, 10}},
      {"south pole", Projection::kPolar, "0,-90,120,90", {0.5, 0.5}, {-90, 0}},
      {"up the central meridian", Projection::kPolar, "0,-90,120,90", {0.5, 0}, {-45, 0}},
      {"east of the south pole", Projection::kPolar, "0,-90,120,90", {1, 0.5}, {-30, 90}},
      {"globe centre", Projection::kOrtho, "50,10,100,0", {0.5, 0.5}, {50, 10}},
      {"globe top", Projection::kOrtho, "0,0,100,0", {0.5, 0}, {90, 0}},
      {"globe right edge", Projection::kOrtho, "0,0,100,0", {0.5 + 0.375, 0.5}, {0, 90}},
      {"turned globe", Projection::kOrtho, "0,0,100,90", {0.5 + 0.375, 0.5}, {90, 0}},
      {"zoomed globe", Projection::kOrtho, "0,0,200,0", {0.5, 0}, {30, 0}},
      {"azimuthal centre", Projection::kEquiAz, "40,-100,180", {0.5, 0.5}, {40, -100}},
      {"azimuthal top", Projection::kEquiAz, "0,0,90", {0.5, 0}, {90, 0}},
      {"azimuthal east", Projection::kEquiAz, "0,0,90", {0.5 + 0.375, 0.5}, {0, 90}},
  };
  for (const Case& c : cases) {
    const MapView view = View(c.projection, c.params);
    const std::optional<GeoPoint> geo = ScreenToGeo(view, c.screen);
    // An assertion, because the next line dereferences the result.
    ASSERT_TRUE(geo) << c.what;
    // The limit is looser than the screen's 1e-9 because acos is coarse near 1: a cosine one
    // rounding step below 1 already reads as almost 1e-6 degrees.
    EXPECT_LT(Distance(*geo, c.geo), 1e-6) << c.what << ": " << geo->lat << ", " << geo->lon;
    const std::optional<ScreenPoint> screen = GeoToScreen(view, c.geo);
    ASSERT_TRUE(screen) << c.what;
    EXPECT_NEAR(screen->u, c.screen.u, 1e-9) << c.what;
    EXPECT_NEAR(screen->v, c.screen.v, 1e-9) << c.what;
  }
}

TEST(ProjectionTest, WhereNoEarthIsShown) {
  // The latitude would be 60 + 0.45 * 90 = 100.5.
  EXPECT_FALSE(ScreenToGeo(View(Projection::kEquiRec, "0,60,360,90"), {0.5, 0.05}));  // beyond the pole
  EXPECT_FALSE(ScreenToGeo(View(Projection::kOrtho, "0,0,95,0"), {0.01, 0.01}));      // a corner
  // The point lies at x = -230.4 and y = 172.8 degrees of arc, 288 from the centre and so well
  // past the antipode at 180.
  EXPECT_FALSE(ScreenToGeo(View(Projection::kEquiAz, "0,0,180"), {0.02, 0.02}));
  // The corner is at x = -180 and y = 150, about 234 degrees from the north pole, where the Earth
  // ends at 180.
  EXPECT_FALSE(ScreenToGeo(View(Projection::kPolar, "0,90,360,300"), {0, 0}));  // past the other pole
  EXPECT_FALSE(GeoToScreen(View(Projection::kOrtho, "0,0,95,0"), {0, 180}));    // the far side
  EXPECT_FALSE(GeoToScreen(View(Projection::kEquiAz, "0,0,180"), {0, 180}));    // the antipode
  // A point left of a window is off the screen.
  EXPECT_FALSE(GeoToPixel(View(Projection::kEquiRec, "0,0,90,60"), mapfile::Resolution::kVga, {0, -60}));
}

// Every point the screen shows maps back to that screen point, for views of every kind.
TEST(ProjectionTest, InverseAndForwardAgree) {
  // The second view of each pair covers a harder case: a window from longitude 125 across 180 to
  // -145, a south polar view centred away from its pole, a turned globe large enough to fill the
  // screen, and an azimuthal view centred on a pole.
  const std::vector<std::pair<Projection, const char*>> views = {
      {Projection::kEquiRec, "0,0,360,180"}, {Projection::kEquiRec, "170,-20,90,45"},
      {Projection::kPolar, "0,90,120,90"},   {Projection::kPolar, "-100,-60,200,150"},
      {Projection::kOrtho, "50.04,10,95,0"}, {Projection::kOrtho, "-35,140,300,-30"},
      {Projection::kEquiAz, "40,-100,180"},  {Projection::kEquiAz, "-90,0,60"},
  };
  for (const auto& [projection, params] : views) {
    const MapView view = View(projection, params);
    int shown = 0;
    // The uneven starts and steps keep the 27 by 25 samples off the exact centre and edges, where
    // longitude can be undefined or wrap to the opposite side.
    for (double u = 0.013; u < 1; u += 0.037) {
      for (double v = 0.011; v < 1; v += 0.041) {
        const std::optional<GeoPoint> geo = ScreenToGeo(view, {u, v});
        // Empty parts of the screen are skipped here; the count after the loops makes sure that
        // enough points were really compared.
        if (!geo) continue;
        ++shown;
        ASSERT_GE(geo->lat, -90.0) << params;
        ASSERT_LE(geo->lat, 90.0) << params;
        ASSERT_GE(geo->lon, -180.0) << params;
        // The upper end is strict, since WrapLongitude turns 180 into -180.
        ASSERT_LT(geo->lon, 180.0) << params;
        const std::optional<ScreenPoint> back = GeoToScreen(view, *geo);
        // Stops the test before back is dereferenced below.
        ASSERT_TRUE(back) << params << " at " << u << ", " << v;
        EXPECT_NEAR(back->u, u, 1e-7) << params << " at " << u << ", " << v;
        EXPECT_NEAR(back->v, v, 1e-7) << params << " at " << u << ", " << v;
      }
    }
    EXPECT_GT(shown, 100) << params;
  }
}

// On the 4:3 screen, a circle of the azimuthal views is round at every resolution: the points 20
// degrees north and east of the equator's centre lie equally far from it, in pixels scaled to 4:3.
TEST(ProjectionTest, AzimuthalViewsAreRoundOnTheScreen) {
  for (const auto& [projection, params] : std::vector<std::pair<Projection, const char*>>{
           {Projection::kOrtho, "0,0,95,0"}, {Projection::kEquiAz, "0,0,90"}}) {
    const MapView view = View(projection, params);
    const auto north = GeoToScreen(view, {20, 0});
    const auto east = GeoToScreen(view, {0, 20});
    ASSERT_TRUE(north && east);
    // With EquiAz at radius 90 the screen is 180 degrees high and 240 wide. Twenty degrees north
    // is 20/180 of the height, times 3, and twenty degrees east is 20/240 of the width, times 4:
    // both come to 1/3.
    const double up = (0.5 - north->v) * 3.0;  // screen heights are 3 units, widths 4
    const double right = (east->u - 0.5) * 4.0;
    EXPECT_NEAR(up, right, 1e-9) << params;
  }
}

TEST(ProjectionTest, WrapLongitude) {
  // Both names of the date line must give the same value, so that equal meridians compare equal.
  EXPECT_DOUBLE_EQ(WrapLongitude(180), -180);
  EXPECT_DOUBLE_EQ(WrapLongitude(-180), -180);
  EXPECT_DOUBLE_EQ(WrapLongitude(190), -170);
  // More than one full turn below the range, which a single addition of 360 would not bring back.
  EXPECT_DOUBLE_EQ(WrapLongitude(-540.5), 179.5);
  EXPECT_DOUBLE_EQ(WrapLongitude(12.5), 12.5);
}

}  // namespace
}  // namespace maptool
