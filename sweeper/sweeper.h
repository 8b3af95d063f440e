// SWEEPER, the orphan data-file cleaner: finds each data file SOLn.DAT of the current directory whose
// map file MAPn.EGA is missing, lets the user mark it (or marks it unattended), and deletes the marked
// files after one final confirmation. Owns the run's counters and marked list; reads the directory
// through platform/directory.h and relies on the platform layer for the deletion and the console
// (standard input/output).
#ifndef SWEEPER_SWEEPER_H_
#define SWEEPER_SWEEPER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/directory.h"

namespace sweeper {

// The largest map number a data file can carry.
inline constexpr uint32_t kMaxDataFileNumber = 65535;

// The number of a data-file name as the directory search returns it ("SOL12.DAT" gives 12): the
// characters between the leading "SOL" and the trailing ".DAT". Returns nullopt, so the name is passed
// over, when that part is empty, holds anything but the digits 0 to 9, begins with "0", or has a value
// above kMaxDataFileNumber (however many digits it has), and for a name not of the form SOL*.DAT.
std::optional<uint32_t> DataFileNumber(std::string_view name);

// The orphan rule: data file number (DataFileNumber) is an orphan when map_present says its map
// (mapfile::MapFileName, found in any letter case) is not there.
bool IsOrphan(uint32_t number, const std::function<bool(const std::string&)>& map_present);

// The orphan rule as SWEEPER's search applies it: no spelling of the map is a regular file, by the
// directory's listing (platform::Directory::ListedRegularFile), without a system call per data file.
bool IsListedOrphan(uint32_t number, platform::Directory& directory);

// SWEEPER's search of directory: f(found, number, orphan) for every entry SOL*.DAT in search order,
// number its DataFileNumber (nullopt: the name is passed over) and orphan IsListedOrphan's answer
// (false without a number). Returns platform::SearchEnd of the search: kOk, or the failure that
// ended it. What "sweeper go" would delete in a directory as another program will leave it is this
// search over a view of that directory (platform::HidingDirectory).
platform::DosError ScanDataFiles(platform::Directory& directory,
                                 const std::function<void(const platform::FoundFile& found,
                                                          std::optional<uint32_t> number, bool orphan)>& f);

// SWEEPER's line for data file number after its deletion was tried: "SOL12.DAT deleted", or
// "SOL12.DAT NOT deleted - file error".
std::string DeletionLine(uint32_t number, bool deleted);

// SWEEPER's stronger rule, built on the rule of presence (platform::Directory::IsPresent): true when
// the map file is present (it can be opened for reading), and also when it is a file that cannot be
// opened (unreadable, or refused for the moment): its data file belongs to a map that exists and
// must not be deleted. A directory or anything else that is not a file is no map. A failure to close
// the map after a successful open is unexpected and stops the program (platform::RuntimeStop). Asks
// the disk: this is the test made just before each deletion. The search itself gives the same answer
// from the directory listing (IsListedOrphan).
bool MapFilePresent(const std::string& map_name,
                    platform::Directory& directory = platform::CurrentDirectory());

// Runs SWEEPER in the current directory over console with the given arguments ("go"
// alone is unattended operation, see platform/command_line.h) and returns the exit status, 0.
// Unexpected failures of the console, the directory search or of closing a map file raise the
// program-wide stop (platform::RuntimeStop); deletions refused by the platform are reported on a line
// of their own and the run goes on. End of input at the final confirmation counts as No. A map file
// that is there but cannot be opened (unreadable) still keeps its data file, and so does one that has
// come back since the scan or the question: each deletion tests the map again just before it is
// made, and a map found then gives the line of a refused deletion. Nothing is deleted
// before the summary has been written out, and each deletion line is written out before the next
// deletion, so a failing output stops the run before any further deletion.
int RunSweeper(const std::vector<std::string>& args, platform::Console& console);

}  // namespace sweeper

#endif  // SWEEPER_SWEEPER_H_
