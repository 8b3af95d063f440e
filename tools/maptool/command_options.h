// The option and subcommand types of maptool's commands, below the commands and the table that
// lists them (command_line.h): an option's spelling, the parsed arguments, the parser every command
// uses, a subcommand's entry and its usage error. Owns no state.
#ifndef TOOLS_MAPTOOL_COMMAND_OPTIONS_H_
#define TOOLS_MAPTOOL_COMMAND_OPTIONS_H_

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/maptool/exit_status.h"

namespace maptool {

// One option a subcommand accepts: "--name" and "-c" (c = 0 for none), with or without a value.
struct OptionSpec {
  std::string_view name;
  char short_name;
  bool takes_value;
};

struct ParsedArguments {
  std::vector<std::pair<std::string, std::string>> options;  // name, value ("" without one)
  std::vector<std::string> positional;

  bool Has(std::string_view name) const;
  // The value of the option's last occurrence, or nullptr when it was not given.
  const std::string* Value(std::string_view name) const;
  // For a command that takes at most one directory: the one positional argument, or "." when there
  // is none. Returns false with the reason in *error when there are more.
  bool OnlyDirectory(std::string* directory, std::string* error) const;
};

// Parses args: "--name VALUE", "--name=VALUE", "-c VALUE", "-cVALUE", "--" ending the options; "-"
// alone and anything not starting with "-" is positional. On success fills *parsed and returns true;
// on failure (an unknown option, a missing value, a value given to an option without one) returns
// false with a one-line reason in *error, such as "unknown option '-x'".
bool ParseOptions(std::span<const std::string> args, std::span<const OptionSpec> specs,
                  ParsedArguments* parsed, std::string* error);

struct Subcommand {
  std::string_view name;
  std::string_view summary;             // one line for the command list
  std::string_view help;                // what "maptool NAME --help" writes
  std::span<const OptionSpec> options;  // besides -h, --help, which every command has
  // Carries the command out on its parsed arguments (--help and option errors are answered
  // before); writes its own usage errors through UsageError. Returns an ExitStatus value.
  int (*run)(const Subcommand& command, const ParsedArguments& args, std::ostream& out, std::ostream& err);
};

// Parses the arguments after a command's name with its options and -h, --help.
bool ParseCommandArguments(const Subcommand& command, std::span<const std::string> args,
                           ParsedArguments* parsed, std::string* error);

// Writes "maptool NAME: ERROR" and "Run 'maptool NAME --help' for the options." on err; returns
// the usage status.
int UsageError(const Subcommand& command, std::string_view error, std::ostream& err);

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_COMMAND_OPTIONS_H_
