// The plan: the clean-up policy and the orphan rule run over a directory without acting.
#include "tools/maptool/plan.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "mapdupe/cleanup_policy.h"
#include "mapdupe/config_file.h"
#include "mapdupe/file_retirement.h"
#include "mapdupe/review.h"
#include "mapfile/file_names.h"
#include "mapfile/resolution.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/shown_text.h"
#include "sweeper/sweeper.h"

namespace maptool {
namespace {

using mapdupe::MapEntry;

// Why the platform would refuse to delete the file, or "" when it would not.
std::string DeletionRefusal(const std::string& disk_name) {
  // The rule starts at kNone, so a file the platform would delete gives the empty string, which
  // callers read as "not refused". Only the rule matters here; the call's return value is not
  // used.
  platform::DeleteRule rule = platform::DeleteRule::kNone;
  platform::DeleteRefusal(disk_name, &rule);
  switch (rule) {
    case platform::DeleteRule::kNone:
      return "";
    case platform::DeleteRule::kMissing:
      return "gone";
    case platform::DeleteRule::kDirectory:
      return "a directory";
    case platform::DeleteRule::kReadOnly:
      return "read-only";
    case platform::DeleteRule::kDirectoryWriteProtected:
      return "the directory is write-protected";
  }
  return "";
}

// The words for why the clean-up keeps or deletes a member of a planned group.
std::string PolicyReason(const mapdupe::PlannedGroup& group, const mapdupe::MapCatalogue& catalogue,
                         const mapdupe::PlannedMember& member, uint8_t max_resolution) {
  // The resolution the plan was made for, not the member's own: the texts explain the decision
  // against the display.
  const std::string max_name(mapfile::ResolutionName(max_resolution));
  switch (member.reason) {
    case mapdupe::CleanupReason::kEgaKept:
      return "EGA: an EGA display keeps it";
    case mapdupe::CleanupReason::kNotEga:
      return "not EGA: an EGA display keeps only its EGA copies";
    case mapdupe::CleanupReason::kAboveDisplay:
      return "above " + max_name + ": never deleted";
    case mapdupe::CleanupReason::kAtDisplay:
      return max_name + ", the best resolution the display shows";
    case mapdupe::CleanupReason::kBestShown:
      return "the best copy the display can show";
    case mapdupe::CleanupReason::kBelowBetterStays:
      // group.kept is a position within group.members, not a catalogue index, so it goes through
      // members first. It must be set whenever a member carries this reason.
      return "below " + max_name + ", and a better copy stays (MAP" +
             std::to_string(catalogue.entry(group.members[*group.kept].index).map_number) + ")";
  }
  return "";
}

// The data files sweeper go deletes after mapdupe go has deleted the files in gone: sweeper's own
// search and orphan rule over the directory as mapdupe go leaves it.
bool PlanSweep(std::unordered_set<std::string> gone, Plan* plan, std::string* error) {
  // Two views of one directory: here still lists every file, while after hides the maps in gone,
  // so the scan sees the state mapdupe go would leave.
  platform::Directory& here = platform::CurrentDirectory();
  platform::HidingDirectory after(here, std::move(gone));
  platform::DosError result = sweeper::ScanDataFiles(
      after, [&](const platform::FoundFile& found, std::optional<uint32_t> number, bool orphan) {
        // A name without a valid number is neither counted nor planned. The count comes before the
        // orphan test, so data files whose map stays are in it too.
        if (!number) return;
        ++plan->data_files_found;
        if (!orphan) return;
        PlannedDataFile file;
        file.disk_name = found.disk_name;
        file.number = *number;
        // Asked of the unhidden directory: if the data file is no orphan there, it became one only
        // because its map is in gone. If it is an orphan there already, it had no map to begin
        // with.
        file.map_deleted = !sweeper::IsListedOrphan(*number, here);
        file.refusal = DeletionRefusal(found.disk_name);
        file.refused = !file.refusal.empty();
        file.line = sweeper::DeletionLine(*number, !file.refused);
        plan->data_files.push_back(std::move(file));
      });
  // The hiding view keeps a failure of its own, which counts only when the scan itself reported
  // success; the scan's error comes first.
  if (result == platform::kOk) result = after.failure();
  if (result != platform::kOk) {
    *error = "cannot read the directory: " + DosErrorText(result);
    return false;
  }
  return true;
}

}  // namespace

// One kept or refused member is enough to make this false, since a refused file stays on the disk.
// An empty group would give true.
bool NoCopyStays(const std::vector<PlannedMember>& group) {
  return std::all_of(group.begin(), group.end(),
                     [](const PlannedMember& member) { return member.deleted && !member.refused; });
}

bool MakePlan(std::optional<uint8_t> max_resolution, Plan* plan, std::string* error) {
  *plan = Plan{};
  // An option given by the caller wins, and the configuration file is then not read at all.
  if (max_resolution) {
    plan->max_resolution = *max_resolution;
    plan->source = MaxResolutionSource::kOption;
  } else {
    mapdupe::ConfigSettings settings;
    // A configuration file that cannot be read arrives as an exception; it becomes an ordinary
    // failure with a message.
    try {
      const mapdupe::MaxResolutionChoice choice = mapdupe::ChooseMaxResolution(/*auto_mode=*/true, &settings);
      plan->max_resolution = choice.max_resolution;
      plan->source = choice.from_file ? MaxResolutionSource::kConfigFile : MaxResolutionSource::kDefault;
    } catch (const platform::RuntimeStop& stop) {
      *error = "mapdupe go would stop reading smconfig.dat: " + StopText(stop);
      return false;
    }
  }
  if (!ScanForReport(&plan->report, error)) return false;
  // Only an unreadable map ends the plan, because mapdupe go would stop there too. Maps left out
  // for other reasons stay in the report and planning goes on.
  for (const mapdupe::LeftOutMap& map : plan->report.left_out) {
    if (map.reason != mapdupe::LeftOutReason::kUnreadable) continue;
    *error = "mapdupe go would stop at " + platform::ShownText(map.found_name) +
             " before deleting anything: " + StopText(platform::RuntimeStop{map.error, map.place});
    return false;
  }

  // The plan mapdupe go's driver carries out.
  const mapdupe::MapCatalogue& catalogue = plan->report.catalogue;
  plan->cleanup = mapdupe::PlanCleanup(catalogue, plan->max_resolution);
  std::unordered_set<std::string> gone;
  // Groups and members are copied in the planner's order, so a position in plan->groups names the
  // same group in plan->cleanup.groups.
  for (const mapdupe::PlannedGroup& group : plan->cleanup.groups) {
    std::vector<PlannedMember> members;
    for (const mapdupe::PlannedMember& decision : group.members) {
      PlannedMember member;
      member.index = decision.index;
      member.deleted = decision.deleted;
      member.reason = PolicyReason(group, catalogue, decision, plan->max_resolution);
      if (member.deleted) {
        const MapEntry& entry = catalogue.entry(decision.index);
        member.refusal = DeletionRefusal(entry.found_name);
        member.refused = !member.refusal.empty();
        // A refused map stays on the disk, so it is kept out of gone and its data file does not
        // become an orphan. The reason then reads, for example, "not EGA: an EGA display keeps
        // only its EGA copies; the deletion will be refused: read-only".
        if (member.refused) {
          member.reason += "; the deletion will be refused: " + member.refusal;
        } else {
          gone.insert(entry.found_name);
        }
        member.line = mapdupe::DeletionLine(entry, !member.refused);
      }
      members.push_back(std::move(member));
    }
    plan->groups.push_back(std::move(members));
  }
  // Must come after the loop, when gone holds the accepted deletions of every group.
  return PlanSweep(std::move(gone), plan, error);
}

}  // namespace maptool
