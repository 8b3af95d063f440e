// "maptool make": renders a view of the Earth into a new map file MAPn.EGA and writes its companion
// data file SOLn.DAT beside it. Owns the command's options; relies on the view maths (map_view.h),
// the renderer (render.h) and the map-file writer (mapfile/map_writer.h), which does the encoding.
// Files are only ever created: an existing MAPn.EGA or SOLn.DAT, in any letter case, stops the command.
#ifndef TOOLS_MAPTOOL_MAKE_COMMAND_H_
#define TOOLS_MAPTOOL_MAKE_COMMAND_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "mapfile/file_names.h"
#include "mapfile/map_writer.h"
#include "tools/maptool/command_options.h"
#include "tools/maptool/earth_picture.h"
#include "tools/maptool/map_view.h"
#include "tools/maptool/render.h"

namespace maptool {

struct MakeRequest {
  uint16_t number = 0;  // 1 to 65535
  mapfile::Resolution resolution = mapfile::Resolution::kVga;
  MapView view;
  std::string options;               // trailer field 12, at most 7 capitals A to Z
  std::string title;                 // at most 21 printable characters
  std::optional<std::string> stamp;  // 2 to 19 printable characters
  double grid_step = 0;              // 0 (none) or 1 to 90 degrees
  std::string picture = kDefaultEarthPicture;
  std::string directory = ".";
  std::optional<int64_t> date;  // the files' modification time, seconds since 1970
};

// "MAP7.EGA" and "SOL7.DAT" for map 7.
using mapfile::DataFileName;
using mapfile::MapFileName;

// The palette the request's option letters select: kE when they hold a capital E.
PaletteKind PaletteOf(const MakeRequest& request);

inline constexpr OptionSpec kMakeOptions[] = {
    {"resolution", 'r', true}, {"projection", 'p', true}, {"params", 'k', true}, {"options", 'o', true},
    {"title", 't', true},      {"stamp", 's', true},      {"grid", 'g', true},   {"image", 'i', true},
    {"directory", 'C', true},  {"date", 'd', true},
};

// The request that the parsed arguments of "make" give. On success fills *request and returns true.
// On failure returns false with a one-line reason in *error; *request is then unspecified.
bool ParseMakeRequest(const ParsedArguments& parsed, MakeRequest* request, std::string* error);

// Reads a local date and time "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS]" or "YYYY-MM-DD HH:MM[:SS]" with
// a year of 1980 to 2107 (what a DOS file date holds). Returns seconds since 1970, or nullopt.
std::optional<int64_t> ParseLocalDate(std::string_view text);

// The map file's bytes: the view rendered from picture, encoded, with the trailer the request
// describes. On success stores them in *bytes and returns true; on failure (an image too detailed
// for a plane block) returns false with the reason in *error.
bool BuildMapBytes(const MakeRequest& request, const EarthPicture& picture, std::vector<uint8_t>* bytes,
                   std::string* error);

// The companion data file's bytes: one CR LF ended line naming the map and its view.
std::string DataFileText(const MakeRequest& request);

// Creates MAPn.EGA with map_bytes and SOLn.DAT in request.directory through the creation service
// and gives both request.date when set: both are written in full first, then SOLn.DAT is named and
// MAPn.EGA last. On success returns true. On failure returns false with the reason in *error, having
// created nothing: a file of either name exists (in any letter case), the directory cannot be read,
// or a write, date change or rename failed (what this call had created is removed again).
bool WriteMapFiles(const MakeRequest& request, const std::vector<uint8_t>& map_bytes, std::string* error);

// The command: load the picture, render, write; reports on out and err. Returns 0 on success, 2 on a
// failure.
int RunMake(const MakeRequest& request, std::ostream& out, std::ostream& err);

// The command's help text.
extern const char kMakeHelp[];

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_MAKE_COMMAND_H_
