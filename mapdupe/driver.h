// MAPDUPE's main sequence: banner, the "go" decision, the display configuration, the catalogue scan
// with its progress line, the key wait, the review loop over duplicate groups (automatic clean-up or
// interactive review), and in automatic operation the start of "lensprep.exe go".
#ifndef MAPDUPE_DRIVER_H_
#define MAPDUPE_DRIVER_H_

#include <string>
#include <vector>

#include "display/display_unit.h"
#include "platform/console.h"

namespace mapdupe {

// Runs MAPDUPE in the current directory with the given arguments (without the program name; "go"
// alone is automatic operation, see platform/command_line.h) and returns the exit status. Unexpected failures stop the program (platform::RuntimeStop).
int RunMapdupe(const std::vector<std::string>& args, platform::Console& console, display::DisplayUnit& unit);

}  // namespace mapdupe

#endif  // MAPDUPE_DRIVER_H_
