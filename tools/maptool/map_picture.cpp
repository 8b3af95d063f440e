// A map file rendered as the viewer shows it.
#include "tools/maptool/map_picture.h"

#include <cstring>
#include <optional>

#include "display/display_unit.h"
#include "display/frame_backend.h"
#include "display/frame_rgb.h"
#include "mapdupe/catalogue.h"
#include "mapdupe/viewer.h"
#include "mapfile/file_names.h"
#include "mapfile/number_parse.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"
#include "platform/shown_text.h"
#include "tools/maptool/command_support.h"

namespace maptool {
namespace {

// The map number a name MAPn.EGA carries (any case, n as the catalogue reads it, 0 to 65535).
std::optional<uint16_t> NumberOfName(const std::string& name) {
  const std::optional<mapfile::FileName> parsed = mapfile::ParseFileName(name);
  if (!parsed || parsed->kind != mapfile::FileKind::kMap) return std::nullopt;
  // Read into 32 bits so that the range can be tested before narrowing; cast straight to 16 bits,
  // MAP65536.EGA would pass as map 0.
  const std::optional<int32_t> number = mapfile::ParseInteger(mapfile::NumberText(name));
  if (!number || *number < 0 || *number > 65535) return std::nullopt;
  return static_cast<uint16_t>(*number);
}

}  // namespace

bool RenderMapFile(const std::string& name, bool caption, RgbImage* image, std::string* error) {
  const std::string shown = platform::ShownText(name);
  mapdupe::MapEntry entry;
  mapfile::MapTrailer trailer{};
  const std::optional<mapdupe::LeftOutMap> left_out = mapdupe::ReadCatalogueEntry(name, &entry, &trailer);
  // A bad key parameter is let through because the picture does not depend on it; every other
  // reason ends here, with the wording chosen by whether the file could be read at all.
  if (left_out && left_out->reason != mapdupe::LeftOutReason::kBadParameter) {
    *error = shown + (left_out->reason == mapdupe::LeftOutReason::kUnreadable
                          ? ": cannot be read: " + DosErrorText(left_out->error)
                          : " is not a map file: " + LeftOutText(*left_out));
    return false;
  }
  // The viewer calls below are given the entry and not the name, so the entry has to lead them to
  // the file.
  entry.found_name = name;
  if (caption) {
    const std::optional<uint16_t> number = NumberOfName(name);
    if (!number) {
      *error = shown + ": the caption needs a map file name MAPn.EGA";
      return false;
    }
    entry.map_number = *number;
  }
  // A new unit for each call, initialised and reset before the map is shown, so nothing of an
  // earlier picture can remain in the frame.
  display::DisplayUnit unit;
  unit.InitDisplay();
  unit.ResetDisplayDefaults();
  // A read that breaks off partway arrives as a RuntimeStop; it is turned into an ordinary error
  // here so that it does not end the caller.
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
  const display::Frame frame = display::CaptureFrame(unit.adapter());
  // First write to *image: every failure has returned by now, so a failed call leaves the caller's
  // image as it was.
  image->width = frame.width;
  image->height = frame.height;
  image->rgb.assign(static_cast<size_t>(frame.width) * frame.height * 3, 0);
  display::FrameToRgb(frame, image->rgb.data());
  return true;
}

RgbImage AspectCorrected(const RgbImage& image) {
  const display::ShownAspect aspect =
      display::ShownAspectOf(static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height));
  // A zero aspect width would be divided by below, so such a size is returned unchanged.
  if (aspect.width == 0 || image.width == 0) return image;
  // Adding half the divisor rounds to the nearest row: 640 wide at 4:3 gives (1920 + 2) / 4 = 480.
  const uint64_t height = (uint64_t{image.width} * aspect.height + aspect.width / 2) / aspect.width;
  if (height == image.height || height == 0) return image;
  RgbImage result;
  result.width = image.width;
  result.height = static_cast<uint32_t>(height);
  const size_t row_bytes = size_t{image.width} * 3;
  result.rgb.resize(row_bytes * result.height);
  // From 350 rows to 480, rows 1 and 2 both copy source row 1 (1050 / 960 and 1750 / 960, rounded
  // down). The last, 479, copies 349, so the source index stays inside the image.
  for (uint64_t y = 0; y < height; ++y) {
    // The original row nearest to the middle of this row.
    const uint64_t source = ((2 * y + 1) * image.height) / (2 * height);
    std::memcpy(result.rgb.data() + y * row_bytes, image.rgb.data() + source * row_bytes, row_bytes);
  }
  return result;
}

}  // namespace maptool
