// "maptool export": renders map files to PNG exactly as mapdupe's viewer shows them: each in the
// graphics mode of its resolution, with its palette (the second one for option E), the stamp row
// hidden, through the same emulated display unit and loader. By default only the map; --caption
// adds the caption and help line the viewer draws over it, which makes the PNG the viewer's frame.
// Relies on mapdupe's catalogue reading and viewer and on the display unit's frame and PNG output.
#ifndef TOOLS_MAPTOOL_EXPORT_COMMAND_H_
#define TOOLS_MAPTOOL_EXPORT_COMMAND_H_

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/new_file.h"

namespace maptool {

struct ExportRequest {
  std::vector<std::string> maps;  // map file paths
  std::string png;                // --png: a file (one map) or a directory
  bool aspect = false;            // stretch to 4:3 (640x350 becomes 640x480)
  bool caption = false;           // draw the viewer's caption and help line
  bool force = false;             // replace earlier PNG files (display::MayReplaceWithPng)
};

struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

// Parses the arguments after "export": MAP... --png OUT [--aspect] [--caption] [--force] [--help].
bool ParseExportArguments(std::span<const std::string> args, ExportRequest* request, bool* help,
                          std::string* error);

// Renders the map file name of the current directory as the viewer shows it (with caption: its
// whole frame). The file must have a trailer and a header word that names a resolution; a key
// parameter that does not convert does not matter here. The caption needs a name MAPn.EGA (n from
// 0 to 65535). On success stores the image and returns true; on failure returns false with the
// reason in *error (an unreadable or cut-short file is reported, never a stop).
bool RenderMapFile(const std::string& name, bool caption, RgbImage* image, std::string* error);

// The image as a 4:3 monitor showed it: 640x350 stretched to 640x480 (each row repeated as the
// nearest row in the original), every other size unchanged.
RgbImage AspectCorrected(const RgbImage& image);

// The PNG paths of the maps for the request: OUT itself for one map when OUT is not a directory
// (an existing one, one ending in "/", or one to make for several maps); else OUT/NAME.png, NAME
// being the map's file name without ".EGA" (any case), or the whole name for another extension.
// Paths are relative to the working directory as OUT is. Returns false with the reason in *error when two
// maps would share a file.
bool ExportPaths(const ExportRequest& request, std::vector<std::string>* paths, std::string* error);

using ReplaceRule = platform::ReplacementRule;

// Writes image to path as a PNG through the creation service, so that a reader never sees half a
// file and nothing is left on failure. Without a rule, fails, changing nothing, when path exists in
// any letter case; with one (--force: display::PngReplacementRule), a file it approves is replaced.
// On success returns true; on failure false with the reason in *error.
bool WritePngFile(const std::string& path, const RgbImage& image, const ReplaceRule& replace,
                  std::string* error);

// The whole command: one line "MAP1.EGA -> PATH (800x600)" per map written. Returns 0 when every
// map was written, 2 on a usage error or when any map failed (the others are still written).
int RunExport(std::span<const std::string> args, std::ostream& out, std::ostream& err);

extern const char kExportHelp[];

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_EXPORT_COMMAND_H_
