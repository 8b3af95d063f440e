// SWEEPER's entry point: the options (--help, --version) answered before the directory is looked
// at, then the command line into RunSweeper, inside the program-wide stop.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/runtime_stop.h"
#include "platform/standard_descriptors.h"
#include "sweeper/sweeper.h"

namespace {

constexpr platform::ProgramDescription kProgram = {
    "sweeper",
    "Deletes the data files SOLn.DAT of the current directory whose map file\n"
    "MAPn.EGA is gone. It asks about each one ([D]elete, [S]ave, Delete [A]ll),\n"
    "then once more before it deletes the files marked.\n",
    "  go           Ask nothing: delete every data file that has no map file.\n",
    "Configuration file: none. Environment: no variable changes what sweeper does.\n",
};

}  // namespace

int main(int argc, char** argv) {
  platform::EnsureStandardDescriptors();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const std::optional<int> answered = platform::AnswerOptions(args, kProgram, std::cout, std::cerr)) {
    return *answered;
  }
  platform::Console& console = platform::TheConsole();
  return platform::RunMain(console, [&] { return sweeper::RunSweeper(args, console); });
}
