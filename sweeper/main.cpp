// SWEEPER's entry point: the command line into RunSweeper, inside the program-wide stop.
#include <string>
#include <vector>

#include "platform/runtime_stop.h"
#include "platform/standard_descriptors.h"
#include "sweeper/sweeper.h"

int main(int argc, char** argv) {
  platform::EnsureStandardDescriptors();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return platform::RunMain([&args] { return sweeper::RunSweeper(args); });
}
