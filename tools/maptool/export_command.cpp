// "maptool export": the viewer's rendering of map files, written as PNG.
#include "tools/maptool/export_command.h"

#include <cstring>
#include <filesystem>
#include <set>

#include "display/display_unit.h"
#include "display/frame_backend.h"
#include "display/frame_rgb.h"
#include "display/present_png.h"
#include "mapdupe/catalogue.h"
#include "mapdupe/viewer.h"
#include "mapfile/file_names.h"
#include "mapfile/number_parse.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/new_file.h"
#include "platform/runtime_stop.h"
#include "platform/shown_text.h"
#include "tools/maptool/command_support.h"

namespace maptool {

namespace fs = std::filesystem;

// Turns parsed arguments into a request, the request into one PNG path per map, and then renders,
// if need be stretches, and writes the maps one after another. ParseExportRequest has to come
// first, because ExportPaths reads the last character of OUT and counts on it not being empty.
// RunExport settles all the paths before it renders anything, so a refused OUT leaves nothing
// written, and the path at an index belongs to the map at the same index. A map that fails after
// that is reported and the loop goes on; the exit status remembers the failure.
const char kExportHelp[] =
    "Usage: maptool export MAP... --png OUT [--native] [--caption] [--force]\n"
    "\n"
    "Renders each map file as mapdupe's viewer shows it: in the graphics mode of its resolution,\n"
    "with its palette (the second one for option letter E) and the stamp row hidden, and writes it\n"
    "as a PNG file of the picture a 4:3 monitor showed: 640x480 for EGA maps (640x350 stretched),\n"
    "640x480 for VGA and 800x600 for SVGA ones. OUT is the PNG file for a single map, or a directory\n"
    "(an existing one, one ending in '/', or the one to make for several maps) that receives\n"
    "NAME.png for each map file NAME.EGA. Only OUT itself is made, never a missing directory above\n"
    "it, and never under a map, data or retired file name. A PNG file that exists is left as it is,\n"
    "and said so. Several maps never go to a name ending in .png; OUT '-' is standard output, for\n"
    "one map.\n"
    "\n"
    "Options:\n"
    "  --png OUT   where to write (required)\n"
    "  --native    keep the mode's own size: 640x350 for EGA maps\n"
    "  --caption   also draw the caption and help line of the viewer (needs names MAPn.EGA); with\n"
    "              --native the PNG is the viewer's own frame\n"
    "  --force     replace PNG files that exist; only a writable PNG file that maptool or mapdupe\n"
    "              wrote, or a link to one (the link is replaced), and never a map, data or retired\n"
    "              file name (MAPn.EGA, SOLn.DAT, .OLD, .001 ...) or a map of this run\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 every map written or its PNG file left as it is, 2 usage error or a map that\n"
    "could not be written (or, with --force, a file that may not be replaced).\n";

// The request is built in a local and moved out at the end, so *request stays as it was when false
// is returned.
bool ParseExportRequest(const ParsedArguments& parsed, ExportRequest* request, std::string* error) {
  ExportRequest result;
  result.maps = parsed.positional;
  if (result.maps.empty()) {
    *error = "no map file given";
    return false;
  }
  const std::string* png = parsed.Value("png");
  // An empty OUT is refused like a missing one, since png.back() in ExportPaths is undefined for
  // an empty string.
  if (png == nullptr || png->empty()) {
    *error = "where to write is missing: give --png OUT";
    return false;
  }
  result.png = *png;
  result.native = parsed.Has("native");
  result.caption = parsed.Has("caption");
  result.force = parsed.Has("force");
  *request = std::move(result);
  return true;
}

// Asks the file system about OUT but changes nothing there. After false, *paths may be an old or a
// half-filled list and must not be used.
bool ExportPaths(const ExportRequest& request, std::vector<std::string>* paths, bool* into_directory_out,
                 std::string* error) {
  // With an error code, is_directory answers false instead of throwing when OUT does not exist or
  // cannot be examined.
  std::error_code ec;
  const fs::path out(request.png);
  // "-" is standard output, for one map only; several maps never go to one name ending in .png.
  if (request.png == "-" && request.maps.size() > 1) {
    *error = "--png - writes one map to standard output, and " + std::to_string(request.maps.size()) +
             " are given";
    return false;
  }
  // The length test keeps a bare ".png" from counting as a PNG name. "pngs.png/" does not count
  // either, as its last four characters are "png/".
  const bool png_name =
      request.png.size() > 4 && platform::ToUpperAscii(request.png.substr(request.png.size() - 4)) == ".PNG";
  if (request.maps.size() > 1 && png_name && !fs::is_directory(out, ec)) {
    *error = std::to_string(request.maps.size()) + " maps cannot go to the one file " +
             platform::ShownText(request.png) + "; give a directory (OUT/) for several";
    return false;
  }
  // Several maps mean a directory even if OUT has no slash and does not exist yet; the refusals
  // above have already dealt with "-" and with names ending in .png.
  const bool into_directory =
      request.maps.size() > 1 || request.png.back() == '/' || fs::is_directory(out, ec);
  *into_directory_out = into_directory;
  // Neither a PNG nor a directory made for them takes a name the programs read, keep or retire.
  std::string_view out_name = request.png;
  while (out_name.size() > 1 && out_name.back() == '/') out_name.remove_suffix(1);
  // Leaves the last component only: "out/MAP96.123" is judged as "MAP96.123", and "SOL94.DAT/" as
  // "SOL94.DAT" once its slash is gone.
  out_name.remove_prefix(out_name.rfind('/') == std::string_view::npos ? 0 : out_name.rfind('/') + 1);
  // A directory that already exists under such a name may be filled, because the command neither
  // makes nor replaces it.
  if (mapfile::IsMapOrDataName(out_name) && !(into_directory && fs::is_directory(out, ec))) {
    *error = platform::ShownText(request.png) + " is a map or data file name; the PNG files go elsewhere";
    return false;
  }
  paths->clear();
  std::set<std::string> taken;
  for (const std::string& map : request.maps) {
    // Only the map's file name survives, so a/MAP1.EGA and b/MAP1.EGA meet on the same path; the
    // set below catches that before either is rendered.
    const std::string path = into_directory
                                 ? (out / mapfile::PngFileName(fs::path(map).filename().string())).string()
                                 : out.string();
    if (!taken.insert(path).second) {
      *error = "two maps would be written to " + platform::ShownText(path);
      return false;
    }
    paths->push_back(path);
  }
  return true;
}

// The writer reports an existing file with one code, and the rule decides what it means: without a
// rule the file was left as asked, with one the rule refused it and that is a failure. *error is
// filled for kLeft too, since RunExport prints it as normal output.
PngWrite WritePngFile(const std::string& path, const RgbImage& image, const ReplaceRule& replace,
                      std::string* error) {
  std::string reason;
  const int result =
      display::WritePng(path, image.width, image.height, image.rgb.data(), "maptool", replace, &reason);
  if (result == platform::kOk) return PngWrite::kWritten;
  if (result == platform::kFileExists) {
    *error = platform::ShownText(path) + " " + reason + "; it is left as it is" +
             (replace ? "" : " (--force replaces a PNG file)");
    return replace ? PngWrite::kFailed : PngWrite::kLeft;
  }
  *error = "cannot write " + platform::ShownText(path) + ": " + reason;
  return PngWrite::kFailed;
}

int RunExport(const ExportRequest& request, std::ostream& out, std::ostream& err) {
  std::vector<std::string> paths;
  bool into_directory = false;
  std::string error;
  if (!ExportPaths(request, &paths, &into_directory, &error)) {
    err << "maptool export: " << error << "\n";
    return StatusCode(ExitStatus::kUsage);
  }
  // --force: an earlier PNG may be replaced, never one of this run's maps.
  ReplaceRule replace;
  // Without --force the rule stays empty, which makes WritePngFile leave existing files alone.
  if (request.force) {
    std::vector<platform::FileIdentity> inputs;
    for (const std::string& map : request.maps) {
      // Maps are listed by file identity, not by the spelling of their path. A path that yields no
      // identity adds nothing to the list.
      if (const std::optional<platform::FileIdentity> identity = platform::IdentityOfPath(map))
        inputs.push_back(*identity);
    }
    replace = display::PngReplacementRule(std::move(inputs));
  }
  bool failed = false;
  for (size_t i = 0; i < request.maps.size(); ++i) {
    const fs::path map(request.maps[i]);
    const std::string name = map.filename().string();
    RgbImage image;
    // A path ending in '/' has an empty file name; it is refused here, before any change of
    // directory.
    bool ok = !name.empty();
    if (!ok) error = platform::ShownText(request.maps[i]) + ": not a file name";
    if (ok) {
      // The map is read by its bare name from inside its own directory. This block must end before
      // anything is written, because OUT and paths[i] are relative to the directory the command
      // started in.
      ScopedDirectory directory;
      ok = directory.Enter(map.has_parent_path() ? map.parent_path().string() : ".", &error) &&
           RenderMapFile(name, request.caption, &image, &error);
    }
    // The caption is part of the image by now, so it is stretched together with the map.
    if (ok && !request.native) image = AspectCorrected(image);
    // Standard output gets the PNG bytes alone: the continue below skips the "MAP -> PATH" line,
    // which would spoil the stream. A map that failed earlier passes this block by and is reported
    // further down.
    if (ok && request.png == "-") {
      std::vector<uint8_t> png;
      std::string reason;
      const int encoded =
          display::EncodePngToMemory(image.width, image.height, image.rgb.data(), &png, &reason);
      if (encoded == platform::kOk) {
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // Flushing first lets a failed write show in the state of the stream, which the next test
        // reads.
        out.flush();
      }
      if (encoded != platform::kOk || !out) {
        err << "maptool export: cannot write the PNG to standard output"
            << (encoded != platform::kOk ? ": " + reason : std::string()) << "\n";
        failed = true;
      }
      continue;
    }
    if (ok && into_directory) {
      // OUT alone is made, the first time a picture is to go into it; never a directory above it.
      std::string reason;
      // Called for each map that goes into a directory; one that exists already counts as success.
      if (platform::CreateDirectory(request.png, &reason) != platform::kOk) {
        error = "cannot make the directory " + platform::ShownText(request.png) + ": " + reason;
        ok = false;
      }
    }
    // After an earlier failure nothing is written, and error still holds the reason of the step
    // that failed.
    const PngWrite written = ok ? WritePngFile(paths[i], image, replace, &error) : PngWrite::kFailed;
    if (written == PngWrite::kFailed) {
      err << "maptool export: " << error << "\n";
      failed = true;
      continue;
    }
    out << platform::ShownText(request.maps[i]) << " -> ";
    // For a file left as it is, error already names the path and the reason, so it completes the
    // line.
    if (written == PngWrite::kLeft) {
      out << error << "\n";
    } else {
      // The size is taken after any stretching: 640x480 for an EGA map, 640x350 with --native.
      out << platform::ShownText(paths[i]) << " (" << image.width << "x" << image.height << ")\n";
    }
  }
  return StatusCode(failed ? ExitStatus::kError : ExitStatus::kSuccess);
}

}  // namespace maptool
