// Duplicate groups: the relation that makes two catalogue entries show the same view, the group of
// later duplicates a leading entry gathers, and the review order (best resolution first, newest file
// first among equals). Reads the catalogue only; marking members handled is the driver's task.
#ifndef MAPDUPE_GROUPING_H_
#define MAPDUPE_GROUPING_H_

#include <cstddef>
#include <vector>

#include "mapdupe/catalogue.h"

namespace mapdupe {

// Catalogue indices (from 1) of a group's members; position 1 of the group is element 0. There is
// no capacity limit.
using DuplicateGroup = std::vector<size_t>;

// Same projection, same flags and the four parameters pairwise equal; resolution, name, number,
// date and file name play no part.
bool AreDuplicates(const MapEntry& a, const MapEntry& b);

// x ranks before y: higher resolution, or equal resolution and a later FileTime (unsigned 32-bit).
bool RanksBefore(const MapEntry& x, const MapEntry& y);

// The group led by leader (1..count): the leader, then every later index whose entry duplicates the
// leader's, in ascending order. Each candidate is compared with the leader only.
DuplicateGroup BuildGroup(size_t leader, const MapCatalogue& catalogue);

// Puts the group in review order in place by the fixed exchange sort: for each position a, every
// later position b whose entry ranks before a's is exchanged with a. Size and members are unchanged.
void SortGroup(DuplicateGroup* group, const MapCatalogue& catalogue);

}  // namespace mapdupe

#endif  // MAPDUPE_GROUPING_H_
