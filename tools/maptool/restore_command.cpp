// "maptool restore": the retired files of a directory renamed back, newest retirement first.
#include "tools/maptool/restore_command.h"

#include <algorithm>
#include <unordered_map>

#include "mapdupe/file_retirement.h"
#include "mapfile/number_parse.h"
#include "platform/files.h"
#include "platform/host_paths.h"
#include "tools/maptool/command_line.h"
#include "tools/maptool/command_support.h"

namespace maptool {
namespace {

constexpr size_t kPrefixLength = 3;  // "MAP", "SOL"

// "EGA" for a map base, "DAT" for a data-file base, "" for any other: the base must be MAP or SOL
// and a number text the catalogue converts.
std::string_view ExtensionOfBase(std::string_view base) {
  if (base.size() <= kPrefixLength || !mapfile::ParseInteger(base.substr(kPrefixLength))) return "";
  const std::string prefix = platform::ToUpperAscii(base.substr(0, kPrefixLength));
  if (prefix == "MAP") return "EGA";
  if (prefix == "SOL") return "DAT";
  return "";
}

// Every retired regular file of the current directory.
bool AllRetiredFiles(std::vector<RetiredFile>* files, std::string* error) {
  platform::DirectorySearch search;
  platform::DosError result = search.FindFirst("*", platform::kAttrAll);
  for (; result == platform::kOk; result = search.FindNext()) {
    const platform::FoundFile& found = search.found();
    std::optional<RetiredFile> file = RetiredFileOf(found.disk_name);
    if (file && platform::IsRegularFile(found.disk_name)) files->push_back(std::move(*file));
  }
  if (result != platform::kNoMoreFiles && result != platform::kFileNotFound) {
    *error = "cannot read the directory: " + DosErrorText(result);
    return false;
  }
  return true;
}

}  // namespace

const char kRestoreHelp[] =
    "Usage: maptool restore [DIR] [FILE...] [--dry-run] [--json]\n"
    "\n"
    "Brings back the files mapdupe retired in DIR (default: the current directory): MAPn.OLD or\n"
    "MAPn.001 ... MAPn.999 is renamed back to MAPn.EGA, SOLn.OLD ... to SOLn.DAT. When a file was\n"
    "retired several times, the newest retirement (the highest extension) comes back; an existing\n"
    "file is never replaced, so the others stay as they are. Each FILE is a retired file (only it\n"
    "comes back) or an original name such as MAP12.EGA (its newest retirement comes back); without\n"
    "FILEs every retired file is considered. The first argument is DIR when it names a directory.\n"
    "\n"
    "Options:\n"
    "  -n, --dry-run  say what would be restored, and rename nothing\n"
    "  --json         one JSON object instead of the lines\n"
    "  -h, --help     show this help\n"
    "\n"
    "Exit status: 0 nothing to restore, 1 retired files were found (and restored, unless --dry-run),\n"
    "2 usage error, a bad directory or FILE, or a rename that failed.\n";

std::optional<RetiredFile> RetiredFileOf(std::string_view disk_name) {
  const size_t dot = disk_name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view base = disk_name.substr(0, dot);
  const std::string_view extension = ExtensionOfBase(base);
  const int candidate = mapdupe::RetirementCandidate(disk_name.substr(dot + 1));
  if (extension.empty() || candidate < 0) return std::nullopt;
  return RetiredFile{std::string(disk_name), platform::ToUpperAscii(base) + "." + std::string(extension),
                     candidate};
}

std::optional<std::string> OriginalNameOf(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view extension = ExtensionOfBase(name.substr(0, dot));
  if (extension.empty() || platform::ToUpperAscii(name.substr(dot + 1)) != extension) return std::nullopt;
  return platform::ToUpperAscii(name);
}

bool ParseRestoreArguments(std::span<const std::string> args, RestoreRequest* request, bool* help,
                           std::string* error) {
  static const OptionSpec kOptions[] = {{"dry-run", 'n', false}, {"json", 0, false}, {"help", 'h', false}};
  ParsedArguments parsed;
  if (!ParseOptions(args, kOptions, &parsed, error)) return false;
  *help = parsed.Has("help");
  if (*help) return true;
  RestoreRequest result;
  size_t first_file = 0;
  if (!parsed.positional.empty()) {
    const std::string& first = parsed.positional[0];
    if (platform::IsDirectory(first) || first.find('/') != std::string::npos) {
      result.directory = first;
      first_file = 1;
    }
  }
  for (size_t i = first_file; i < parsed.positional.size(); ++i) {
    const std::string& name = parsed.positional[i];
    if (name.find('/') != std::string::npos) {
      *error = std::string(1, '"')
                   .append(FileNameText(name))
                   .append("\" is not a name in the directory; only the first argument can be one");
      return false;
    }
    result.files.push_back(name);
  }
  result.dry_run = parsed.Has("dry-run");
  result.json = parsed.Has("json");
  *request = std::move(result);
  return true;
}

bool CollectRetiredFiles(std::span<const std::string> names, std::vector<RetiredFile>* work,
                         std::string* error) {
  std::vector<RetiredFile> all;
  if (!AllRetiredFiles(&all, error)) return false;
  std::vector<RetiredFile> chosen;
  if (names.empty()) {
    chosen = std::move(all);
  } else {
    std::string bad;
    for (const std::string& name : names) {
      const std::string shown = FileNameText(name);
      if (RetiredFileOf(name)) {
        const std::optional<std::string> disk_name = platform::ResolveName(name);
        if (!disk_name || !platform::IsRegularFile(*disk_name)) {
          bad += shown + ": no such retired file here\n";
        } else {
          chosen.push_back(*RetiredFileOf(*disk_name));
        }
      } else if (const std::optional<std::string> original = OriginalNameOf(name)) {
        const size_t before = chosen.size();
        for (const RetiredFile& file : all) {
          if (file.target == *original) chosen.push_back(file);
        }
        if (chosen.size() == before) bad += shown + ": no retired copy of " + *original + " here\n";
      } else {
        bad += shown +
               ": neither a retired map or data file (MAPn or SOLn with .OLD or .001 to .999) nor "
               "MAPn.EGA or SOLn.DAT\n";
      }
    }
    if (!bad.empty()) {
      bad.pop_back();
      *error = bad;
      return false;
    }
  }
  std::sort(chosen.begin(), chosen.end(), [](const RetiredFile& a, const RetiredFile& b) {
    if (a.target != b.target) return a.target < b.target;
    if (a.candidate != b.candidate) return a.candidate > b.candidate;
    return a.disk_name < b.disk_name;
  });
  chosen.erase(
      std::unique(chosen.begin(), chosen.end(),
                  [](const RetiredFile& a, const RetiredFile& b) { return a.disk_name == b.disk_name; }),
      chosen.end());
  *work = std::move(chosen);
  return true;
}

std::vector<RestoreStep> RestoreFiles(const std::vector<RetiredFile>& work, bool dry_run) {
  std::vector<RestoreStep> steps;
  std::unordered_map<std::string, std::string> restored;  // target, from
  for (const RetiredFile& file : work) {
    RestoreStep step{file, RestoreOutcome::kLeft, ""};
    const auto earlier = restored.find(file.target);
    if (earlier != restored.end()) {
      step.detail = file.target + (dry_run ? " would be restored from " : " is restored from ") +
                    FileNameText(earlier->second);
    } else if (platform::ResolveName(file.target)) {
      step.detail = file.target + " exists";
    } else if (dry_run) {
      step.outcome = RestoreOutcome::kWouldRestore;
      restored.emplace(file.target, file.disk_name);
    } else if (const platform::DosError result = platform::RenameFile(file.disk_name, file.target);
               result != platform::kOk) {
      step.outcome = RestoreOutcome::kFailed;
      step.detail = DosErrorText(result);
    } else {
      step.outcome = RestoreOutcome::kRestored;
      restored.emplace(file.target, file.disk_name);
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

std::string RestoreLine(const RestoreStep& step) {
  const std::string name = FileNameText(step.file.disk_name);
  switch (step.outcome) {
    case RestoreOutcome::kRestored:
      return name + " restored to " + step.file.target;
    case RestoreOutcome::kWouldRestore:
      return name + " would be restored to " + step.file.target;
    case RestoreOutcome::kLeft:
      return name + " left as it is: " + step.detail;
    case RestoreOutcome::kFailed:
      return name + " cannot be restored to " + step.file.target + ": " + step.detail;
  }
  return "";
}

JsonValue RestoreJson(const std::vector<RestoreStep>& steps, bool dry_run) {
  JsonValue files = JsonValue::Array();
  for (const RestoreStep& step : steps) {
    JsonValue item = JsonValue::Object();
    item.Set("file", FileNameText(step.file.disk_name));
    item.Set("to", step.file.target);
    item.Set("outcome", step.outcome == RestoreOutcome::kRestored       ? "restored"
                        : step.outcome == RestoreOutcome::kWouldRestore ? "would-restore"
                        : step.outcome == RestoreOutcome::kLeft         ? "left"
                                                                        : "failed");
    item.Set("text", RestoreLine(step));
    files.Push(std::move(item));
  }
  JsonValue result = JsonValue::Object();
  result.Set("dry_run", dry_run);
  result.Set("files", std::move(files));
  return result;
}

int RunRestore(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  RestoreRequest request;
  bool help = false;
  std::string error;
  if (!ParseRestoreArguments(args, &request, &help, &error)) {
    err << "maptool restore: " << error << "\nRun 'maptool restore --help' for the options.\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  if (help) {
    out << kRestoreHelp;
    return static_cast<int>(ExitStatus::kSuccess);
  }
  std::vector<RestoreStep> steps;
  {
    ScopedDirectory directory;
    std::vector<RetiredFile> work;
    if (!directory.Enter(request.directory, &error) || !CollectRetiredFiles(request.files, &work, &error)) {
      for (size_t start = 0; start <= error.size();) {
        const size_t end = std::min(error.find('\n', start), error.size());
        err << "maptool restore: " << error.substr(start, end - start) << "\n";
        start = end + 1;
      }
      return static_cast<int>(ExitStatus::kError);
    }
    steps = RestoreFiles(work, request.dry_run);
  }
  bool failed = false;
  if (request.json) {
    out << RestoreJson(steps, request.dry_run).Serialize() << "\n";
  } else if (steps.empty()) {
    out << "No retired files to restore.\n";
  }
  for (const RestoreStep& step : steps) {
    const bool failure = step.outcome == RestoreOutcome::kFailed;
    failed = failed || failure;
    if (failure) {
      err << "maptool restore: " << RestoreLine(step) << "\n";
    } else if (!request.json) {
      out << RestoreLine(step) << "\n";
    }
  }
  if (failed) return static_cast<int>(ExitStatus::kError);
  return static_cast<int>(steps.empty() ? ExitStatus::kSuccess : ExitStatus::kFound);
}

}  // namespace maptool
