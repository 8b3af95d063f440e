// maptool: the companion program of mapdupe and sweeper; see command_line.h for its commands.
#include <iostream>
#include <string>
#include <vector>

#include "platform/standard_descriptors.h"
#include "platform/terminal_restore.h"
#include "tools/maptool/command_line.h"

int main(int argc, char** argv) {
  platform::EnsureStandardDescriptors();
  // An ending signal removes the temporaries of the files being made; a closed pipe or a file-size
  // limit makes the write fail, and the failure is reported.
  platform::InstallTerminalRestore();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = maptool::RunMaptool(args, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "maptool: cannot write the output\n";
    return static_cast<int>(maptool::ExitStatus::kError);
  }
  return status;
}
