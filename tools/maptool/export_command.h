// "maptool export": renders map files to PNG exactly as mapdupe's viewer shows them: each in the
// graphics mode of its resolution, with its palette (the second one for option E), the stamp row
// hidden, through the same emulated display unit and loader, and by default as a 4:3 monitor showed
// the mode (640x350 stretched to 640x480); --native keeps the mode's own size. By default only the
// map; --caption adds the caption and help line the viewer draws over it (with --native the PNG is
// then the viewer's frame). Existing files are left as they are unless --force; no directory is
// made but OUT itself. Relies on map_picture.h for the pictures and on the display unit's PNG
// output.
#ifndef TOOLS_MAPTOOL_EXPORT_COMMAND_H_
#define TOOLS_MAPTOOL_EXPORT_COMMAND_H_

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/new_file.h"
#include "tools/maptool/command_options.h"
#include "tools/maptool/map_picture.h"

namespace maptool {

struct ExportRequest {
  std::vector<std::string> maps;  // map file paths
  std::string png;                // --png: a file (one map) or a directory
  bool native = false;            // keep the mode's size (else 4:3: 640x350 becomes 640x480)
  bool caption = false;           // draw the viewer's caption and help line
  bool force = false;             // replace earlier PNG files (display::MayReplaceWithPng)
};

inline constexpr OptionSpec kExportOptions[] = {
    {"png", 0, true}, {"native", 0, false}, {"caption", 0, false}, {"force", 0, false}};

// The request of the parsed arguments of "export": MAP... --png OUT [--native] [--caption] [--force].
bool ParseExportRequest(const ParsedArguments& parsed, ExportRequest* request, std::string* error);

// The PNG paths of the maps for the request: OUT itself for one map when OUT is not a directory
// (an existing one, one ending in "/", or one to make for several maps); else OUT/ and the
// mapfile::PngFileName of the map's file name.
// Paths are relative to the working directory as OUT is. *into_directory tells which. Returns false
// with the reason in *error when two maps would share a file, or when OUT, as the PNG file or as a
// directory to make, has a map, data or retired file name (mapfile::IsMapOrDataName).
bool ExportPaths(const ExportRequest& request, std::vector<std::string>* paths, bool* into_directory,
                 std::string* error);

using ReplaceRule = platform::ReplacementRule;

enum class PngWrite { kWritten, kLeft, kFailed };

// Writes image to path as a PNG through the creation service, so that a reader never sees half a
// file and nothing is left on failure. Without a rule, leaves a file that exists at path in any
// letter case as it is (kLeft); with one (--force: display::PngReplacementRule), a file it approves
// is replaced and one it refuses is a failure. kWritten on success; else the reason in *error.
PngWrite WritePngFile(const std::string& path, const RgbImage& image, const ReplaceRule& replace,
                      std::string* error);

// The command: one line "MAP1.EGA -> PATH (800x600)" per map written, and one for each PNG file
// left as it is. Returns 0 when every map was written or its existing PNG left (without --force),
// 2 when any map failed (the others are still written).
int RunExport(const ExportRequest& request, std::ostream& out, std::ostream& err);

extern const char kExportHelp[];

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_EXPORT_COMMAND_H_
