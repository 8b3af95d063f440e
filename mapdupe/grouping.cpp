// Duplicate relation, group building and the review-order sort; see grouping.h.
#include "mapdupe/grouping.h"

#include <utility>

namespace mapdupe {

bool AreDuplicates(const MapEntry& a, const MapEntry& b) {
  return a.projection == b.projection && a.flags == b.flags && a.params == b.params;
}

bool RanksBefore(const MapEntry& x, const MapEntry& y) {
  if (x.resolution != y.resolution) return x.resolution > y.resolution;
  return x.file_time > y.file_time;
}

DuplicateGroup BuildGroup(size_t leader, const MapCatalogue& catalogue) {
  DuplicateGroup group{leader};
  const MapEntry& lead = catalogue.entry(leader);
  for (size_t j = leader + 1; j <= catalogue.count(); ++j) {
    if (AreDuplicates(catalogue.entry(j), lead)) group.push_back(j);
  }
  return group;
}

void SortGroup(DuplicateGroup* group, const MapCatalogue& catalogue) {
  DuplicateGroup& g = *group;
  for (size_t a = 0; a + 1 < g.size(); ++a) {
    for (size_t b = a + 1; b < g.size(); ++b) {
      if (RanksBefore(catalogue.entry(g[b]), catalogue.entry(g[a]))) std::swap(g[a], g[b]);
    }
  }
}

}  // namespace mapdupe
