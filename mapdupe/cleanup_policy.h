// The clean-up planner: the duplicate groups of a catalogue in review order and, for each member,
// what the unattended clean-up decides and why, computed once as data. The driver reviews the groups
// or carries the decisions out; maptool prints them (plan, report) without acting. Relies on
// grouping.h for the groups and their order and on DeleteCataloguedMap (file_retirement.h) for the
// deletions and their console lines.
#ifndef MAPDUPE_CLEANUP_POLICY_H_
#define MAPDUPE_CLEANUP_POLICY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mapdupe/catalogue.h"
#include "mapdupe/grouping.h"
#include "platform/console.h"

namespace mapdupe {

// Why the policy keeps or deletes a member, for a display whose best resolution is max_resolution.
enum class CleanupReason {
  kEgaKept,           // an EGA display keeps its EGA copies
  kNotEga,            // an EGA display deletes every copy that is not EGA
  kAboveDisplay,      // better than the display shows: never deleted
  kAtDisplay,         // the best resolution the display shows: kept
  kBestShown,         // below it, but the best copy the display can show: kept
  kBelowBetterStays,  // below it, and a better copy (the group's kept member) stays: deleted
};

struct PlannedMember {
  size_t index = 0;  // catalogue index
  bool deleted = false;
  CleanupReason reason = CleanupReason::kAtDisplay;
};

struct PlannedGroup {
  std::vector<PlannedMember> members;  // review order
  // Position (from 0) of the first member the display can show (resolution at most max_resolution):
  // the copy that stays when lower ones go. None when no member can be shown.
  std::optional<size_t> kept;

  // The members' catalogue indices in review order.
  DuplicateGroup Indices() const;
};

struct CleanupPlan {
  uint8_t max_resolution = 0;
  std::vector<PlannedGroup> groups;  // review order, groups of two or more

  // The members the plan deletes, in all groups.
  size_t Deletions() const;
};

// The policy for one group in review order. EGA display (max_resolution 1): every member that is not
// EGA is deleted. Otherwise: after the first member whose resolution is at most max_resolution, every
// member whose resolution is below max_resolution; nothing when no member is displayable.
PlannedGroup DecideGroup(std::span<const size_t> group, const MapCatalogue& catalogue,
                         uint8_t max_resolution);

// Every group of ReviewGroups (grouping.h) with DecideGroup's decisions.
CleanupPlan PlanCleanup(const MapCatalogue& catalogue, uint8_t max_resolution);

// Deletes the members the group's plan deletes, in review order, each writing its " deleted" or
// "Unable to delete " line (DeleteCataloguedMap). A refused deletion is reported and the clean-up
// goes on; the catalogue is not changed. Returns true when a member of the group is left (kept, or
// its deletion refused); false when no copy of the group's view stays.
bool CarryOutCleanup(const PlannedGroup& group, const MapCatalogue& catalogue, platform::Console& console);

}  // namespace mapdupe

#endif  // MAPDUPE_CLEANUP_POLICY_H_
