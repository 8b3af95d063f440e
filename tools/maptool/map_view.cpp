// Projection maths and key-parameter texts of a map view (see map_view.h for the meanings).
#include "tools/maptool/map_view.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "mapfile/map_trailer.h"
#include "mapfile/number_parse.h"

namespace maptool {
namespace {

// Radians in one degree: multiply to get radians, divide to get degrees.
constexpr double kDegree = std::numbers::pi / 180.0;

// Changes A to Z and leaves other bytes alone, whatever the locale.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Removes spaces but not tabs. The result points into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Yields at least one item: an empty list gives one empty text, and "1,,2" gives three with an
// empty middle. Empty items are kept so that ParseMapView can refuse them by name. The views point
// into the list's text.
std::vector<std::string_view> SplitCommas(std::string_view list) {
  std::vector<std::string_view> items;
  while (true) {
    const size_t comma = list.find(',');
    items.push_back(Trim(list.substr(0, comma)));
    if (comma == std::string_view::npos) return items;
    list.remove_prefix(comma + 1);
  }
}

// One parameter's name and the closed or half-open range it must lie in.
struct Limit {
  const char* name;
  double low;
  double high;
  bool low_open;  // the value must lie above low, not at it
};

// Both ends belong to the range, so -180 and 180 are each accepted as typed.
constexpr Limit kLongitude{"longitude", -180, 180, false};
constexpr Limit kLatitude{"latitude", -90, 90, false};

// The parameters of each projection in list order, and how many of them may be left off at the end.
struct ParameterSet {
  // Entries from count onwards are fillers and are not read; EquiAz has one.
  std::array<Limit, 4> limits;
  int count;
  int optional;
};

// The order here fixes what each index of MapView::values means in the functions below. EquiRec
// and Polar begin with the longitude, Ortho and EquiAz with the latitude.
ParameterSet ParametersOf(Projection projection) {
  switch (projection) {
    case Projection::kEquiRec:
      // Width and height exclude 0 because GeoToScreen divides by them.
      return {{kLongitude, kLatitude, Limit{"width", 0, 360, true}, Limit{"height", 0, 180, true}}, 4, 0};
    case Projection::kPolar:
      return {{Limit{"central meridian", -180, 180, false}, kLatitude, Limit{"width", 0, 360, true},
               Limit{"height", 0, 360, true}},
              4,
              0};
    case Projection::kOrtho:
      return {{kLatitude, kLongitude, Limit{"diameter", 1, 3000, false}, Limit{"rotation", -360, 360, false}},
              4,
              0};
    case Projection::kEquiAz:
      return {{kLatitude, kLongitude, Limit{"radius", 0, 180, true}, Limit{}}, 3, 1};
  }
  return {};
}

// The Polar view's plane has its pole at (0, 0), y upwards, in degrees of arc; the centre of the
// view lies on the central meridian at (0, PolarCentreY): below a north pole, above a south pole.
double PolarCentreY(double centre_lat) { return centre_lat >= 0 ? -(90.0 - centre_lat) : 90.0 + centre_lat; }

// Half the screen's height and width in the projection plane of an azimuthal view (Ortho: globe
// radius 1; EquiAz: radians of arc).
struct HalfExtent {
  double width;
  double height;
};
HalfExtent AzimuthalExtent(const MapView& view) {
  // The Ortho diameter is a percentage of the screen's height: at 200 the half height is 0.5 globe
  // radii, so the disc is twice as tall as the screen. An EquiAz radius of 180 gives a half height
  // of pi, which reaches the antipode.
  const double height =
      view.projection == Projection::kOrtho ? 100.0 / view.values[2] : view.values[2] * kDegree;
  return {height * kScreenAspect, height};
}

// The inverse of the azimuthal projections about (lat0, lon0): (x, y) a point of the plane, rho its
// distance from the centre, c the angle of arc from the centre.
GeoPoint AzimuthalInverse(double lat0, double lon0, double x, double y, double rho, double c) {
  // At the centre the formula below would divide 0 by 0.
  if (rho == 0) return {lat0, WrapLongitude(lon0)};
  const double phi0 = lat0 * kDegree;
  const double sin_c = std::sin(c);
  const double cos_c = std::cos(c);
  double s = cos_c * std::sin(phi0) + y * sin_c * std::cos(phi0) / rho;
  // Rounding can push the sine slightly past 1 or -1, where asin would return NaN.
  s = std::fmax(-1.0, std::fmin(1.0, s));
  const double lat = std::asin(s) / kDegree;
  // atan2 finds the right quadrant and needs no division by the cosine of the latitude, so a view
  // centred on a pole works too.
  const double lon =
      lon0 + std::atan2(x * sin_c, rho * std::cos(phi0) * cos_c - y * std::sin(phi0) * sin_c) / kDegree;
  return {lat, WrapLongitude(lon)};
}

}  // namespace

std::optional<Projection> ProjectionFromName(std::string_view name) {
  const std::string lower = LowerAscii(name);
  if (lower == "equirec") return Projection::kEquiRec;
  if (lower == "polar") return Projection::kPolar;
  if (lower == "ortho") return Projection::kOrtho;
  if (lower == "equiaz") return Projection::kEquiAz;
  return std::nullopt;
}

// Relies on the enum values being the projection codes that mapfile uses.
std::string_view ProjectionKeyword(Projection projection) {
  return mapfile::ProjectionKeyword(static_cast<uint8_t>(projection));
}

// Kept as texts because ParseMapView takes a missing item from here by its index and checks it
// like a typed one.
std::string_view DefaultParameters(Projection projection) {
  switch (projection) {
    case Projection::kEquiRec:
      return "0,0,360,180";
    case Projection::kPolar:
      return "0,90,120,90";
    case Projection::kOrtho:
      return "30,0,95,0";
    case Projection::kEquiAz:
      return "90,0,180";
  }
  return "";
}

// Works on a local result and stores it at the end, so *view is unchanged when the list is
// refused.
bool ParseMapView(Projection projection, std::string_view list, MapView* view, std::string* error) {
  const ParameterSet set = ParametersOf(projection);
  const std::vector<std::string_view> items = SplitCommas(list);
  const int given = static_cast<int>(items.size());
  // For EquiAz count is 3 and optional is 1, so two or three items pass; "40,-100" then takes its
  // radius, 180, from the defaults.
  if (given > set.count || given < set.count - set.optional) {
    *error = std::string(mapfile::ProjectionName(static_cast<uint8_t>(projection))) + " takes " +
             (set.optional > 0 ? std::to_string(set.count - set.optional) + " or " : std::string()) +
             std::to_string(set.count) + " parameters, not " + std::to_string(given);
    return false;
  }
  MapView result;
  result.projection = projection;
  for (int i = 0; i < set.count; ++i) {
    const Limit& limit = set.limits[static_cast<size_t>(i)];
    // Views either the caller's list or a string literal, so it stays valid after the temporary
    // vector of defaults is gone.
    std::string_view text;
    if (i < given) {
      text = items[static_cast<size_t>(i)];
    } else {
      // Only EquiAz has an optional parameter: the radius, taken from the defaults.
      text = SplitCommas(DefaultParameters(projection))[static_cast<size_t>(i)];
    }
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    // A trailer field has room for 7 characters, and the text is kept exactly as typed, so
    // "-100.25" just fits.
    if (text.size() > mapfile::kMaxFieldText) {
      *error = std::string(limit.name) + " " + quoted + " is longer than 7 characters";
      return false;
    }
    const std::optional<double> value = mapfile::ParseReal(text);
    if (!value || text.empty()) {
      *error = std::string(limit.name) + " " + quoted + " is not a decimal number";
      return false;
    }
    // An open lower end refuses the bound itself: a width of 0 fails, while a longitude of -180
    // passes.
    const bool too_low = limit.low_open ? *value <= limit.low : *value < limit.low;
    if (too_low || *value > limit.high) {
      char range[64];
      std::snprintf(range, sizeof range, limit.low_open ? "above %g and at most %g" : "from %g to %g",
                    limit.low, limit.high);
      *error = std::string(limit.name) + " " + quoted + " must be " + range;
      return false;
    }
    result.texts[static_cast<size_t>(i)] = std::string(text);
    result.values[static_cast<size_t>(i)] = *value;
  }
  *view = std::move(result);
  return true;
}

// Brings any longitude to the range from -180 up to, but not including, 180: 190 becomes -170,
// -190 becomes 170 and 180 becomes -180.
double WrapLongitude(double lon) {
  double wrapped = std::fmod(lon + 180.0, 360.0);
  // fmod keeps the sign of its first argument, so values below -180 come out negative and need one
  // more turn.
  if (wrapped < 0) wrapped += 360.0;
  return wrapped - 180.0;
}

// u runs to the right and v downwards, both 0 to 1 with the centre at 0.5, hence 0.5 - v wherever
// north or up is positive. Returns nothing where the screen shows no place on the globe.
std::optional<GeoPoint> ScreenToGeo(const MapView& view, ScreenPoint point) {
  const auto& p = view.values;
  switch (view.projection) {
    case Projection::kEquiRec: {
      const double lat = p[1] + (0.5 - point.v) * p[3];
      // A view may reach past a pole: with centre latitude 30 and height 180 the top edge would be
      // at 120.
      if (lat < -90.0 || lat > 90.0) return std::nullopt;
      return GeoPoint{lat, WrapLongitude(p[0] + (point.u - 0.5) * p[2])};
    }
    case Projection::kPolar: {
      const double x = (point.u - 0.5) * p[2];
      const double y = PolarCentreY(p[1]) + (0.5 - point.v) * p[3];
      const double rho = std::hypot(x, y);
      // rho is the arc from the pole in degrees, so beyond 180 the point would lie past the
      // opposite pole.
      if (rho > 180.0) return std::nullopt;
      // The central meridian runs down from a north pole and up from a south pole, hence the sign
      // of y. In the default view the middle of the right edge has x 60 and y 0, which gives
      // latitude 30, 90 degrees east of the meridian.
      if (p[1] >= 0) return GeoPoint{90.0 - rho, WrapLongitude(p[0] + std::atan2(x, -y) / kDegree)};
      return GeoPoint{rho - 90.0, WrapLongitude(p[0] + std::atan2(x, y) / kDegree)};
    }
    case Projection::kOrtho:
    case Projection::kEquiAz: {
      const HalfExtent half = AzimuthalExtent(view);
      double x = (point.u - 0.5) * 2.0 * half.width;
      double y = (0.5 - point.v) * 2.0 * half.height;
      if (view.projection == Projection::kOrtho && p[3] != 0) {
        // The screen shows the globe turned clockwise; turn the point back counter-clockwise.
        const double r = p[3] * kDegree;
        // The new x waits in xr because the next line still needs the old one.
        const double xr = x * std::cos(r) - y * std::sin(r);
        y = x * std::sin(r) + y * std::cos(r);
        x = xr;
      }
      const double rho = std::hypot(x, y);
      if (view.projection == Projection::kOrtho) {
        // Outside the globe's disc; asin would have no value there either.
        if (rho > 1.0) return std::nullopt;
        return AzimuthalInverse(p[0], p[1], x, y, rho, std::asin(rho));
      }
      if (rho > std::numbers::pi) return std::nullopt;
      // In this projection the distance from the centre is itself the angle of arc, so rho serves
      // as both.
      return AzimuthalInverse(p[0], p[1], x, y, rho, rho);
    }
  }
  return std::nullopt;
}

// The inverse of ScreenToGeo. The point may fall outside 0 to 1 when the place is off the screen;
// GeoToPixel does that check.
std::optional<ScreenPoint> GeoToScreen(const MapView& view, GeoPoint point) {
  const auto& p = view.values;
  switch (view.projection) {
    case Projection::kEquiRec:
      // Wrapping the difference keeps neighbours together across the date line: with the centre at
      // 170, a place at -170 lies 20 degrees to the east, not 340 to the west.
      return ScreenPoint{0.5 + WrapLongitude(point.lon - p[0]) / p[2], 0.5 - (point.lat - p[1]) / p[3]};
    case Projection::kPolar: {
      const double dlon = (point.lon - p[0]) * kDegree;
      double x, y;
      if (p[1] >= 0) {
        const double rho = 90.0 - point.lat;
        x = rho * std::sin(dlon);
        y = -rho * std::cos(dlon);
      } else {
        const double rho = 90.0 + point.lat;
        x = rho * std::sin(dlon);
        y = rho * std::cos(dlon);
      }
      return ScreenPoint{0.5 + x / p[2], 0.5 - (y - PolarCentreY(p[1])) / p[3]};
    }
    case Projection::kOrtho:
    case Projection::kEquiAz: {
      const double phi0 = p[0] * kDegree;
      const double phi = point.lat * kDegree;
      const double dlon = (point.lon - p[1]) * kDegree;
      // The cosine of the arc between the centre and the place.
      const double cos_c = std::sin(phi0) * std::sin(phi) + std::cos(phi0) * std::cos(phi) * std::cos(dlon);
      double x = std::cos(phi) * std::sin(dlon);
      double y = std::cos(phi0) * std::sin(phi) - std::sin(phi0) * std::cos(phi) * std::cos(dlon);
      if (view.projection == Projection::kOrtho) {
        // More than 90 degrees from the centre, on the side of the globe turned away.
        if (cos_c < 0) return std::nullopt;
        if (p[3] != 0) {
          const double r = p[3] * kDegree;
          // Turns the opposite way to ScreenToGeo; the two signs must be changed together or the
          // functions stop being inverses.
          const double xr = x * std::cos(r) + y * std::sin(r);
          y = -x * std::sin(r) + y * std::cos(r);
          x = xr;
        }
      } else {
        const double c = std::acos(std::fmax(-1.0, std::fmin(1.0, cos_c)));
        const double sin_c = std::sin(c);
        // The sine vanishes at the centre and at the antipode alike, and the division below would
        // fail at both; c tells them apart, near 0 or near pi.
        if (sin_c < 1e-12) {
          if (c > 1.0) return std::nullopt;  // the antipode has no single place
          x = y = 0;
        } else {
          // (x, y) has length sin c so far; scaling by c / sin c makes the length the arc itself,
          // as the inverse expects.
          x *= c / sin_c;
          y *= c / sin_c;
        }
      }
      const HalfExtent half = AzimuthalExtent(view);
      return ScreenPoint{0.5 + x / (2.0 * half.width), 0.5 - y / (2.0 * half.height)};
    }
  }
  return std::nullopt;
}

std::optional<PixelPoint> GeoToPixel(const MapView& view, mapfile::Resolution resolution, GeoPoint point) {
  const std::optional<ScreenPoint> screen = GeoToScreen(view, point);
  // Written as a negated "inside" test so that NaN is refused too. The upper bounds are strict
  // because u = 1 would give a column equal to the width, one past the last.
  if (!screen || !(screen->u >= 0 && screen->u < 1 && screen->v >= 0 && screen->v < 1)) return std::nullopt;
  const mapfile::ImageSize size = mapfile::Dimensions(resolution);
  // The values are not negative here, so the cast rounds down: u = 0.5 on a 640-wide image is
  // column 320.
  return PixelPoint{static_cast<int>(screen->u * size.width), static_cast<int>(screen->v * size.height)};
}

}  // namespace maptool
