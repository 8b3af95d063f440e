// The clean-up policy; see cleanup_policy.h.
#include "mapdupe/cleanup_policy.h"

#include "mapdupe/file_retirement.h"

namespace mapdupe {

std::vector<size_t> PositionsToDelete(const DuplicateGroup& group, const MapCatalogue& catalogue,
                                      uint8_t max_resolution) {
  std::vector<size_t> doomed;
  auto resolution_at = [&](size_t p) { return catalogue.entry(group[p]).resolution; };
  if (max_resolution == 1) {
    for (size_t p = 0; p < group.size(); ++p) {
      if (resolution_at(p) != 1) doomed.push_back(p);
    }
    return doomed;
  }
  size_t first = 0;  // 1-based position of the best displayable member, 0 for none
  for (size_t p = 1; p <= group.size(); ++p) {
    if (first == 0 && resolution_at(p - 1) <= max_resolution) first = p;
  }
  // With first = 0 the walk starts at position 1; only members below max_resolution go, and with
  // none displayable there are none.
  for (size_t p = first + 1; p <= group.size(); ++p) {
    if (resolution_at(p - 1) < max_resolution) doomed.push_back(p - 1);
  }
  return doomed;
}

void ApplyCleanupPolicy(const DuplicateGroup& group, const MapCatalogue& catalogue, uint8_t max_resolution,
                        platform::Console& console) {
  for (const size_t p : PositionsToDelete(group, catalogue, max_resolution)) {
    DeleteCataloguedMap(catalogue.entry(group[p]), console);
  }
}

}  // namespace mapdupe
