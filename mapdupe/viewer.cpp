/*
 * Shows the maps of a duplicate group one after another and waits for a key after each. The cycle
 * asks for one showing at a time, which tries the map image first, falls back to a notice screen,
 * and then adds the help line. All drawing goes through the one display unit passed in, so mode,
 * palette and text colours are set on it before text is drawn.
 */
#include "mapdupe/viewer.h"

#include <array>

#include "mapfile/map_format.h"
#include "mapfile/resolution.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"

namespace mapdupe {
namespace {

constexpr std::string_view kNoticePrefix = "Cannot display   ";
constexpr std::string_view kHelpLine = "press enter for next map, escape to return";
constexpr uint8_t kTextBackground = 4;
constexpr uint8_t kTextForeground = 15;
constexpr uint16_t kCaptionRow = 1;
constexpr uint16_t kHelpRow = 20;
constexpr uint16_t kNoticeRow = 40;
constexpr uint8_t kEnter = 13;

void DrawCentred(display::DisplayUnit& unit, uint16_t row, std::string_view text) {
  unit.DrawText(CentredColumn(unit, text.size()), row, text);
}

// The screen that stands in for a map that cannot be shown. The adapter is in mode 0.
void ShowNotice(display::DisplayUnit& unit, const std::string& caption) {
  unit.EnterGraphicsMode();
  unit.LoadPalette(display::kMapPalette);
  unit.background_color = kTextBackground;
  unit.foreground_color = kTextForeground;
  DrawCentred(unit, kNoticeRow, std::string(kNoticePrefix) + caption);
}

}  // namespace

std::string MapCaption(const MapEntry& entry) {
  return std::string(mapfile::PaddedResolutionName(entry.resolution)) + "  MAP" +
         std::to_string(entry.map_number) + "  " + entry.map_name;
}

bool ShowMapImage(const MapEntry& entry, display::DisplayUnit& unit) {
  unit.SelectDisplayMode(0);
  unit.EnterGraphicsMode();
  platform::File file;
  if (file.Open(entry.found_name, 1) != platform::kOk) return false;
  mapfile::MapTrailer trailer{};
  unit.LoadMapImage(file, entry.found_name, &trailer);
  platform::Check(file.Close(), "closing " + entry.found_name);
  unit.LoadPalette(entry.flags.view().find('E') != std::string_view::npos ? display::kMapPaletteE
                                                                          : display::kMapPalette);
  return true;
}

bool ShowGroupMember(const MapEntry& entry, display::DisplayUnit& unit, uint8_t max_resolution) {
  const std::string caption = MapCaption(entry);
  // Needed even though ShowMapImage selects mode 0 too: a map above the limit never gets that far,
  // and ShowNotice enters graphics without selecting a mode itself.
  unit.SelectDisplayMode(0);
  const bool above_limit = max_resolution != 0 && entry.resolution > max_resolution;
  const bool shown = !above_limit && ShowMapImage(entry, unit);
  if (shown) {
    unit.background_color = kTextBackground;
    unit.foreground_color = kTextForeground;
    DrawCentred(unit, kCaptionRow, caption);
  } else {
    ShowNotice(unit, caption);
  }
  DrawCentred(unit, kHelpRow, kHelpLine);
  unit.set_caption(caption);
  return shown;
}

uint16_t CentredColumn(const display::DisplayUnit& unit, size_t length) {
  // Characters count as 8 pixels wide: the 42 of the help line with a screen_max_x of 639 give
  // (639 - 336) / 2 = 151. Signed arithmetic lets a text wider than the screen go negative, which
  // becomes column 0 instead of wrapping.
  const int64_t x = (static_cast<int64_t>(unit.screen_max_x()) - 8 * static_cast<int64_t>(length)) / 2;
  return x < 0 ? 0 : static_cast<uint16_t>(x);
}

// The group must hold at least one member, since the first is read before any key and the step
// takes a remainder by the group's size. With two members position runs 0, 1, 0.
void ViewGroupMaps(const std::vector<size_t>& group, const MapCatalogue& catalogue,
                   display::DisplayUnit& unit, uint8_t max_resolution) {
  size_t position = 0;
  for (;;) {
    ShowGroupMember(catalogue.entry(group[position]), unit, max_resolution);
    if (unit.WaitForKey() != kEnter) {
      unit.ReturnToTextMode();
      return;
    }
    position = (position + 1) % group.size();
  }
}

}  // namespace mapdupe
