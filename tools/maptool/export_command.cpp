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
#include "mapfile/number_parse.h"
#include "platform/files.h"
#include "platform/new_file.h"
#include "platform/runtime_stop.h"
#include "tools/maptool/command_support.h"

namespace maptool {
namespace {

namespace fs = std::filesystem;

// The map number a name MAPn.EGA carries (any case, n as the catalogue reads it, 0 to 65535).
std::optional<uint16_t> NumberOfName(const std::string& name) {
  // The upper-case copy serves the comparisons alone, so that "map12.ega" passes as "MAP12.EGA".
  const std::string upper = platform::ToUpperAscii(name);
  // The length test comes first: it keeps size() - 4 from wrapping below zero and the prefix from
  // overlapping the extension.
  if (upper.size() < 7 || upper.compare(0, 3, "MAP") != 0 ||
      upper.compare(upper.size() - 4, 4, ".EGA") != 0) {
    return std::nullopt;
  }
  const std::optional<int32_t> number = mapfile::ParseInteger(mapdupe::NumberText(name));
  // The range must be checked before the cast to 16 bits, which would turn 65536 into map number
  // 0.
  if (!number || *number < 0 || *number > 65535) return std::nullopt;
  return static_cast<uint16_t>(*number);
}

// The PNG name of a map file name: without ".EGA", or whole for another extension.
std::string PngNameOf(const std::string& name) {
  const std::string upper = platform::ToUpperAscii(name);
  // A name that is nothing but ".EGA" has no stem to keep, hence more than 4 characters: it
  // becomes ".EGA.png". "map1.Ega" gives "map1.png" and "MAP1.001" gives "MAP1.001.png".
  const bool ega = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".EGA") == 0;
  return (ega ? name.substr(0, name.size() - 4) : name) + ".png";
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; a const array at
// namespace scope would otherwise be visible in this file alone.
const char kExportHelp[] =
    "Usage: maptool export MAP... --png OUT [--native] [--caption] [--force]\n"
    "\n"
    "Renders each map file as mapdupe's viewer shows it: in the graphics mode of its resolution,\n"
    "with its palette (the second one for option letter E) and the stamp row hidden, and writes it\n"
    "as a PNG file of the picture a 4:3 monitor showed: 640x480 for EGA maps (640x350 stretched),\n"
    "640x480 for VGA and 800x600 for SVGA ones. OUT is the PNG file for a single map, or a directory\n"
    "(an existing one, one ending in '/', or the one to make for several maps) that receives\n"
    "NAME.png for each map file NAME.EGA. Only OUT itself is made, never a missing directory above\n"
    "it. A PNG file that exists is left as it is, and said so.\n"
    "\n"
    "Options:\n"
    "  --png OUT   where to write (required)\n"
    "  --native    keep the mode's own size: 640x350 for EGA maps\n"
    "  --caption   also draw the caption and help line of the viewer (needs names MAPn.EGA); with\n"
    "              --native the PNG is the viewer's own frame\n"
    "  --force     replace PNG files that exist; only a writable PNG file, or a link to one (the\n"
    "              link is replaced), and never a map, data or retired file name (MAPn.EGA,\n"
    "              SOLn.DAT, .OLD, .001 ...) or a map of this run\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 every map written or its PNG file left as it is, 2 usage error or a map that\n"
    "could not be written (or, with --force, a file that may not be replaced).\n";

bool ParseExportRequest(const ParsedArguments& parsed, ExportRequest* request, std::string* error) {
  // Filled locally and moved out at the end, so a failed parse leaves *request as it was.
  ExportRequest result;
  result.maps = parsed.positional;
  if (result.maps.empty()) {
    *error = "no map file given";
    return false;
  }
  const std::string* png = parsed.Value("png");
  // An empty OUT has to be refused here because ExportPaths calls back() on it, which is undefined
  // for an empty string.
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

bool RenderMapFile(const std::string& name, bool caption, RgbImage* image, std::string* error) {
  const std::string shown = FileNameText(name);
  mapdupe::MapEntry entry;
  mapfile::MapTrailer trailer{};
  const std::optional<mapdupe::LeftOutMap> left_out = mapdupe::ReadCatalogueEntry(name, &entry, &trailer);
  // Reading the entry also checks the key parameters, which the picture does not depend on, so
  // that one reason is let through and every other one ends the call.
  if (left_out && left_out->reason != mapdupe::LeftOutReason::kBadParameter) {
    *error = shown + (left_out->reason == mapdupe::LeftOutReason::kUnreadable
                          ? ": cannot be read: " + DosErrorText(left_out->error)
                          : " is not a map file: " + LeftOutText(*left_out));
    return false;
  }
  entry.found_name = name;
  if (caption) {
    // The name is checked before the display unit is set up, so a name without a usable number
    // costs no rendering. Without a caption the name may have any form.
    const std::optional<uint16_t> number = NumberOfName(name);
    if (!number) {
      *error = shown + ": the caption needs a map file name MAPn.EGA";
      return false;
    }
    entry.map_number = *number;
  }
  // The unit is local to the call and set to its defaults before anything is shown, so each map
  // starts from a new one.
  display::DisplayUnit unit;
  unit.InitDisplay();
  unit.ResetDisplayDefaults();
  // The viewer's loader can end in a RuntimeStop, which is turned into an ordinary error here so
  // that RunExport can go on with the next map. Other exceptions pass through.
  try {
    const bool shown_ok =
        caption ? mapdupe::ShowGroupMember(entry, unit, 0) : mapdupe::ShowMapImage(entry, unit);
    if (!shown_ok) {
      *error = shown + ": cannot be opened";
      return false;
    }
  } catch (const platform::RuntimeStop& stop) {
    *error = shown + ": cannot be read: " + StopText(stop);
    return false;
  }
  // *image is first touched here, after every failure return, so a failed call leaves it
  // unchanged.
  const display::Frame frame = display::CaptureFrame(unit.adapter());
  image->width = frame.width;
  image->height = frame.height;
  // FrameToRgb gets a bare pointer, so the buffer must have its full size beforehand: 3 bytes a
  // pixel, 640 * 350 * 3 = 672000 for a 640x350 frame.
  image->rgb.assign(static_cast<size_t>(frame.width) * frame.height * 3, 0);
  display::FrameToRgb(frame, image->rgb.data());
  return true;
}

RgbImage AspectCorrected(const RgbImage& image) {
  const display::ShownAspect aspect =
      display::ShownAspectOf(static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height));
  // An aspect width of 0 would divide by zero below; such an image is returned as it is.
  if (aspect.width == 0 || image.width == 0) return image;
  // Half the divisor is added to round to the nearest row. For 640 pixels at 4:3 this is (640 * 3
  // + 2) / 4 = 480; for 800 it is 600, so an 800x600 image returns unchanged below.
  const uint64_t height = (uint64_t{image.width} * aspect.height + aspect.width / 2) / aspect.width;
  if (height == image.height || height == 0) return image;
  RgbImage result;
  result.width = image.width;
  result.height = static_cast<uint32_t>(height);
  const size_t row_bytes = size_t{image.width} * 3;
  result.rgb.resize(row_bytes * result.height);
  // From 350 rows to 480, rows 0, 1, 2 and 3 take source rows 0, 1, 1 and 2, and row 479 takes
  // 349. As 2 * y + 1 stays below 2 * height, the source row is always inside the image.
  for (uint64_t y = 0; y < height; ++y) {
    // The original row nearest to the middle of this row.
    const uint64_t source = ((2 * y + 1) * image.height) / (2 * height);
    std::memcpy(result.rgb.data() + y * row_bytes, image.rgb.data() + source * row_bytes, row_bytes);
  }
  return result;
}

bool ExportPaths(const ExportRequest& request, std::vector<std::string>* paths, bool* into_directory_out,
                 std::string* error) {
  std::error_code ec;
  const fs::path out(request.png);
  // Several maps make OUT a directory even when it does not exist yet. With the error code
  // argument is_directory does not throw, and a path it cannot examine counts as a file.
  const bool into_directory =
      request.maps.size() > 1 || request.png.back() == '/' || fs::is_directory(out, ec);
  *into_directory_out = into_directory;
  paths->clear();
  std::set<std::string> taken;
  for (const std::string& map : request.maps) {
    const std::string path =
        into_directory ? (out / PngNameOf(fs::path(map).filename().string())).string() : out.string();
    // Catches a map given twice as well as "a/MAP1.EGA" with "b/MAP1.EGA", which both lead to
    // OUT/MAP1.png.
    if (!taken.insert(path).second) {
      *error = "two maps would be written to " + FileNameText(path);
      return false;
    }
    paths->push_back(path);
  }
  return true;
}

PngWrite WritePngFile(const std::string& path, const RgbImage& image, const ReplaceRule& replace,
                      std::string* error) {
  std::string reason;
  const int result = display::WritePng(path, image.width, image.height, image.rgb.data(), replace, &reason);
  if (result == platform::kOk) return PngWrite::kWritten;
  // The same result has two meanings: without a rule the file was simply there, with one the rule
  // refused to replace it. *error is filled in both cases, as RunExport prints it for kLeft too.
  if (result == platform::kFileExists) {
    *error = FileNameText(path) + " " + reason + "; it is left as it is" +
             (replace ? "" : " (--force replaces a PNG file)");
    return replace ? PngWrite::kFailed : PngWrite::kLeft;
  }
  *error = "cannot write " + FileNameText(path) + ": " + reason;
  return PngWrite::kFailed;
}

int RunExport(const ExportRequest& request, std::ostream& out, std::ostream& err) {
  std::vector<std::string> paths;
  bool into_directory = false;
  std::string error;
  // All output paths are settled before the first map is rendered, so a clash between two of them
  // ends the run with nothing written.
  if (!ExportPaths(request, &paths, &into_directory, &error)) {
    err << "maptool export: " << error << "\n";
    return StatusCode(ExitStatus::kUsage);
  }
  // --force: an earlier PNG may be replaced, never one of this run's maps.
  ReplaceRule replace;
  // Without --force the rule stays empty, which WritePngFile takes as leaving existing files
  // alone. The identities are gathered before any PNG is written; a map that yields none is still
  // tried in the loop below.
  if (request.force) {
    std::vector<platform::FileIdentity> inputs;
    for (const std::string& map : request.maps) {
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
    // A path such as "maps/" has an empty last part and fails here, before any directory is
    // entered.
    bool ok = !name.empty();
    if (!ok) error = FileNameText(request.maps[i]) + ": not a file name";
    if (ok) {
      // This block must end before anything is written: leaving it restores the starting
      // directory, against which a relative OUT and the next map's path are resolved.
      ScopedDirectory directory;
      ok = directory.Enter(map.has_parent_path() ? map.parent_path().string() : ".", &error) &&
           RenderMapFile(name, request.caption, &image, &error);
    }
    if (ok && !request.native) image = AspectCorrected(image);
    if (ok && into_directory) {
      // OUT alone is made, the first time a picture is to go into it; never a directory above it.
      std::string reason;
      // Reached only after a map has rendered, so a run in which none does makes no directory. It
      // is called again for each further map and relies on kOk for a directory that is already
      // there.
      if (platform::CreateDirectory(request.png, &reason) != platform::kOk) {
        error = "cannot make the directory " + FileNameText(request.png) + ": " + reason;
        ok = false;
      }
    }
    const PngWrite written = ok ? WritePngFile(paths[i], image, replace, &error) : PngWrite::kFailed;
    // Whichever step failed has left its reason in error. The loop goes on, and the failure shows
    // in the exit status.
    if (written == PngWrite::kFailed) {
      err << "maptool export: " << error << "\n";
      failed = true;
      continue;
    }
    out << FileNameText(request.maps[i]) << " -> ";
    // A PNG left alone is reported on the normal output and does not count as a failure.
    if (written == PngWrite::kLeft) {
      out << error << "\n";
    } else {
      out << FileNameText(paths[i]) << " (" << image.width << "x" << image.height << ")\n";
    }
  }
  return StatusCode(failed ? ExitStatus::kError : ExitStatus::kSuccess);
}

}  // namespace maptool
