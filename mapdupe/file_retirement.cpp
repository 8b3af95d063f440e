// Retirement to .old / .001-.999 and deletion of map files; see file_retirement.h.
#include "mapdupe/file_retirement.h"

#include <functional>
#include <string>

#include "mapfile/file_names.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"
#include "platform/signal_hold.h"
#include "platform/write_all.h"

namespace mapdupe {
namespace {

// platform::IsPresent, with a failure to close the file it opened stopping the run.
bool Present(std::string_view name) {
  platform::DosError closed = platform::kOk;
  const bool present = platform::IsPresent(name, &closed);
  platform::Check(closed, "closing " + std::string(name));
  return present;
}

// Each deletion is reported as its act's last step (ReportAct): the line is out before the next
// deletion, so a failing output stops the run at once. A refusal's reason, in the system's words,
// goes to standard error beside the dialogue's own line.
void ReportDeletion(const MapEntry& entry, platform::DosError result, platform::Console& console) {
  console.ReportAct(DeletionLine(entry, result == platform::kOk));
  if (const std::optional<std::string> reason = platform::FailureReason();
      result != platform::kOk && reason) {
    platform::WriteToStandardError("mapdupe: cannot delete " + entry.found_name + ": " + *reason + "\n");
  }
}

// The reason to act on a catalogued map, tested again just before the act: the file under the found
// name, in its own letters, is still the one the scan read (the same file, size and time). Names are
// looked up without regard to case, so once the catalogued file has gone the lookup could find
// another one (a twin in other letters, or a newcomer), and a file put in its place since the scan
// was never catalogued: neither is acted on.
bool StillCatalogued(const MapEntry& entry) {
  return platform::IdentityOf(entry.found_name) == entry.identity;
}

// Tests and renames the on-disk file disk_name while the console line and the new name are built
// from shown_name (the two name the same file apart from letter case), with still_wanted (when
// given) tested last, right before the rename: when it no longer holds the file counts as not found.
// True when the file was renamed.
bool Retire(std::string_view shown_name, std::string_view disk_name, platform::Console& console,
            const std::function<bool()>& still_wanted = nullptr) {
  if (!Present(disk_name)) {
    console.WriteLine(std::string(shown_name) + " not found");
    return false;
  }
  const size_t dot = shown_name.find('.');
  const std::string base(shown_name.substr(0, dot));
  const std::string extension(dot == std::string_view::npos ? std::string_view()
                                                            : shown_name.substr(dot + 1));
  std::string candidate = mapfile::RetirementExtension(0);
  int counter = 0;
  // A candidate that is another name of this very file is a retirement cut short: it is finished.
  while (Present(base + "." + candidate) && !platform::SameFile(disk_name, base + "." + candidate)) {
    if (++counter == mapfile::kRetirementCandidates)
      platform::Stop(platform::kFileNotFound, "finding a free name for " + std::string(shown_name));
    candidate = mapfile::RetirementExtension(counter);
  }
  // The rename and its line are one step: a signal waits for the line, and a line that cannot be
  // written is told on standard error.
  console.BeginAct();
  const platform::SignalHold hold;
  if (still_wanted && !still_wanted()) {
    console.WriteLine(std::string(shown_name) + " not found");
    return false;
  }
  // A name without a dot is the same file as that name with a trailing dot; rename the file itself.
  const std::string retired = base + "." + candidate;
  platform::ClearFailureReason();
  // A refused rename stops the run; the stop names the system's reason.
  if (const platform::DosError renamed = platform::RenameFile(disk_name, retired)) {
    const std::optional<std::string> reason = platform::FailureReason();
    platform::Stop(renamed, "renaming " + std::string(disk_name) + " to " + retired +
                                (reason ? " (" + *reason + ")" : std::string()));
  }
  console.ReportAct(base + "." + extension + " renamed to " + retired);
  return true;
}

}  // namespace

void RetireFile(std::string_view name, platform::Console& console) { Retire(name, name, console); }

std::string DeletionName(const MapEntry& entry) {
  return HasCanonicalNumber(entry) ? mapfile::ShownDeletedMapName(std::to_string(entry.map_number))
                                   : entry.found_name;
}

std::string DeletionLine(const MapEntry& entry, bool deleted) {
  return deleted ? DeletionName(entry) + " deleted" : "Unable to delete " + DeletionName(entry);
}

bool DeleteCataloguedMap(const MapEntry& entry, platform::Console& console) {
  // The deletion and its line are one step (as a rename in Retire).
  console.BeginAct();
  const platform::SignalHold hold;
  platform::ClearFailureReason();
  const platform::DosError result =
      platform::DeleteFileIf(entry.found_name, [&] { return StillCatalogued(entry); });
  ReportDeletion(entry, result, console);
  return result == platform::kOk;
}

void RetireCataloguedMap(const MapEntry& entry, platform::Console& console) {
  const bool canonical = HasCanonicalNumber(entry);
  const std::string number =
      canonical ? std::to_string(entry.map_number) : mapfile::NumberText(entry.found_name);
  const std::string shown = canonical ? mapfile::ShownRetiredMapName(number) : entry.found_name;
  bool retired = false;
  if (StillCatalogued(entry)) {
    retired = Retire(shown, entry.found_name, console, [&] { return StillCatalogued(entry); });
  } else {
    console.WriteLine(shown + " not found");
  }
  const std::string data_file = mapfile::ShownRetiredDataFileName(number);
  // A map left alone because another file holds its name (in any letter case) keeps the data file
  // that goes with that name; only a map that is gone lets its data file go.
  if (!retired && platform::IsRegularFile(shown) && Present(data_file)) {
    console.WriteLine(data_file + " kept: " + shown + " was replaced");
    return;
  }
  RetireFile(data_file, console);
}

}  // namespace mapdupe
