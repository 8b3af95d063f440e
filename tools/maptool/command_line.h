// maptool's command line: the table of subcommands and the top-level --help and --version. The
// table holds each command's name, summary, help text, options and how it runs, so what every
// command shares (parsing its options, --help, the usage error, entering the directory it works in)
// is done here once; a command's own module (make_command.h, list_command.h, plan_command.h,
// report_command.h, restore_command.h, export_command.h) only turns parsed arguments into its
// request and carries that out, with the option and subcommand types of command_options.h below it.
// Adding a command is one entry of the table. Owns no state.
#ifndef TOOLS_MAPTOOL_COMMAND_LINE_H_
#define TOOLS_MAPTOOL_COMMAND_LINE_H_

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "tools/maptool/command_options.h"

namespace maptool {

// Every subcommand, in the order the help lists them; nullptr for a name that is none.
std::span<const Subcommand> Subcommands();
const Subcommand* FindSubcommand(std::string_view name);

// The top-level help text, and what --version writes: the version, the programs of the package and
// the features this build has (its display backends, whether the test seams are compiled in).
std::string TopLevelHelp();
std::string VersionText();

// Runs maptool on the arguments after the program name: "--help", "-h", "help [COMMAND]",
// "--version" or a subcommand and its arguments. Returns the exit status: 2 with a message on err
// for no command, an unknown one or an unknown option.
int RunMaptool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_COMMAND_LINE_H_
