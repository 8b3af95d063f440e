// mapdupe: finds duplicate maps in the current directory; "mapdupe go" cleans up unattended. The
// options (--help, --version) are answered before the display or the directory is touched.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "display/backend_choice.h"
#include "display/display_unit.h"
#include "mapdupe/driver.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/runtime_stop.h"
#include "platform/standard_descriptors.h"

namespace {

// Its text states behaviour that is decided elsewhere: main itself reads MAPDUPE_DISPLAY, for
// instance. A change there has to be repeated here by hand.
constexpr platform::ProgramDescription kProgram = {
    "mapdupe",
    "Finds the map files MAPn.EGA of the current directory that show the same view\n"
    "and lists each group of duplicates, best resolution and newest first. For\n"
    "each group you can view the maps or drop one: a dropped map and its data file\n"
    "SOLn.DAT are renamed to .OLD (or .001 to .999), never destroyed.\n",
    "  go           Ask nothing: delete the copies that the display's best\n"
    "               resolution makes redundant (their data files stay, for\n"
    "               sweeper), then run ./lensprep.exe go if it is there.\n",
    "Configuration file:\n"
    "  SMCONFIG.DAT in the current directory (any letter case) names the best\n"
    "  resolution the display can show: a line beginning with EGA, VGA or SVGA;\n"
    "  the last one counts. Without it SVGA is assumed, and VGA for go.\n"
    "\n"
    "Environment:\n"
    "  MAPDUPE_DISPLAY  where the viewer's frames go: none, png:DIR, window or\n"
    "                   terminal. Unset: a window when there is a graphical\n"
    "                   display, else the terminal, else nowhere.\n"
    "  TZ               the time zone of the file dates shown.\n",
};

}  // namespace

int main(int argc, char** argv) {
  // Comes first because an open takes the lowest free descriptor: started with 0, 1 or 2 closed,
  // the program could get that number for a file and then send its messages into it.
  platform::EnsureStandardDescriptors();
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The test is for the presence of an answer, not its value, so an exit status of 0 ends the
  // program here as well.
  if (const std::optional<int> answered = platform::AnswerOptions(args, kProgram, std::cout, std::cerr)) {
    return *answered;
  }
  platform::Console& console = platform::TheConsole();
  // The display unit lives inside the callable, so it is destroyed when the callable is left, by
  // return or by exception, before RunMain itself returns.
  return platform::RunMain(console, [&] {
    // getenv gives null for an unset variable, and no string can be built from null; hence the
    // conditional below.
    const char* setting = std::getenv("MAPDUPE_DISPLAY");
    display::DisplayUnit unit(display::MakeFrameBackend(setting != nullptr ? setting : "", console),
                              &console);
    return mapdupe::RunMapdupe(args, console, unit);
  });
}
