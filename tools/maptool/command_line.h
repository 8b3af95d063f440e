// maptool's command line: the table of subcommands, the top-level --help and --version, the exit
// statuses, and the option parser every subcommand uses. Owns no state; each subcommand lives in its
// own module (make_command.h, list_command.h, plan_command.h, report_command.h, restore_command.h,
// export_command.h) and is reached only through the table.
#ifndef TOOLS_MAPTOOL_COMMAND_LINE_H_
#define TOOLS_MAPTOOL_COMMAND_LINE_H_

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace maptool {

// Exit statuses of every subcommand.
enum class ExitStatus : int {
  kSuccess = 0,
  kFound = 1,  // a command that looks for something found it
  kUsage = 2,  // the command line is wrong
  kError = 2,  // the command failed
};

struct Subcommand {
  std::string_view name;
  std::string_view summary;  // one line for the command list
  // Runs the command on the arguments after its name; returns an ExitStatus value.
  int (*run)(std::span<const std::string> args, std::ostream& out, std::ostream& err);
};

// Every subcommand, in the order the help lists them.
std::span<const Subcommand> Subcommands();

// The top-level help text and the version line ("maptool 1.0.0").
std::string TopLevelHelp();
std::string VersionLine();

// Runs maptool on the arguments after the program name: "--help", "-h", "help [COMMAND]", "--version"
// or a subcommand and its arguments. Returns the exit status: 2 with a message on err for no command
// or an unknown one.
int RunMaptool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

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
};

// Parses args: "--name VALUE", "--name=VALUE", "-c VALUE", "-cVALUE", "--" ending the options; "-"
// alone and anything not starting with "-" is positional. On success fills *parsed and returns true;
// on failure (an unknown option, a missing value, a value given to an option without one) returns
// false with a one-line reason in *error.
bool ParseOptions(std::span<const std::string> args, std::span<const OptionSpec> specs,
                  ParsedArguments* parsed, std::string* error);

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_COMMAND_LINE_H_
