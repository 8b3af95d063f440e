// "maptool restore": brings back what mapdupe's review retired (a map MAPn.EGA or data file SOLn.DAT
// renamed to ".old" or the first free of ".001" to ".999"), the newest retirement first when a file
// was retired several times (the one renamed last, by its change time), and with a map the data file
// of the same retirement, never over an existing file. Owns the choice and order of the renames;
// relies on file_retirement.h for the retirement extensions and on platform/files.h for renames
// that never replace a file.
#ifndef TOOLS_MAPTOOL_RESTORE_COMMAND_H_
#define TOOLS_MAPTOOL_RESTORE_COMMAND_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"
#include "platform/directory.h"
#include "tools/maptool/command_options.h"

namespace maptool {

using json::JsonValue;

struct RestoreRequest {
  std::string directory = ".";
  std::vector<std::string> files;  // names given; none means every retired file
  bool dry_run = false;
  bool json = false;
};

// A retired map or data file.
struct RetiredFile {
  std::string disk_name;  // as on disk, e.g. "map12.001"
  std::string target;     // the name it goes back to, in capitals: "MAP12.EGA"
  int candidate = 0;      // its retirement extension: 0 for .old, 1 to 999 for .001 to .999
  int64_t changed = 0;    // when it was retired: its change time, in nanoseconds since 1970
  std::string data_file;  // a map's: the disk name of its data file of the same retirement, or ""
  // A data file's: the disk name of the map retired with it (map_of_retirement true), else of the
  // newest retired map of its number, else "".
  std::string map_file;
  bool map_of_retirement = false;
};

// How far after its map a data file retired with it may be changed (the review renames the two one
// right after the other).
inline constexpr int64_t kSameRetirementWindow = int64_t{10} * 1'000'000'000;

// Puts files in the order they are tried: by target, and for one target the newest retirement first
// (the latest change time: retiring renames, which sets it; on a tie the higher extension, as
// retiring takes the first free of .old, .001, ...).
void SortNewestFirst(std::vector<RetiredFile>* files);

// Sets the data_file of every map among files to its data file of the same retirement: of the
// retired SOLn files with the map's number text, the earliest changed at or after the map, no later
// than kSameRetirementWindow after it, with no other file of files changed in between, and before
// the next retirement of that map; on a tie the one with the map's extension. Sets the map_file of
// every data file to that map, or else to the newest retired map of its number. files must be in
// SortNewestFirst order.
void PairDataFiles(std::vector<RetiredFile>* files);

// The retired file a name stands for: "MAP" or "SOL" (any case) and a map number text that the
// catalogue converts ("12", "007", "$1F"), then "." and a retirement extension; the target is the
// base in capitals with ".EGA" or ".DAT". nullopt for any other name.
std::optional<RetiredFile> RetiredFileOf(std::string_view disk_name);

// The original name a name stands for: "MAP" + number text + ".EGA" or "SOL" + number text + ".DAT"
// in any letter case, in capitals; nullopt for any other name.
std::optional<std::string> OriginalNameOf(std::string_view name);

inline constexpr OptionSpec kRestoreOptions[] = {{"dry-run", 'n', false}, {"json", 0, false}};

// The request of the parsed arguments of "restore": [DIR] [FILE...] [--dry-run] [--json]. The first
// argument is DIR when it names a directory (or ends in "/"). A FILE may have a path: its directory
// is then DIR (every FILE and DIR, if given, must name the same one), its last part the name.
bool ParseRestoreRequest(const ParsedArguments& parsed, RestoreRequest* request, std::string* error);

// The retired files of directory to restore, in SortNewestFirst order, each map with its
// data_file (PairDataFiles among every retired file here). names empty: every regular file that is a
// retired file. Otherwise each name is a retired file (that one) or an original name (all its
// retired copies). On success returns true. On failure (a name that is neither, or names no file
// here) returns false with one line per bad name in *error, and *work is unspecified.
bool CollectRetiredFiles(std::span<const std::string> names, std::vector<RetiredFile>* work,
                         std::string* error, platform::Directory& directory = platform::CurrentDirectory());

enum class RestoreOutcome { kRestored, kWouldRestore, kLeft, kFailed };

struct RestoreStep {
  RetiredFile file;
  RestoreOutcome outcome = RestoreOutcome::kLeft;
  std::string detail;  // kLeft: why; kFailed: the error
};

// Restores the files in order, each by a rename that never replaces a file; one whose target exists
// (in any letter case: the detail names the file there), or was restored from a newer retirement
// just before, is left as it is. Right after a map is restored, its data_file is restored the same
// way (its step follows the map's), and is not tried again where it comes in work. A data file on
// its own comes back only when no map of its number is here in any form (MAPn.EGA or retired):
// one retired with a map that stays retired, or beside a map it was not retired with, is left as
// it is, so that a map never gets the data file of another. A failed rename is recorded and the
// others go on. Each step goes to on_step (when given) as soon as it is made, before the next
// rename. dry_run: decides the same way and renames nothing.
std::vector<RestoreStep> RestoreFiles(const std::vector<RetiredFile>& work, bool dry_run,
                                      const std::function<void(const RestoreStep&)>& on_step = nullptr);

// The line of one step, e.g. "map12.001 restored to MAP12.EGA".
std::string RestoreLine(const RestoreStep& step);
JsonValue RestoreJson(const std::vector<RestoreStep>& steps, bool dry_run);

// The command, in the current directory (the table enters request.directory): a line per file on
// out (failures on err), each written out as its rename is made. Returns 0 when every file was restored or
// rightly left as it is (or there was nothing to restore), 2 on a bad name or a failed rename.
int RunRestore(const RestoreRequest& request, std::ostream& out, std::ostream& err);

extern const char kRestoreHelp[];

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_RESTORE_COMMAND_H_
