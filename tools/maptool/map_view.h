// The view a map shows: its projection, the key parameters that define it (kept as the exact field
// texts that go into the trailer, and as numbers), and the projection maths both ways between a point
// of the screen and a point of the Earth. Pure functions, no state. The texts are checked with the
// catalogue's own number rules (mapfile/number_parse.h), so every map written reads back.
//
// Key parameters by projection (trailer fields in brackets; all angles in degrees):
//   EquiRec [1-4]:  centre longitude, centre latitude, width, height. The rectangle fills the screen.
//   Polar   [1-4]:  central meridian, centre latitude, width, height. Azimuthal equidistant about the
//                   pole of the centre's hemisphere (latitude >= 0: north); width and height are
//                   degrees of arc and the rectangle fills the screen, so 4:3 extents are undistorted.
//   Ortho   [5,6,7,10]: centre latitude, centre longitude, globe diameter in percent of the screen
//                   height, rotation (north turned clockwise from up by this much).
//   EquiAz  [5,6] (+7): centre latitude, centre longitude; field 7, which duplicates are not compared
//                   on, holds the radius: degrees of arc from the centre to the top and bottom edges.
// Ortho and EquiAz keep the screen's 4:3 shape, whatever the resolution's pixel shape.
#ifndef TOOLS_MAPTOOL_MAP_VIEW_H_
#define TOOLS_MAPTOOL_MAP_VIEW_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "mapfile/map_writer.h"

namespace maptool {

// The Projection codes of the map format (mapfile/map_trailer.h), whose keywords they have.
enum class Projection : int { kEquiRec = 0, kPolar = 1, kOrtho = 2, kEquiAz = 3 };

// The projection a name selects: equirec, polar, ortho, equiaz in any letter case; nullopt otherwise.
std::optional<Projection> ProjectionFromName(std::string_view name);
// The trailer's field 0 keyword: "" (EquiRec), "POLAR", "ORTHO", "EQAZ".
std::string_view ProjectionKeyword(Projection projection);

// The physical shape of every display: 4 wide to 3 high.
inline constexpr double kScreenAspect = 4.0 / 3.0;

struct MapView {
  Projection projection = Projection::kEquiRec;
  // The parameter texts as they go into the trailer (each at most 7 characters) and their values.
  // EquiAz uses entries 0 and 1 as its key parameters and entry 2 as the radius of field 7; its
  // entry 3 is empty and unused.
  std::array<std::string, 4> texts;
  std::array<double, 4> values{};
};

// The parameter texts used when none are given: EquiRec 0,0,360,180; Polar 0,90,120,90;
// Ortho 30,0,95,0; EquiAz 90,0,180.
std::string_view DefaultParameters(Projection projection);

// Parses a comma-separated parameter list for the projection (four values; EquiAz two, or three with
// the radius) into *view. Each item is trimmed of blanks and must be a decimal real of at most 7
// characters that the catalogue reads (sign, digits, an optional fraction, an optional exponent)
// and lie in its range: longitudes -180 to 180, latitudes -90 to 90, EquiRec width above 0 to 360
// and height above 0 to 180, Polar width and height above 0 to 360, Ortho diameter 1 to 3000 percent
// and rotation -360 to 360, EquiAz radius above 0 to 180. On success fills *view and returns true; on
// failure returns false with a one-line reason in *error and leaves *view unchanged.
bool ParseMapView(Projection projection, std::string_view list, MapView* view, std::string* error);

// A point of the Earth in degrees; longitude in -180 to 180.
struct GeoPoint {
  double lat = 0;
  double lon = 0;
};

// A point of the screen as fractions: u from the left edge (0) to the right edge (1), v from the top
// edge (0) to the bottom edge (1). Pixel (x, y) of a W x H map covers u in [x/W, (x+1)/W).
struct ScreenPoint {
  double u = 0;
  double v = 0;
};

// The point of the Earth that the screen point shows, or nullopt where the view shows no Earth
// (beyond a pole of an EquiRec view, outside the disc of the other projections).
std::optional<GeoPoint> ScreenToGeo(const MapView& view, ScreenPoint point);

// Where the point of the Earth appears on the screen, or nullopt where the view cannot show it (the
// far side of an Ortho globe, the antipode of an EquiAz centre). The result may lie off the screen
// (u or v outside 0 to 1).
std::optional<ScreenPoint> GeoToScreen(const MapView& view, GeoPoint point);

// The pixel of a map of the resolution that shows the point, or nullopt when it is not on the screen.
struct PixelPoint {
  int x = 0;
  int y = 0;
};
std::optional<PixelPoint> GeoToPixel(const MapView& view, mapfile::Resolution resolution, GeoPoint point);

// Longitude brought into -180 (included) to 180 (excluded).
double WrapLongitude(double lon);

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_MAP_VIEW_H_
