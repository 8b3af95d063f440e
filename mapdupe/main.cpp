// mapdupe: finds duplicate maps in the current directory; "mapdupe go" cleans up unattended.
#include <cstdlib>
#include <string>
#include <vector>

#include "display/display_unit.h"
#include "display/frame_backend.h"
#include "mapdupe/driver.h"
#include "platform/console.h"
#include "platform/runtime_stop.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  platform::EnsureStandardDescriptors();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return platform::RunMain([&] {
    const char* setting = std::getenv("MAPDUPE_DISPLAY");
    display::DisplayUnit unit(display::MakeFrameBackend(setting != nullptr ? setting : ""));
    return mapdupe::RunMapdupe(args, platform::TheConsole(), unit);
  });
}
