// "maptool restore": the retired files of a directory renamed back, newest retirement first, each map
// with the data file retired with it.
#include "tools/maptool/restore_command.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "mapdupe/file_retirement.h"
#include "mapfile/file_names.h"
#include "mapfile/number_parse.h"
#include "platform/directory.h"
#include "platform/directory_lock.h"
#include "platform/files.h"
#include "platform/host_paths.h"
#include "platform/shown_text.h"
#include "platform/signal_hold.h"
#include "tools/maptool/command_support.h"

namespace maptool {
namespace {

// Every retired regular file of directory.
bool AllRetiredFiles(platform::Directory& directory, std::vector<RetiredFile>* files, std::string* error) {
  // An error can come after some files were already added, so the list counts only when the result
  // is true.
  const platform::DosError result =
      platform::ForEachFound(directory, "*", platform::kAttrAll, [&](const platform::FoundFile& found) {
        std::optional<RetiredFile> file = RetiredFileOf(found.disk_name);
        // A directory or other special file whose name reads like a retirement is passed over. The
        // name is tested first, so other entries cost no look at the file itself.
        if (!file || !directory.IsRegularFile(found.disk_name)) return;
        // One that has gone meanwhile keeps time 0, the oldest: its rename will say that it has gone.
        platform::StatusChangeTime(found.disk_name, &file->changed);
        files->push_back(std::move(*file));
      });
  if (result != platform::kOk) {
    *error = "cannot read the directory: " + DosErrorText(result);
    return false;
  }
  return true;
}

// The parse result is used unchecked: target must be a name made by mapfile::OriginalName, as
// RetiredFileOf makes it.
bool IsMap(const RetiredFile& file) { return mapfile::ParseFileName(file.target)->is_map(); }

// "12" of "MAP12.EGA" or "SOL12.DAT".
std::string_view NumberTextOf(const RetiredFile& file) {
  // The parse result is a temporary, so the view returned must point into file.target. It holds
  // only while that RetiredFile stays where it is and keeps its target; PairDataFiles uses such
  // views as keys.
  return mapfile::ParseFileName(file.target)->number_text;
}

}  // namespace

// The rules told here are carried out by PairDataFiles (which data file belongs to a map) and
// RestoreFiles (what is left as it is), and the seconds by kSameRetirementWindow. A change to one
// needs the other changed too.
const char kRestoreHelp[] =
    "Usage: maptool restore [DIR] [FILE...] [--dry-run] [--json]\n"
    "\n"
    "Brings back the files mapdupe retired in DIR (default: the current directory): MAPn.OLD or\n"
    "MAPn.001 ... MAPn.999 is renamed back to MAPn.EGA, SOLn.OLD ... to SOLn.DAT. When a file was\n"
    "retired several times, the newest retirement comes back: the one retired last, by its change\n"
    "time (which the retiring rename set), whatever its extension. A map brings back its data file\n"
    "of the same retirement: the retired SOLn of its number changed first at or after the map,\n"
    "within 10 seconds, with no other retirement in between (on a tie, the one with the map's\n"
    "extension). A data file comes back on its own only when no map of its number is there,\n"
    "retired or not. An existing file is never replaced, so the others stay as they are. Each\n"
    "FILE is a retired file (it and its data file come back) or an original name such as\n"
    "MAP12.EGA (its newest retirement comes back); without FILEs every retired file is\n"
    "considered. The first argument is DIR when it names a directory; a FILE may have a path\n"
    "instead (DIR/MAP12.OLD).\n"
    "\n"
    "Options:\n"
    "  -n, --dry-run  say what would be restored, and rename nothing\n"
    "  --json         one JSON object instead of the lines\n"
    "  -h, --help     show this help\n"
    "\n"
    "Exit status: 0 every file was restored or rightly left as it is (also when there was nothing to\n"
    "restore), 2 usage error, a bad directory or FILE, or a rename that failed.\n";

// Judges by the name alone and does not look at the disk, so CollectRetiredFiles can also use it
// to tell what kind of FILE was given. The change time stays 0 and the pairing fields empty until
// AllRetiredFiles and PairDataFiles fill them.
std::optional<RetiredFile> RetiredFileOf(std::string_view disk_name) {
  const std::optional<mapfile::FileName> name = mapfile::ParseFileName(disk_name);
  if (!name || !name->is_retired() || !mapfile::ParseInteger(name->number_text)) return std::nullopt;
  return RetiredFile{
      std::string(disk_name), mapfile::OriginalName(*name), name->retirement, 0, "", "", false};
}

// Brings the copies of one target together, the newest first: MAP3.001 changed at 100 comes after
// MAP3.002 changed at 200. Equal times go by the higher candidate, and the disk name settles the
// rest, so the order never depends on how the directory was read. MAP sorts before SOL, so maps
// come ahead of data files, which RestoreFiles relies on.
void SortNewestFirst(std::vector<RetiredFile>* files) {
  std::sort(files->begin(), files->end(), [](const RetiredFile& a, const RetiredFile& b) {
    if (a.target != b.target) return a.target < b.target;
    if (a.changed != b.changed) return a.changed > b.changed;
    if (a.candidate != b.candidate) return a.candidate > b.candidate;
    return a.disk_name < b.disk_name;
  });
}

// Needs the whole directory's retirements in SortNewestFirst order: it finds a map's next
// retirement in the entry before it, and the newest map of a number by meeting it first. It links
// both ways, first each map to its data file, then each data file to a map. The lookups hold
// pointers and views into the vector, so nothing may be added, moved or sorted meanwhile.
void PairDataFiles(std::vector<RetiredFile>* files) {
  std::vector<int64_t> times;  // every change time, ascending
  std::unordered_map<std::string_view, std::vector<const RetiredFile*>> data_files;  // by number text
  for (const RetiredFile& file : *files) {
    times.push_back(file.changed);
    if (!IsMap(file)) data_files[NumberTextOf(file)].push_back(&file);
  }
  std::sort(times.begin(), times.end());
  // How many retirements were changed strictly between two times.
  const auto between = [&times](int64_t after, int64_t before) {
    // With times 100, 101 and 103, the count between 100 and 103 is 2 - 1 = 1. For two equal times
    // it comes out negative, not 0, so callers must test for more than 0.
    return std::lower_bound(times.begin(), times.end(), before) -
           std::upper_bound(times.begin(), times.end(), after);
  };
  for (size_t i = 0; i < files->size(); ++i) {
    RetiredFile& map = (*files)[i];
    if (!IsMap(map)) continue;
    map.data_file.clear();
    const auto candidates = data_files.find(NumberTextOf(map));
    if (candidates == data_files.end()) continue;
    // The map's next retirement is the one before it: same target, newer.
    const RetiredFile* next = i > 0 && (*files)[i - 1].target == map.target ? &(*files)[i - 1] : nullptr;
    const RetiredFile* best = nullptr;
    for (const RetiredFile* candidate : candidates->second) {
      const RetiredFile& data = *candidate;
      // A data file is changed at or after its map, never before it. Testing that first also keeps
      // the difference from being negative.
      if (data.changed < map.changed || data.changed - map.changed > kSameRetirementWindow) continue;
      // For a map retired at 100 and again at 104, a data file changed at 104 goes with the second
      // retirement. The count below would miss this, since it leaves out both end times. It also
      // keeps two retirements of one map from claiming the same data file.
      if (next != nullptr && data.changed >= next->changed) continue;
      // A retirement of any number counts: with the map at 100, another file at 102 and the data
      // file at 103, the two are not taken as one retirement.
      if (between(map.changed, data.changed) > 0) continue;
      // The earliest data file after the map wins. At equal times the one with the map's own
      // candidate replaces the one found so far; if none has it, the first in the sort order
      // stays.
      if (best == nullptr || data.changed < best->changed ||
          (data.changed == best->changed && data.candidate == map.candidate)) {
        best = &data;
      }
    }
    // The link is a name and not a pointer, so it still holds when CollectRetiredFiles copies
    // entries into another vector.
    if (best != nullptr) map.data_file = best->disk_name;
  }
  // Each data file's map: the one retired with it, else the newest retired map of its number (the
  // first of its target in this order).
  std::unordered_map<std::string_view, size_t> data_by_name;
  std::unordered_map<std::string_view, const RetiredFile*> newest_maps;  // by number text
  for (size_t i = 0; i < files->size(); ++i) {
    RetiredFile& file = (*files)[i];
    if (IsMap(file)) {
      // emplace keeps an entry that is already there, so the first map met for a number stays, and
      // that is the newest.
      newest_maps.emplace(NumberTextOf(file), &file);
      continue;
    }
    data_by_name.emplace(file.disk_name, i);
    file.map_file.clear();
    file.map_of_retirement = false;
  }
  // Every data file first gets the newest retired map of its number, as a fallback. The loop after
  // this one replaces it for the paired files, so the two must run in this order.
  for (const auto& [name, i] : data_by_name) {
    RetiredFile& data = (*files)[i];
    const auto newest = newest_maps.find(NumberTextOf(data));
    if (newest != newest_maps.end()) data.map_file = newest->second->disk_name;
  }
  for (const RetiredFile& map : *files) {
    if (map.data_file.empty()) continue;
    // The name was taken from a data file of this same vector, so at() finds it.
    RetiredFile& data = (*files)[data_by_name.at(map.data_file)];
    data.map_file = map.disk_name;
    data.map_of_retirement = true;
  }
}

// Gives the name as mapfile::OriginalName writes it and not as it was typed, since that is the
// form of RetiredFile::target, which the caller looks it up by. A retired name gives nothing.
std::optional<std::string> OriginalNameOf(std::string_view name) {
  const std::optional<mapfile::FileName> parsed = mapfile::ParseFileName(name);
  if (!parsed || parsed->is_retired() || !mapfile::ParseInteger(parsed->number_text)) return std::nullopt;
  return mapfile::OriginalName(*parsed);
}

// The request is built in a local and handed over only at the end, so a failure leaves *request
// untouched.
bool ParseRestoreRequest(const ParsedArguments& parsed, RestoreRequest* request, std::string* error) {
  RestoreRequest result;
  size_t first_file = 0;
  std::optional<std::string> directory;  // given, as DIR or as the path of a FILE
  if (!parsed.positional.empty()) {
    const std::string& first = parsed.positional[0];
    // A first argument ending in a slash counts as DIR even when no such directory exists, and is
    // not read as a FILE.
    if (platform::IsDirectory(first) || first.ends_with('/')) {
      directory = first;
      first_file = 1;
    }
  }
  // Directories are compared as given, less trailing slashes: "maps" and "maps/" are one.
  const auto trimmed = [](std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  };
  for (size_t i = first_file; i < parsed.positional.size(); ++i) {
    const std::string& name = parsed.positional[i];
    const size_t slash = name.rfind('/');
    // A bare name has no say in the directory: it belongs to DIR, or to the path another FILE
    // gives, even a later one. With "MAP1.OLD maps/MAP2.OLD" both are looked for in maps.
    if (slash == std::string::npos) {
      result.files.push_back(name);
      continue;
    }
    // For "/MAP1.OLD" the slash is at 0 and the part before it is empty, so the root is named
    // explicitly.
    const std::string file_directory = slash == 0 ? "/" : name.substr(0, slash);
    // Refuses a name that ends in a slash, having no file part, and a path other than the one
    // settled so far: "a/MAP1.OLD b/MAP2.OLD" fails at the second. Paths are compared as text, so
    // "./a" and "a" count as two.
    if (slash + 1 == name.size() || (directory && trimmed(*directory) != trimmed(file_directory))) {
      *error = std::string(1, '"')
                   .append(platform::ShownText(name))
                   .append("\" is not a file in ")
                   .append(directory ? platform::ShownText(*directory) : std::string("the directory"))
                   .append("; every FILE must be in one directory");
      return false;
    }
    directory = file_directory;
    result.files.push_back(name.substr(slash + 1));
  }
  if (directory) result.directory = *directory;
  result.dry_run = parsed.Has("dry-run");
  result.json = parsed.Has("json");
  *request = std::move(result);
  return true;
}

// Pairs over all retired files before choosing any, because whether a map and a data file belong
// together depends on the retirements between them, including those the names do not ask for.
// *work is set only on success.
bool CollectRetiredFiles(std::span<const std::string> names, std::vector<RetiredFile>* work,
                         std::string* error, platform::Directory& directory) {
  std::vector<RetiredFile> all;
  if (!AllRetiredFiles(directory, &all, error)) return false;
  SortNewestFirst(&all);
  PairDataFiles(&all);
  std::vector<RetiredFile> chosen;
  if (names.empty()) {
    chosen = std::move(all);
  } else {
    // Looked up by name, so that a FILE per retired file costs no pass over all of them.
    std::unordered_map<std::string_view, size_t> by_disk_name;
    // The indices for a target are added in the sorted order, so they run from the newest
    // retirement to the oldest.
    std::unordered_map<std::string_view, std::vector<size_t>> by_target;
    for (size_t i = 0; i < all.size(); ++i) {
      by_disk_name.emplace(all[i].disk_name, i);
      by_target[all[i].target].push_back(i);
    }
    // Every bad FILE is gathered before giving up, so one run reports them all, and a single bad
    // one means that nothing is chosen.
    std::string bad;
    for (const std::string& name : names) {
      const std::string shown = platform::ShownText(name);
      if (RetiredFileOf(name)) {
        // The entries are keyed by the name on the disk, so the name given is resolved to that
        // first.
        const std::optional<std::string> disk_name = directory.Resolve(name);
        const auto file = disk_name ? by_disk_name.find(*disk_name) : by_disk_name.end();
        if (file == by_disk_name.end()) {
          bad += shown + ": no such retired file here\n";
        } else {
          // A map's data file is not added here; RestoreFiles finds it through data_file.
          chosen.push_back(all[file->second]);
        }
      } else if (const std::optional<std::string> original = OriginalNameOf(name)) {
        const auto copies = by_target.find(*original);
        if (copies == by_target.end()) {
          bad += shown + ": no retired copy of " + *original + " here\n";
        } else {
          // All copies are taken, not just the newest: RestoreFiles brings back the first and
          // reports the others as left.
          for (const size_t i : copies->second) chosen.push_back(all[i]);
        }
      } else {
        bad += shown +
               ": neither a retired map or data file (MAPn or SOLn with .OLD or .001 to .999) nor "
               "MAPn.EGA or SOLn.DAT\n";
      }
    }
    if (!bad.empty()) {
      // Drops the last line feed, which would make RunRestore print an empty line.
      bad.pop_back();
      *error = bad;
      return false;
    }
  }
  // The choice follows the order of the arguments, so it is sorted again. That also puts repeats
  // side by side for std::unique, as when MAP1.OLD and MAP1.EGA are both given and pick the same
  // file.
  SortNewestFirst(&chosen);
  chosen.erase(
      std::unique(chosen.begin(), chosen.end(),
                  [](const RetiredFile& a, const RetiredFile& b) { return a.disk_name == b.disk_name; }),
      chosen.end());
  *work = std::move(chosen);
  return true;
}

// Expects work in SortNewestFirst order: the first copy of a target is the one that comes back,
// and maps have had their turn, bringing their data files along, before a data file is tried
// alone. Each file is tried once and gives one step, told to on_step as it happens.
std::vector<RestoreStep> RestoreFiles(const std::vector<RetiredFile>& work, bool dry_run,
                                      const std::function<void(const RestoreStep&)>& on_step) {
  // The renames act on the current directory, so it is the one read.
  platform::Directory& here = platform::CurrentDirectory();
  std::vector<RestoreStep> steps;
  // In a dry run this is the only record of which targets would be taken by then, since the disk
  // does not change.
  std::unordered_map<std::string, std::string> restored;  // target, from
  std::unordered_set<std::string> tried;                  // disk names
  // The map of a data file's number that is here (or would be, in a dry run), by the name it has.
  const auto map_here = [&](const RetiredFile& data) -> std::optional<std::string> {
    const std::string map =
        mapfile::OriginalName({.kind = mapfile::FileKind::kMap, .number_text = NumberTextOf(data)});
    // Asked before the disk, because in a dry run a map that would be restored is not there yet.
    if (restored.contains(map)) return map;
    const std::optional<std::string> disk_name = here.Resolve(map);
    if (disk_name && here.IsRegularFile(*disk_name)) return disk_name;
    return std::nullopt;
  };
  // alone: a data file that does not come with its map.
  const auto attempt = [&](const RetiredFile& file, bool alone) {
    // The rename and its line are one step: a signal that ends the program waits for the line.
    const platform::SignalHold hold;
    // Noted before the outcome is known, so a file that was left or failed is not tried and
    // reported again.
    tried.insert(file.disk_name);
    RestoreStep step{file, RestoreOutcome::kLeft, ""};
    // Tested before the disk: after a real rename the target exists as well, and this reason tells
    // which copy took its place.
    const auto earlier = restored.find(file.target);
    std::optional<std::string> map;
    if (earlier != restored.end()) {
      step.detail = file.target + (dry_run ? " would be restored from " : " is restored from ") +
                    platform::ShownText(earlier->second);
    } else if (const std::optional<std::string> existing = here.Resolve(file.target)) {
      step.detail = platform::ShownText(*existing) + " exists";
    } else if (alone && file.map_of_retirement) {
      // Had its map come back, this data file would have been tried with it and skipped by the
      // loop below. Reaching it alone means that the map was left, failed or was not asked for.
      step.detail = "it was retired with " + platform::ShownText(file.map_file) + ", which stays retired";
    } else if (alone && ((map = map_here(file)) || !file.map_file.empty())) {
      // The map that is here is named first, and the newest retired one only when there is none.
      // With neither, the data file goes on to be restored on its own.
      step.detail = platform::ShownText(map ? *map : file.map_file) + " was not retired with it";
    } else if (dry_run) {
      // Stands after all the reasons for leaving a file, so a dry run gives the same reasons as a
      // real one. What it cannot foretell is a rename that fails.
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
    // The signal hold lasts to the end of this lambda, so the caller's line is out before a
    // waiting signal acts. The reference is good only during the call, as a later step can move
    // the vector's contents.
    if (on_step) on_step(steps.back());
    return steps.back().outcome;
  };
  for (const RetiredFile& file : work) {
    if (tried.contains(file.disk_name)) continue;
    const RestoreOutcome outcome = attempt(file, !IsMap(file));
    // The data file follows only a map that came back (or would); otherwise it stays retired
    // beside its map.
    if ((outcome != RestoreOutcome::kRestored && outcome != RestoreOutcome::kWouldRestore) ||
        file.data_file.empty() || tried.contains(file.data_file)) {
      continue;
    }
    // The data file need not be in work, as when only its map was named, so its entry is made anew
    // from the name. That entry has no change time or pairing, which attempt does not read when
    // alone is false.
    if (const std::optional<RetiredFile> data = RetiredFileOf(file.data_file)) attempt(*data, false);
  }
  return steps;
}

std::string RestoreLine(const RestoreStep& step) {
  const std::string name = platform::ShownText(step.file.disk_name);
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
  // Reached only by a value outside the four cases.
  return "";
}

JsonValue RestoreJson(const std::vector<RestoreStep>& steps, bool dry_run) {
  JsonValue files = JsonValue::Array();
  for (const RestoreStep& step : steps) {
    JsonValue item = JsonValue::Object();
    item.Set("file", platform::ShownText(step.file.disk_name));
    item.Set("to", step.file.target);
    item.Set("outcome", step.outcome == RestoreOutcome::kRestored       ? "restored"
                        : step.outcome == RestoreOutcome::kWouldRestore ? "would-restore"
                        : step.outcome == RestoreOutcome::kLeft         ? "left"
                                                                        : "failed");
    // The same sentence as the plain output gives, so the two forms cannot drift apart.
    item.Set("text", RestoreLine(step));
    files.Push(std::move(item));
  }
  JsonValue result = JsonDocument();
  result.Set("dry_run", dry_run);
  result.Set("files", std::move(files));
  return result;
}

// Does not read request.directory: the renames act on the current directory, so the caller must
// have made the requested one current before. Failures go to err even with --json, which keeps out
// to the one JSON object.
int RunRestore(const RestoreRequest& request, std::ostream& out, std::ostream& err) {
  std::vector<RetiredFile> work;
  std::string error;
  if (!CollectRetiredFiles(request.files, &work, &error)) {
    // One prefixed line for each line of the error. For "a\nb" the starts are 0 and 2, and the
    // next, 4, lies past the size of 3 and ends the loop.
    for (size_t start = 0; start <= error.size();) {
      const size_t end = std::min(error.find('\n', start), error.size());
      err << "maptool restore: " << error.substr(start, end - start) << "\n";
      start = end + 1;
    }
    return StatusCode(ExitStatus::kError);
  }
  // A dry run renames nothing and goes without the lock.
  std::optional<platform::DirectoryLock> lock;
  if (!request.dry_run) lock.emplace(".");
  bool failed = false;
  // Each line is out before the next rename, so that a run cut short has said what it did.
  const std::vector<RestoreStep> steps = RestoreFiles(work, request.dry_run, [&](const RestoreStep& step) {
    const bool failure = step.outcome == RestoreOutcome::kFailed;
    failed = failed || failure;
    if (failure) {
      err << "maptool restore: " << RestoreLine(step) << std::endl;
    } else if (!request.json) {
      out << RestoreLine(step) << std::endl;
    }
  });
  // What was restored outlasts a power cut.
  if (const platform::DosError flushed = request.dry_run ? platform::kOk : platform::FlushCurrentDirectory();
      flushed != platform::kOk) {
    // The renames were already reported as restored, but the exit status still becomes an error,
    // as they may not survive a power cut.
    failed = true;
    err << "maptool restore: the directory cannot be flushed to the disk: " << DosErrorText(flushed) << "\n";
  }
  // Released only after the flush, and before the JSON is written, so a slow reader of that output
  // does not keep the directory locked.
  lock.reset();
  if (request.json) {
    out << RestoreJson(steps, request.dry_run).Serialize() << "\n";
  } else if (steps.empty()) {
    // Comes up only when no FILE was named, since a FILE that matches nothing has already ended
    // the run with an error.
    out << "No retired files to restore.\n";
  }
  // Files left as they are do not count as failures; only a failed rename or flush does.
  return StatusCode(failed ? ExitStatus::kError : ExitStatus::kSuccess);
}

}  // namespace maptool
