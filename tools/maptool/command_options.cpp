// The option parser and the usage error every maptool command shares.
#include "tools/maptool/command_options.h"

#include <optional>

#include "platform/shown_text.h"
#include "tools/maptool/command_support.h"

namespace maptool {
namespace {

// Added to every command's options by ParseCommandArguments, so a command's own table need not
// list it.
constexpr OptionSpec kHelpOption = {"help", 'h', false};

// Compares whole names; an abbreviation such as "--tit" is not found.
const OptionSpec* FindLong(std::span<const OptionSpec> specs, std::string_view name) {
  for (const OptionSpec& spec : specs) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindShort(std::span<const OptionSpec> specs, char name) {
  for (const OptionSpec& spec : specs) {
    // The test for 0 keeps an option without a short form from matching a zero character.
    if (spec.short_name != 0 && spec.short_name == name) return &spec;
  }
  return nullptr;
}

}  // namespace

bool ParseCommandArguments(const Subcommand& command, std::span<const std::string> args,
                           ParsedArguments* parsed, std::string* error) {
  // A copy, since the help option has to be appended. It may end with this function because
  // ParseOptions stores the names as strings of their own.
  std::vector<OptionSpec> specs(command.options.begin(), command.options.end());
  specs.push_back(kHelpOption);
  return ParseOptions(args, specs, parsed, error);
}

int UsageError(const Subcommand& command, std::string_view error, std::ostream& err) {
  err << "maptool " << command.name << ": " << error << "\nRun 'maptool " << command.name
      << " --help' for the options.\n";
  return StatusCode(ExitStatus::kUsage);
}

// Works for flags too, as ParseOptions stores them with an empty value.
bool ParsedArguments::Has(std::string_view name) const { return Value(name) != nullptr; }

const std::string* ParsedArguments::Value(std::string_view name) const {
  // Searches from the back, so the last occurrence of a repeated option wins. The pointer returned
  // is into options and holds only while that is unchanged.
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

bool ParsedArguments::OnlyDirectory(std::string* directory, std::string* error) const {
  if (positional.size() > 1) {
    *error = "only one directory can be given";
    return false;
  }
  *directory = positional.empty() ? "." : positional[0];
  return true;
}

bool ParseOptions(std::span<const std::string> args, std::span<const OptionSpec> specs,
                  ParsedArguments* parsed, std::string* error) {
  // Collected here and moved to *parsed only at the end, so a failed parse leaves *parsed as it
  // was.
  ParsedArguments result;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are too short to be options, so they are positional.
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
      // Splits at the first '=': in "--title=B=C" it is at 7, giving "--title" and "B=C". Without
      // one, substr takes the whole argument.
      const size_t equals = arg.find('=');
      shown = arg.substr(0, equals);
      spec = FindLong(specs, std::string_view(shown).substr(2));
      if (equals != std::string::npos) value = arg.substr(equals + 1);
    } else {
      shown = arg.substr(0, 2);
      spec = FindShort(specs, arg[1]);
      // Everything after the letter is the value, so "-tA" gives "A" and "-t=A" gives "=A".
      if (arg.size() > 2) value = arg.substr(2);
    }
    // Done after the lookup, which needs the option exactly as it was typed.
    shown = platform::ShownText(shown);
    shown.insert(shown.begin(), '\'');
    shown.push_back('\'');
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
      // Takes the next argument whatever it looks like, even "-5" or "--", and advances i so that
      // it is not read again as an option.
      value = args[++i];
    }
    // Stored under the long name even when the short one was typed, so Value("title") also finds
    // "-t".
    result.options.emplace_back(std::string(spec->name), value.value_or(""));
  }
  *parsed = std::move(result);
  return true;
}

}  // namespace maptool
