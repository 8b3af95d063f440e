// The unattended clean-up of one sorted duplicate group: keeps the best copies the display can show
// and deletes the lower-resolution ones outright. Relies on the group order of grouping.h and on
// DeleteCataloguedMap (file_retirement.h) for the deletions and their console lines.
#ifndef MAPDUPE_CLEANUP_POLICY_H_
#define MAPDUPE_CLEANUP_POLICY_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mapdupe/catalogue.h"
#include "mapdupe/grouping.h"
#include "platform/console.h"

namespace mapdupe {

// The positions (0-based, ascending) of the group's members that the policy deletes for
// max_resolution. EGA display (1): every member that is not EGA. Otherwise: after the first member
// whose resolution is at most max_resolution, every member whose resolution is below max_resolution;
// nothing when no member is displayable.
std::vector<size_t> PositionsToDelete(const DuplicateGroup& group, const MapCatalogue& catalogue,
                                      uint8_t max_resolution);

// Deletes the members PositionsToDelete names, in position order, each writing its " deleted" or
// "Unable to delete " line. A refused deletion is reported and the policy goes on; the catalogue is
// not changed.
void ApplyCleanupPolicy(const DuplicateGroup& group, const MapCatalogue& catalogue, uint8_t max_resolution,
                        platform::Console& console);

}  // namespace mapdupe

#endif  // MAPDUPE_CLEANUP_POLICY_H_
