// The shared command-line conventions of mapdupe and sweeper; see command_line.h.
#include "platform/command_line.h"

#include "platform/dos_error.h"
#include "platform/runtime_stop.h"

namespace platform {

// Sorts the arguments into options, which are answered at once, and the word that selects
// unattended operation. AnswerOptions comes first: a status from it is the exit status, while
// nullopt leaves the arguments to IsGoArgument. HelpText joins the program's own texts with the
// common ones and serves AnswerOptions for "--help".
bool IsGoArgument(const std::vector<std::string>& args) { return args.size() == 1 && args[0] == "go"; }

std::string HelpText(const ProgramDescription& program) {
  const std::string name(program.name);
  std::string text;
  text += "Usage: " + name + " [go]\n";
  text += "       " + name + " --help | --version\n\n";
  text += program.summary;
  text += "\n";
  text += program.go;
  text +=
      "  -h, --help   Show this help and exit.\n"
      "  --version    Show the version and exit.\n"
      "\n"
      "Any other argument beginning with '-' is a usage error. Other arguments are\n"
      "ignored, as they always were: only the single word \"go\" selects unattended\n"
      "operation.\n\n";
  text += program.details;
  text +=
      "\n"
      "Exit status:\n"
      "  0  the run ended (also for --help and --version);\n"
      "  2  a usage error;\n"
      "  N  an unexpected file or console failure, reported on standard error as\n"
      "     \"Runtime error N at PLACE.\" (N is the DOS error number).\n"
      "\n"
      "See " +
      name + "(1).\n";
  return text;
}

std::optional<int> AnswerOptions(const std::vector<std::string>& args, const ProgramDescription& program,
                                 std::ostream& out, std::ostream& err) {
  const std::string name(program.name);
  for (const std::string& arg : args) {
    // The empty test must come first: front() on an empty string is undefined.
    if (arg.empty() || arg.front() != '-') continue;
    int status = 0;
    if (arg == "--help" || arg == "-h") {
      out << HelpText(program) << std::flush;
    } else if (arg == "--version") {
      out << name << " " << SOLMARK_VERSION << "\n" << std::flush;
    } else {
      err << name << ": unknown option '" << arg << "'; see '" << name << " --help'\n" << std::flush;
      status = 2;
    }
    // Each branch has flushed by now, so a failed write shows in the stream's state. It overrides
    // the status chosen above, 0 or 2.
    if (!out || !err) {
      // A stream in a failed state drops further writes, so the state is reset to give the report
      // a chance even when err itself failed.
      err.clear();
      err << RuntimeErrorText({kDiskWriteError, "console output"}) << "\n" << std::flush;
      return kDiskWriteError;
    }
    return status;
  }
  return std::nullopt;
}

}  // namespace platform
