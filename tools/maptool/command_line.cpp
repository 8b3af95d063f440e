// The subcommand table, top-level help and version.
#include "tools/maptool/command_line.h"

#include "display/backend_choice.h"
#include "platform/fault_injection.h"
#include "platform/shown_text.h"
#include "tools/maptool/command_support.h"
#include "tools/maptool/export_command.h"
#include "tools/maptool/list_command.h"
#include "tools/maptool/make_command.h"
#include "tools/maptool/plan_command.h"
#include "tools/maptool/report_command.h"
#include "tools/maptool/restore_command.h"

#ifndef SOLMARK_VERSION
// Used only when the build does not define the version itself.
#define SOLMARK_VERSION "0"
#endif

namespace maptool {
namespace {

constexpr std::string_view kCommandListLine = "Run 'maptool --help' for the list of commands.\n";

// A command that works where its request says: parse the request, then run it.
template <typename Request, bool (*Parse)(const ParsedArguments&, Request*, std::string*),
          int (*Run)(const Request&, std::ostream&, std::ostream&)>
int RunAsGiven(const Subcommand& command, const ParsedArguments& args, std::ostream& out, std::ostream& err) {
  // Request, Parse and Run are template arguments, so each command gets a plain function of one
  // common signature that the table can point to, though the request types differ.
  Request request;
  std::string error;
  // A request that does not parse ends as a usage error, and Run is not called.
  if (!Parse(args, &request, &error)) return UsageError(command, error, err);
  return Run(request, out, err);
}

// A command that works in one directory, request.directory: it is the current directory while the
// command runs, and the one before it again afterwards.
template <typename Request, bool (*Parse)(const ParsedArguments&, Request*, std::string*),
          int (*Run)(const Request&, std::ostream&, std::ostream&)>
int RunInDirectory(const Subcommand& command, const ParsedArguments& args, std::ostream& out,
                   std::ostream& err) {
  Request request;
  std::string error;
  // Parsing comes before the directory change, so a wrong command line is reported without leaving
  // the current directory.
  if (!Parse(args, &request, &error)) return UsageError(command, error, err);
  // Must live until Run has returned, as its destructor is what goes back to the earlier
  // directory.
  ScopedDirectory directory;
  if (!directory.Enter(request.directory, &error)) {
    err << "maptool " << command.name << ": " << error << "\n";
    // The command line was well formed here, so this is kError and the message has no pointer to
    // --help.
    return StatusCode(ExitStatus::kError);
  }
  return Run(request, out, err);
}

// The table. Adding a command is one entry here.
std::span<const Subcommand> Table() {
  // Static, because Subcommands and FindSubcommand hand out a span and pointers into it. The order
  // here is the order of the help.
  static const Subcommand table[] = {
      {"make", "render a view of the Earth into a new map file MAPn.EGA and its SOLn.DAT", kMakeHelp,
       kMakeOptions, RunAsGiven<MakeRequest, ParseMakeRequest, RunMake>},
      {"list", "the maps of a directory as mapdupe catalogues them, and the files it leaves out", kListHelp,
       kListOptions, RunInDirectory<ListRequest, ParseListRequest, RunList>},
      {"plan", "what mapdupe go and then sweeper go would delete; changes nothing", kPlanHelp, kPlanOptions,
       RunInDirectory<PlanRequest, ParsePlanRequest, RunPlan>},
      {"report", "an HTML page with pictures of what mapdupe go and sweeper go would delete", kReportHelp,
       kReportOptions, RunAsGiven<ReportRequest, ParseReportRequest, RunReport>},
      {"restore", "bring retired files (.OLD, .001 to .999) back to MAPn.EGA and SOLn.DAT", kRestoreHelp,
       kRestoreOptions, RunInDirectory<RestoreRequest, ParseRestoreRequest, RunRestore>},
      {"export", "render map files to PNG as mapdupe's viewer shows them", kExportHelp, kExportOptions,
       RunAsGiven<ExportRequest, ParseExportRequest, RunExport>},
  };
  return table;
}

}  // namespace

std::span<const Subcommand> Subcommands() { return Table(); }

// Matches the whole name exactly. "help" is not in the table, so RunMaptool has to deal with it
// before calling this.
const Subcommand* FindSubcommand(std::string_view name) {
  for (const Subcommand& command : Table()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string TopLevelHelp() {
  std::string text =
      "Usage: maptool COMMAND [ARGUMENTS]\n"
      "       maptool --help | --version\n"
      "\n"
      "The companion of mapdupe and sweeper for directories of Solmark maps.\n"
      "\n"
      "Commands:\n";
  for (const Subcommand& command : Table()) {
    std::string name(command.name);
    // Pads to a fixed column: "make" gets five blanks, "restore" two. A name longer than nine
    // characters would be cut, so a longer command needs a larger number here.
    name.resize(9, ' ');  // the longest name, "restore", and two blanks
    text += "  " + name + std::string(command.summary) + "\n";
  }
  text +=
      "\n"
      "Run 'maptool COMMAND --help' (or 'maptool help COMMAND') for the arguments of a command.\n"
      "Exit status: 0 the command did what was asked, 1 'plan --exit-code' found something to delete,\n"
      "2 usage error or failure.\n";
  return text;
}

std::string VersionText() {
  // These two are named in every build; the others are added only if this build has them.
  std::string backends = "none, png";
  if (display::HaveWindowBackend()) backends += ", window (plug-in)";
  if (display::HaveTerminalBackend()) backends += ", terminal (plug-in)";
  std::string text = std::string("maptool ") + SOLMARK_VERSION + "\n" + "From solmark-tools " +
                     SOLMARK_VERSION + ": mapdupe, sweeper and maptool.\n" +
                     "Display backends of mapdupe's viewer: " + backends + ".\n";
  if (platform::kTestSeams) text += "Test seams are compiled in: this build is for testing only.\n";
  return text;
}

// The top-level forms are tried first, then the table. Asked-for help goes to out with success,
// while every message about a wrong call goes to err.
int RunMaptool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << TopLevelHelp();
    // The same text as --help, but on err and with the usage status, since no command was given.
    return StatusCode(ExitStatus::kUsage);
  }
  const std::string& first = args[0];
  // "help" counts as the top-level help only when alone; with more arguments it falls through to
  // the branch below.
  if (first == "--help" || first == "-h" || (first == "help" && args.size() == 1)) {
    out << TopLevelHelp();
    return StatusCode(ExitStatus::kSuccess);
  }
  if (first == "--version") {
    out << VersionText();
    return StatusCode(ExitStatus::kSuccess);
  }
  if (first == "help") {
    // A lone "help" was answered above, so there are at least two arguments here and args[1]
    // exists.
    if (args.size() > 2) {
      err << "maptool: 'help' takes one command name, as in 'maptool help make'.\n" << kCommandListLine;
      return StatusCode(ExitStatus::kUsage);
    }
    const Subcommand* command = FindSubcommand(args[1]);
    if (command == nullptr) {
      err << "maptool: there is no command '" << platform::ShownText(args[1]) << "'.\n" << kCommandListLine;
      return StatusCode(ExitStatus::kUsage);
    }
    out << command->help;
    return StatusCode(ExitStatus::kSuccess);
  }
  const Subcommand* command = FindSubcommand(first);
  if (command == nullptr) {
    // Only the wording depends on this. A single "-" is too short to be an option and is reported
    // as a command.
    const bool option = first.size() > 1 && first[0] == '-';
    err << "maptool: " << (option ? "there is no option '" : "there is no command '")
        << platform::ShownText(first) << "'.\n"
        << kCommandListLine;
    return StatusCode(ExitStatus::kUsage);
  }
  ParsedArguments parsed;
  std::string error;
  // subspan(1) drops the command's name, leaving its own arguments.
  if (!ParseCommandArguments(*command, args.subspan(1), &parsed, &error))
    return UsageError(*command, error, err);
  // Stands between parsing the options and running the command. So "make -r cga --help" prints the
  // help although the request is never checked, while an unknown option has already failed above.
  if (parsed.Has("help")) {
    out << command->help;
    return StatusCode(ExitStatus::kSuccess);
  }
  // Calls the table's RunAsGiven or RunInDirectory instance, which builds the request and whose
  // status becomes maptool's.
  return command->run(*command, parsed, out, err);
}

}  // namespace maptool
