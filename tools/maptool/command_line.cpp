// The subcommand table, top-level help and the shared option parser.
#include "tools/maptool/command_line.h"

#include <array>
#include <optional>

#include "tools/maptool/export_command.h"
#include "tools/maptool/list_command.h"
#include "tools/maptool/make_command.h"
#include "tools/maptool/plan_command.h"
#include "tools/maptool/report_command.h"
#include "tools/maptool/restore_command.h"

#ifndef SOLMARK_VERSION
#define SOLMARK_VERSION "0"
#endif

namespace maptool {
namespace {

constexpr std::array<Subcommand, 6> kSubcommands = {{
    {"make", "render a view of the Earth into a new map file MAPn.EGA and its SOLn.DAT", RunMake},
    {"list", "the maps of a directory as mapdupe catalogues them, and the files it leaves out", RunList},
    {"plan", "what mapdupe go and then sweeper go would delete; changes nothing", RunPlan},
    {"report", "an HTML page with pictures of what mapdupe go and sweeper go would delete", RunReport},
    {"restore", "bring retired files (.OLD, .001 to .999) back to MAPn.EGA and SOLn.DAT", RunRestore},
    {"export", "render map files to PNG as mapdupe's viewer shows them", RunExport},
}};

const Subcommand* FindSubcommand(std::string_view name) {
  for (const Subcommand& command : kSubcommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

const OptionSpec* FindLong(std::span<const OptionSpec> specs, std::string_view name) {
  for (const OptionSpec& spec : specs) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindShort(std::span<const OptionSpec> specs, char name) {
  for (const OptionSpec& spec : specs) {
    if (spec.short_name != 0 && spec.short_name == name) return &spec;
  }
  return nullptr;
}

}  // namespace

std::span<const Subcommand> Subcommands() { return kSubcommands; }

std::string TopLevelHelp() {
  std::string text =
      "Usage: maptool COMMAND [ARGUMENTS]\n"
      "       maptool --help | --version\n"
      "\n"
      "The companion of mapdupe and sweeper for directories of Solmark maps.\n"
      "\n"
      "Commands:\n";
  for (const Subcommand& command : kSubcommands) {
    std::string name(command.name);
    name.resize(9, ' ');  // the longest name, "restore", and two blanks
    text += "  " + name + std::string(command.summary) + "\n";
  }
  text +=
      "\n"
      "Run 'maptool COMMAND --help' for the arguments of a command.\n"
      "Exit status: 0 success, 1 something was found, 2 usage error or failure.\n";
  return text;
}

std::string VersionLine() { return std::string("maptool ") + SOLMARK_VERSION + "\n"; }

int RunMaptool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << TopLevelHelp();
    return static_cast<int>(ExitStatus::kUsage);
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h" || (first == "help" && args.size() == 1)) {
    out << TopLevelHelp();
    return static_cast<int>(ExitStatus::kSuccess);
  }
  if (first == "--version") {
    out << VersionLine();
    return static_cast<int>(ExitStatus::kSuccess);
  }
  if (first == "help") {
    const Subcommand* command = args.size() == 2 ? FindSubcommand(args[1]) : nullptr;
    if (command == nullptr) {
      err << "maptool: 'help' takes the name of one command\nRun 'maptool --help' for the list of "
             "commands.\n";
      return static_cast<int>(ExitStatus::kUsage);
    }
    const std::array<std::string, 1> help_flag = {"--help"};
    return command->run(help_flag, out, err);
  }
  if (const Subcommand* command = FindSubcommand(first)) return command->run(args.subspan(1), out, err);
  err << "maptool: unknown command '" << first << "'\nRun 'maptool --help' for the list of commands.\n";
  return static_cast<int>(ExitStatus::kUsage);
}

bool ParsedArguments::Has(std::string_view name) const { return Value(name) != nullptr; }

const std::string* ParsedArguments::Value(std::string_view name) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

bool ParseOptions(std::span<const std::string> args, std::span<const OptionSpec> specs,
                  ParsedArguments* parsed, std::string* error) {
  ParsedArguments result;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      result.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const OptionSpec* spec = nullptr;
    std::string shown;  // the option as the user wrote it, for messages
    std::optional<std::string> value;
    if (arg[1] == '-') {
      const size_t equals = arg.find('=');
      shown = arg.substr(0, equals);
      spec = FindLong(specs, std::string_view(shown).substr(2));
      if (equals != std::string::npos) value = arg.substr(equals + 1);
    } else {
      shown = arg.substr(0, 2);
      spec = FindShort(specs, arg[1]);
      if (arg.size() > 2) value = arg.substr(2);
    }
    if (spec == nullptr) {
      *error = "unknown option " + shown;
      return false;
    }
    if (!spec->takes_value && value) {
      *error = "option " + shown + " takes no value";
      return false;
    }
    if (spec->takes_value && !value) {
      if (i + 1 >= args.size()) {
        *error = "option " + shown + " needs a value";
        return false;
      }
      value = args[++i];
    }
    result.options.emplace_back(std::string(spec->name), value.value_or(""));
  }
  *parsed = std::move(result);
  return true;
}

}  // namespace maptool
