// The display configuration file "smconfig.dat": keyword lines EGA, VGA and SVGA name the best
// resolution the display can show and may set the register record with which the display unit
// enters that mode. Owns the line interpretation (pure, over ConfigSettings) and the reading; relies
// on platform::TextFile for lines. The settings are plain records (display/mode_registers.h): the
// driver applies them to the display unit.
#ifndef MAPDUPE_CONFIG_FILE_H_
#define MAPDUPE_CONFIG_FILE_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "display/mode_registers.h"
#include "platform/console.h"

namespace mapdupe {

// What the configuration file can change.
struct ConfigSettings {
  uint8_t max_resolution = 0;  // class code 0-3 (mapfile::ClassCode)
  std::array<display::ModeRegisters, 3> mode_registers = display::kDefaultModeRegisters;
  uint8_t max_display_mode = display::kDefaultMaxDisplayMode;
};

// Applies one line (as read, any case). A line beginning with "EGA", "VGA" or "SVGA" (after
// capitalising a-z) sets max_resolution and max_display_mode and overwrites the AX, BX, CX, DX, BP
// and SI fields of that mode's record with the digit runs after the keyword, in order (later runs
// set SI again; each number wraps modulo 65536; fields no run reaches keep their values). Any other
// line changes nothing.
void InterpretConfigLine(std::string_view line, ConfigSettings* settings);

// Reads "smconfig.dat" from the current directory into *settings. Returns false, changing nothing,
// when the file cannot be opened. Otherwise sets max_resolution to 2, applies every line (at least
// one) and returns true. A read, end-of-file test or close failure stops the program.
bool ReadConfigFile(ConfigSettings* settings);

// The display's best resolution a run takes, and whether smconfig.dat gave it.
struct MaxResolutionChoice {
  uint8_t max_resolution = 0;
  bool from_file = false;
};

// The choice of ReadDisplayConfiguration, without its line: found, what the file says, with the
// file's settings in *settings; missing, 2 (VGA) in automatic operation and 0 otherwise, with
// *settings unchanged. A failure to read the file stops the program (ReadConfigFile).
MaxResolutionChoice ChooseMaxResolution(bool auto_mode, ConfigSettings* settings);

// Reads the configuration into the ModeRegisters records and max_display_mode of *settings and returns
// MaxResolution (ChooseMaxResolution). Found: writes "Maximum resolution is " + the resolution's
// name. Missing: silent in automatic operation; otherwise writes "No SMCONFIG.DAT file found, SVGA
// resolution assumed".
uint8_t ReadDisplayConfiguration(bool auto_mode, ConfigSettings* settings, platform::Console& console);

}  // namespace mapdupe

#endif  // MAPDUPE_CONFIG_FILE_H_
