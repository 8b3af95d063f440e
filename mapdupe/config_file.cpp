// Reading of the display configuration file; see config_file.h.
#include "mapdupe/config_file.h"

#include <string>

#include "mapdupe/catalogue.h"
#include "mapfile/resolution.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"

namespace mapdupe {
namespace {

// Turns the display configuration file into a best resolution and a set of register records.
// ReadDisplayConfiguration reports what ChooseMaxResolution finds, which in turn lets
// ReadConfigFile fill a copy of the settings line by line through InterpretConfigLine. The lines
// share those settings, so the last keyword line decides the resolution and display mode, while
// registers set by earlier lines stay until a later one overwrites them.
constexpr std::string_view kConfigName = "smconfig.dat";

struct Keyword {
  std::string_view text;
  uint8_t max_resolution;
};
constexpr Keyword kKeywords[] = {{"EGA", 1}, {"VGA", 2}, {"SVGA", 3}};

// The six record fields the digit runs set, in order.
uint16_t& Field(display::ModeRegisters& record, int index) {
  switch (index) {
    case 0:
      return record.ax;
    case 1:
      return record.bx;
    case 2:
      return record.cx;
    case 3:
      return record.dx;
    case 4:
      return record.bp;
    default:
      return record.si;
  }
}

}  // namespace

void InterpretConfigLine(std::string_view line, ConfigSettings* settings) {
  if (line.size() < 3) return;
  const std::string upper = platform::ToUpperAscii(line);
  const Keyword* match = nullptr;
  for (const Keyword& keyword : kKeywords) {
    if (upper.starts_with(keyword.text)) {
      match = &keyword;
      break;
    }
  }
  if (match == nullptr) return;
  settings->max_resolution = match->max_resolution;
  const int mode = mapfile::DisplayModeOf(mapfile::ResolutionOfClass(match->max_resolution));
  display::ModeRegisters record = settings->mode_registers[mode];
  // Starts at -1 so that the first digit run steps to 0, the AX field.
  int field = -1;
  bool in_number = false;
  for (size_t i = match->text.size(); i < upper.size(); ++i) {
    const char c = upper[i];
    if (c < '0' || c > '9') {
      in_number = false;
      continue;
    }
    if (!in_number) {
      // Stays at 5 once there, so a seventh run clears SI and fills it anew.
      if (field < 5) ++field;
      Field(record, field) = 0;
      in_number = true;
    }
    uint16_t& value = Field(record, field);
    // The cast wraps at each digit: 7000 followed by 0 gives 70000 - 65536 = 4464.
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(c - '0'));
  }
  settings->mode_registers[mode] = record;
  settings->max_display_mode = static_cast<uint8_t>(mode);
}

bool ReadConfigFile(ConfigSettings* settings) {
  platform::TextFile file;
  if (file.Open(kConfigName) != platform::kOk) return false;
  // Set after the open succeeds and before the lines, so a file without keyword lines yields 2.
  settings->max_resolution = 2;
  bool eof = false;
  // The read comes before the end test, so an empty file still passes one empty line, which
  // changes nothing.
  do {
    std::string line;
    platform::Check(file.ReadLine(&line), "reading SMCONFIG.DAT");
    InterpretConfigLine(line, settings);
    platform::Check(file.Eof(&eof), "testing the end of SMCONFIG.DAT");
  } while (!eof);
  platform::Check(file.Close(), "closing SMCONFIG.DAT");
  return true;
}

MaxResolutionChoice ChooseMaxResolution(bool auto_mode, ConfigSettings* settings) {
  ConfigSettings read = *settings;
  if (ReadConfigFile(&read)) {
    *settings = read;
    return {read.max_resolution, true};
  }
  // The fallback travels in the return value alone; settings->max_resolution keeps its old value.
  return {static_cast<uint8_t>(auto_mode ? 2 : 0), false};
}

uint8_t ReadDisplayConfiguration(bool auto_mode, ConfigSettings* settings, platform::Console& console) {
  const MaxResolutionChoice choice = ChooseMaxResolution(auto_mode, settings);
  if (choice.from_file) {
    console.WriteLine(std::string("Maximum resolution is ") +
                      std::string(mapfile::PaddedResolutionName(choice.max_resolution)));
  } else if (!auto_mode) {
    console.WriteLine("No SMCONFIG.DAT file found, SVGA resolution assumed");
  }
  return choice.max_resolution;
}

}  // namespace mapdupe
