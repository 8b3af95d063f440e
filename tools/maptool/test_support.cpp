// Test helpers: the cartoon Earth, a JPEG encoder into memory, file helpers and the temporary
// working directory.
#include "tools/maptool/test_support.h"

#include "platform/files.h"
#include "tools/maptool/command_line.h"
#include "tools/maptool/render.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace maptool::testing {
namespace {

// A box in degrees that holds its low edges but not its high ones: latitude -70 itself is outside
// the ice box, which ends there.
struct Region {
  double lat_low, lat_high, lon_low, lon_high;
  Surface surface;
};
// CartoonSurface takes the first box that holds a point, so order would matter if boxes
// overlapped; these four do not.
constexpr Region kRegions[] = {
    {10, 40, 0, 50, Surface::kDesert},
    {-30, 0, -70, -40, Surface::kForest},
    {45, 65, 60, 120, Surface::kGrassland},
    {-90, -70, -180, 180, Surface::kIce},
};

// The values repeat the reference colours in surface_colours.cpp, so ClassifyColour maps an
// unaltered pixel back to its class. Change both together. A surface without a case here gets the
// deep water colour.
Rgb8 ReferenceColour(Surface surface) {
  switch (surface) {
    case Surface::kDesert:
      return {235, 205, 150};
    case Surface::kForest:
      return {35, 55, 5};
    case Surface::kGrassland:
      return {95, 105, 50};
    case Surface::kIce:
      return {240, 245, 250};
    default:
      return {2, 5, 50};
  }
}

}  // namespace

Surface CartoonSurface(GeoPoint point) {
  for (const Region& r : kRegions) {
    if (point.lat >= r.lat_low && point.lat < r.lat_high && point.lon >= r.lon_low &&
        point.lon < r.lon_high) {
      return r.surface;
    }
  }
  return Surface::kDeepWater;
}

EarthPicture CartoonEarth() {
  constexpr int kWidth = 360, kHeight = 180;
  std::vector<uint8_t> rgb;
  rgb.reserve(kWidth * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The point is the pixel's centre: x 0, y 0 is latitude 89.5, longitude -179.5. Region
      // borders are whole degrees, so no centre falls on one: row 159 (-69.5) is still water, row
      // 160 (-70.5) is ice.
      const Rgb8 c = ReferenceColour(CartoonSurface({89.5 - y, x - 179.5}));
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  }
  return EarthPicture(kWidth, kHeight, std::move(rgb));
}

std::vector<uint8_t> EncodeJpeg(const EarthPicture& picture, int quality) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // libjpeg's standard handler ends the process on a fatal error, so the calls below have no
  // failure path of their own. It must be in place before the compressor is created.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // A null buffer of size 0 makes libjpeg allocate the output and grow it as needed; the caller
  // then owns it, hence the free at the end.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.width());
  info.image_height = static_cast<JDIMENSION>(picture.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, which must be set first; they also set a
  // quality, so the wanted one follows.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row;
  while (info.next_scanline < info.image_height) {
    const uint8_t* start =
        picture.rgb().data() + static_cast<size_t>(info.next_scanline) * picture.width() * 3;
    // libjpeg takes rows through a non-const pointer, so each is copied out of the const picture.
    // Writing a row advances next_scanline, which ends the loop.
    row.assign(start, start + static_cast<size_t>(picture.width()) * 3);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // Buffer and size are final only once compression has finished.
  std::vector<uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

// A file that cannot be opened yields no characters, so it looks the same as an empty one.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteMapFile(const std::string& path, mapfile::Resolution resolution,
                  const mapfile::TrailerFields& trailer, int64_t date, uint8_t colour) {
  std::vector<uint8_t> bytes;
  std::string error;
  // A failed ASSERT leaves only this function; the calling test runs on unless it checks for the
  // failure.
  ASSERT_TRUE(mapfile::BuildPlainMapFile(resolution, colour, trailer, &bytes, &error)) << error;
  ASSERT_TRUE(test_support::WriteFile(path, bytes)) << path;
  if (date != 0) test_support::SetModified(path, date);
}

mapfile::TrailerFields ViewTrailer(const std::string& projection,
                                   const std::array<std::string, 4>& parameters, const std::string& name,
                                   const std::string& options) {
  mapfile::TrailerFields trailer;
  trailer.projection = projection;
  trailer.name = name;
  trailer.options = options;
  mapfile::PlaceKeyParameters(parameters, &trailer);
  return trailer;
}

void LoadThroughDisplay(const std::string& name, display::DisplayUnit* unit, mapfile::MapTrailer* trailer) {
  unit->set_largest_free_block([] { return uint64_t{1} << 20; });
  unit->InitDisplay();
  unit->ResetDisplayDefaults();
  unit->SelectDisplayMode(0);
  unit->EnterGraphicsMode();
  platform::File file;
  ASSERT_EQ(file.Open(name, 1), platform::kOk) << name;
  unit->LoadMapImage(file, name, trailer);
  ASSERT_EQ(file.Close(), platform::kOk) << name;
}

namespace {

void WritePicture(const std::string& name, const mapfile::PixelImage& image,
                  const std::array<std::string, 4>& parameters, const std::string& title, int64_t date,
                  bool cut = false) {
  mapfile::MapDescription map{image, ViewTrailer("", parameters, title), {}};
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(mapfile::BuildMapFile(map, &bytes, &error)) << error;
  // Keeps the first 200 bytes and the last 128, 328 in all, so the built file must be at least
  // that long.
  if (cut) bytes.erase(bytes.begin() + 200, bytes.end() - 128);  // the trailer stays
  ASSERT_TRUE(mapfile::WriteNewFile(name, bytes, &error)) << error;
  test_support::SetModified(name, date);
}

mapfile::PixelImage EarthView(mapfile::Resolution resolution, const char* view_text = "20,10,240,180") {
  // Built on the first call and shared by the later ones.
  static const EarthPicture earth = CartoonEarth();
  MapView view;
  std::string error;
  // ASSERT needs a void function, so a bad view text is only recorded here and rendering goes on.
  EXPECT_TRUE(ParseMapView(Projection::kEquiRec, view_text, &view, &error)) << error;
  return RenderMap(earth, view, RenderSettings{resolution, PaletteKind::kPlain, 30});
}

}  // namespace

void WritePictureCheckFixture() {
  using mapfile::Resolution;
  constexpr int64_t kDate = 773'755'200;  // 1994-07-09
  const std::array<std::string, 4> view = {"20", "10", "240", "180"};
  const std::array<std::string, 4> other = {"0", "0", "360", "180"};
  WritePicture("MAP1.EGA", EarthView(Resolution::kSvga), view, "Earth", kDate);
  WritePicture("MAP2.EGA", EarthView(Resolution::kVga), view, "Earth", kDate);
  WritePicture("MAP3.EGA", EarthView(Resolution::kEga), view, "Earth", kDate);
  // The trailer's parameters differ from the view rendered: MAP4, MAP5 and MAP7 count as one view
  // through the shared trailer values. Their dates put MAP4 first, then MAP7, then MAP5.
  WritePicture("MAP4.EGA", EarthView(Resolution::kVga, "-100,-20,90,60"), other, "World", kDate);
  WritePicture("MAP5.EGA", mapfile::PixelImage::Filled(Resolution::kEga, 4), other, "World", kDate + 2);
  WritePicture("MAP7.EGA", EarthView(Resolution::kEga, "-100,-20,90,60"), other, "World", kDate + 1,
               /*cut=*/true);
  // Same rendering as MAP2, but 30 instead of 20 as the first parameter makes it another view.
  WritePicture("MAP6.EGA", EarthView(Resolution::kVga), {"30", "10", "240", "180"}, "Earth again", kDate);
  WritePicture("map9.001", EarthView(Resolution::kVga), {"-30", "10", "240", "180"}, "Retired", kDate);
  ASSERT_TRUE(test_support::WriteFile("MAPX.EGA", {1, 2, 3}));
}

// Runs in the test's own process, with string streams catching both outputs; they are read only
// after the run has returned.
CommandOutcome RunMaptoolWith(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunMaptool(args, out, err);
  return {status, out.str(), err.str()};
}

// args is taken by value, so putting the command in front leaves the caller's list unchanged.
CommandOutcome RunCommand(std::string_view command, std::vector<std::string> args) {
  args.insert(args.begin(), std::string(command));
  return RunMaptoolWith(args);
}

}  // namespace maptool::testing
