// The review order of a duplicate group: best resolution first, newest file first among equals, as
// the fixed exchange sort leaves it, and an O(k log k) sort with exactly its outcome. Reads the
// catalogue only.
#ifndef MAPDUPE_REVIEW_ORDER_H_
#define MAPDUPE_REVIEW_ORDER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mapdupe/catalogue.h"

namespace mapdupe {

// Catalogue indices (from 1) of a group's members; position 1 of the group is element 0. There is
// no capacity limit.
using DuplicateGroup = std::vector<size_t>;

// An entry's rank as one number: resolution above the FileTime (unsigned 32-bit).
constexpr uint64_t RankKey(const MapEntry& entry) {
  return uint64_t{entry.resolution} << 32 | entry.file_time;
}

// Puts the group in review order in place by the fixed exchange sort: for each position a, every
// later position b whose entry ranks before a's is exchanged with a. Size and members are unchanged.
// O(k^2) comparisons for a group of k; the reference for the two below.
void ExchangeSortGroup(std::span<size_t> group, const MapCatalogue& catalogue);

// The exchange sort's exact outcome, ties included, in O(k log k) expected time and O(k) space. The
// exchange sort is not stable: the pass for position a moves its first best member to a, and every
// member that was the best so far during that pass one step along the chain of such members. Over
// the members that rank no lower than a class E of equal members, E's members only change order
// when a pass starts on one of them, and then the first of them goes behind the run of E members
// that open the remaining positions; after each pass the first better member is gone. So E's final
// order follows from where its members stood among the better ones: a queue that takes in each
// member once as many better members as stood before it have been placed, and turns one step per
// placed better member (see review_order.cpp). The property tests compare it with ExchangeSortGroup.
void SortGroupByRotations(std::span<size_t> group, const MapCatalogue& catalogue);

// The review order: ExchangeSortGroup for small groups (up to kSmallGroup members), where it is the
// faster, SortGroupByRotations beyond. Either way the outcome is the exchange sort's.
inline constexpr size_t kSmallGroup = 32;
void SortGroup(std::span<size_t> group, const MapCatalogue& catalogue);

// SortGroup's order from the members' RankKeys alone: keys[p] is the key of group[p], and both are
// put in review order together, so that sorting reads no catalogue entry. The spans have one size.
void SortRankedGroup(std::span<size_t> group, std::span<uint64_t> keys);

}  // namespace mapdupe

#endif  // MAPDUPE_REVIEW_ORDER_H_
