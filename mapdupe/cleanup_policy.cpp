// The clean-up planner; see cleanup_policy.h.
#include "mapdupe/cleanup_policy.h"

#include <algorithm>

#include "mapdupe/file_retirement.h"

namespace mapdupe {

// Turns groups of duplicate maps into keep or delete decisions and then acts on them. PlanCleanup
// passes each review group through DecideGroup, which only reads the catalogue; CarryOutCleanup
// makes one planned group's deletions. Members are held as catalogue indices, so a plan must be
// carried out against the catalogue it was made from.
DuplicateGroup PlannedGroup::Indices() const {
  DuplicateGroup indices;
  indices.reserve(members.size());
  for (const PlannedMember& member : members) indices.push_back(member.index);
  return indices;
}

PlannedGroup DecideGroup(std::span<const size_t> group, const MapCatalogue& catalogue,
                         uint8_t max_resolution) {
  PlannedGroup plan;
  auto resolution_at = [&](size_t p) { return catalogue.entry(group[p]).resolution; };
  // Finished before the decisions start, because they compare positions with kept. With maximum 2
  // and resolutions 3, 1, 1, kept is 1 and only position 2 goes.
  for (size_t p = 0; p < group.size() && !plan.kept; ++p) {
    if (resolution_at(p) <= max_resolution) plan.kept = p;
  }
  for (size_t p = 0; p < group.size(); ++p) {
    PlannedMember member;
    member.index = group[p];
    const uint8_t resolution = resolution_at(p);
    if (max_resolution == 1) {
      member.deleted = resolution != 1;
      member.reason = member.deleted ? CleanupReason::kNotEga : CleanupReason::kEgaKept;
    } else if (resolution > max_resolution) {
      member.reason = CleanupReason::kAboveDisplay;
    } else if (resolution == max_resolution) {
      member.reason = CleanupReason::kAtDisplay;
    } else {
      // Below the display's best: it goes when a better copy the display can show comes first.
      member.deleted = p > *plan.kept;
      member.reason = member.deleted ? CleanupReason::kBelowBetterStays : CleanupReason::kBestShown;
    }
    plan.members.push_back(member);
  }
  return plan;
}

CleanupPlan PlanCleanup(const MapCatalogue& catalogue, uint8_t max_resolution) {
  CleanupPlan plan;
  plan.max_resolution = max_resolution;
  for (const std::span<const size_t> group : ReviewGroups(catalogue)) {
    plan.groups.push_back(DecideGroup(group, catalogue, max_resolution));
  }
  return plan;
}

size_t CleanupPlan::Deletions() const {
  size_t count = 0;
  for (const PlannedGroup& group : groups) {
    for (const PlannedMember& member : group.members) count += member.deleted;
  }
  return count;
}

bool CarryOutCleanup(const PlannedGroup& group, const MapCatalogue& catalogue, platform::Console& console) {
  bool left = false;
  for (const PlannedMember& member : group.members) {
    // The deletion stands left of the ||, so it runs even when an earlier member has already set
    // left.
    left = (member.deleted ? !DeleteCataloguedMap(catalogue.entry(member.index), console) : true) || left;
  }
  return left;
}

}  // namespace mapdupe
