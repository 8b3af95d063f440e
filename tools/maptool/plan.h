// What "mapdupe go" and then "sweeper go" would do in a directory, changing nothing: the duplicate
// groups in review order, each member kept or deleted by the clean-up policy and why, the console
// lines of the deletions (refusals included), and the data files the orphan cleaner would then
// delete. Relies on mapdupe's clean-up planner, catalogue and configuration reader and on sweeper's
// orphan rule, so the plan is theirs, not a second copy. The model of "maptool plan" and "maptool
// report" (plan_command.h, report_command.h), below both.
#ifndef TOOLS_MAPTOOL_PLAN_H_
#define TOOLS_MAPTOOL_PLAN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mapdupe/cleanup_policy.h"
#include "tools/maptool/command_support.h"

namespace maptool {

// Where the maximum resolution came from.
enum class MaxResolutionSource { kConfigFile, kDefault, kOption };

struct PlannedMember {
  size_t index = 0;      // catalogue index
  bool deleted = false;  // the policy deletes it
  bool refused = false;  // ... but the platform will refuse: the file stays
  std::string refusal;   // why it will be refused ("read-only", "a directory", ...)
  std::string reason;    // why it is kept or deleted
  std::string line;      // for a deletion, the line mapdupe go writes
};

struct PlannedDataFile {
  std::string disk_name;
  uint32_t number = 0;
  bool map_deleted = false;  // its map goes with mapdupe go (else it has none already)
  bool refused = false;
  std::string refusal;
  std::string line;  // the line sweeper go writes

  // Why sweeper go deletes it: "its map goes with mapdupe go" or "no map file", and the refusal
  // when the deletion will be refused.
  std::string Why() const {
    std::string why = map_deleted ? "its map goes with mapdupe go" : "no map file";
    if (refused) why += "; " + refusal;
    return why;
  }
};

struct Plan {
  uint8_t max_resolution = 0;
  MaxResolutionSource source = MaxResolutionSource::kDefault;
  CatalogueReport report;
  mapdupe::CleanupPlan cleanup;                    // the planner's decisions, as mapdupe go acts on them
  std::vector<std::vector<PlannedMember>> groups;  // review order
  uint64_t data_files_found = 0;                   // data files with a valid number
  std::vector<PlannedDataFile> data_files;         // those sweeper go deletes, in its order
};

// Whether mapdupe go would leave no member of the group (every one deleted, none refused): on an
// EGA display, a group without an EGA copy. Plan and report say so with kNoCopyStays.
bool NoCopyStays(const std::vector<PlannedMember>& group);
inline constexpr char kNoCopyStays[] = "no copy of this view stays";

// Plans the current directory. max_resolution unset: the one mapdupe go takes
// (mapdupe::ChooseMaxResolution). On success returns true. On failure returns false with the reason in
// *error: the directory cannot be read, or mapdupe go would itself stop (a map file or the
// configuration file that cannot be read) before deleting anything.
bool MakePlan(std::optional<uint8_t> max_resolution, Plan* plan, std::string* error);

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_PLAN_H_
