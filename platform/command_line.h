// The command line of mapdupe and sweeper. Their one historical argument is "go": exactly that single
// word selects unattended operation, and any other arguments mean attended operation, as they always
// did. Around it the usual conventions: "--help"/"-h" and "--version" are answered without the
// program looking at anything, and any other argument that begins with "-" is a usage error. The help
// text's common parts (usage lines, options, exit status) live here; each program supplies its own
// description. Writes only to the streams it is given; holds no state.
#ifndef PLATFORM_COMMAND_LINE_H_
#define PLATFORM_COMMAND_LINE_H_

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True exactly for the single argument "go" (small letters, nothing else on the command line).
bool IsGoArgument(const std::vector<std::string>& args);

// What a program says about itself in its help; each text is whole lines, each ended by "\n".
struct ProgramDescription {
  std::string_view name;     // "mapdupe": the usage lines, the version line and the messages
  std::string_view summary;  // what the program does
  std::string_view go;       // what "go" does, indented as an option entry
  std::string_view details;  // configuration file and environment
};

// The whole text "--help" writes.
std::string HelpText(const ProgramDescription& program);

// Answers the options on the command line before the program may touch anything. The first argument
// that begins with "-" decides: "--help" or "-h" writes HelpText to out and gives 0; "--version"
// writes "NAME VERSION\n" to out and gives 0; anything else writes one line naming it and pointing to
// "--help" on err and gives 2. Returns nullopt, having written nothing, when no argument begins with
// "-": the program runs with its historical meaning of the arguments. A failure to write gives
// "Runtime error 101 at console output." on err (when it can) and 101, as every console output
// failure of the programs does.
std::optional<int> AnswerOptions(const std::vector<std::string>& args, const ProgramDescription& program,
                                 std::ostream& out, std::ostream& err);

}  // namespace platform

#endif  // PLATFORM_COMMAND_LINE_H_
