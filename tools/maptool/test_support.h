// Helpers of maptool's tests: a small equirectangular "cartoon Earth" whose regions have the reference
// colours of known surface classes, a JPEG encoder (libjpeg) to hand pictures to the decoder, and a
// fixture that runs each test in a fresh temporary working directory.
#ifndef TOOLS_MAPTOOL_TEST_SUPPORT_H_
#define TOOLS_MAPTOOL_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_unit.h"
#include "mapfile/map_format.h"
#include "mapfile/map_writer.h"
#include "tests/support/temp_dir_test.h"
#include "tests/support/test_files.h"
#include "tools/maptool/earth_picture.h"
#include "tools/maptool/map_view.h"
#include "tools/maptool/surface_colours.h"

namespace maptool::testing {

// 360 x 180 pixels, one a degree. Deep water everywhere except: desert at latitudes 10 to 40 and
// longitudes 0 to 50, forest at -30 to 0 and -70 to -40, grassland at 45 to 65 and 60 to 120, ice
// south of -70.
EarthPicture CartoonEarth();
// The surface class CartoonEarth shows at a point (away from region borders).
Surface CartoonSurface(GeoPoint point);

// The picture as a baseline JPEG of the given quality.
std::vector<uint8_t> EncodeJpeg(const EarthPicture& picture, int quality = 95);

// The whole content of a file; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);

// Writes a plain map file (one colour) of the resolution with the trailer, dated seconds since 1970
// (0: left as written). Fails the test on any error.
void WriteMapFile(const std::string& path, mapfile::Resolution resolution,
                  const mapfile::TrailerFields& trailer, int64_t date = 0, uint8_t colour = 1);
// Loads the map file name through the display unit as the viewer does (mode 0 entered first), with a
// decode buffer of 1 MiB; the trailer record goes to *trailer.
void LoadThroughDisplay(const std::string& name, display::DisplayUnit* unit, mapfile::MapTrailer* trailer);

// Trailer fields with the projection keyword and four key parameter texts in their fields.
mapfile::TrailerFields ViewTrailer(const std::string& projection,
                                   const std::array<std::string, 4>& parameters, const std::string& name = "",
                                   const std::string& options = "");

// The picture check's directory, written in the current directory (dates as the comments say, so
// that review order is fixed):
//   MAP1 SVGA, MAP2 VGA, MAP3 EGA: one view, one picture at three resolutions (no note; at VGA
//     MAP3 goes);
//   MAP4 VGA, MAP5 EGA, MAP7 EGA: another view and picture, but MAP5's picture is all red
//     (noted against MAP4, the copy kept) and MAP7's planes are cut short (its loader error);
//   MAP6 VGA: a view of its own and another title, MAP2's very picture (the same picture, not a
//     duplicate by view);
//   map9.001: a retired map; MAPX.EGA: no map number, left out.
void WritePictureCheckFixture();

// What a run of maptool gave: its exit status and the two streams.
struct CommandOutcome {
  int status = 0;
  std::string out, err;
};
// Runs maptool on args (those after the program name) as the program does, here.
CommandOutcome RunMaptoolWith(const std::vector<std::string>& args);
// The same for a command and the arguments after its name.
CommandOutcome RunCommand(std::string_view command, std::vector<std::string> args);

// Each test runs in a new empty working directory, removed afterwards.
using TempDirTest = ::test_support::TempDirTest;

}  // namespace maptool::testing

#endif  // TOOLS_MAPTOOL_TEST_SUPPORT_H_
