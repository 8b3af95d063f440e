// Duplicate groups: the relation that makes two catalogue entries show the same view, the groups of
// duplicates (one leader's, or all of a catalogue's in expected linear time), and the review order
// (best resolution first, newest file first among equals) by the exchange sort or its O(k log k)
// equivalent. Reads the catalogue only; marking members handled is the driver's task.
#ifndef MAPDUPE_GROUPING_H_
#define MAPDUPE_GROUPING_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mapdupe/catalogue.h"

namespace mapdupe {

// Catalogue indices (from 1) of a group's members; position 1 of the group is element 0. There is
// no capacity limit.
using DuplicateGroup = std::vector<size_t>;

// Same projection, same flags and the four parameters pairwise equal; resolution, name, number,
// date and file name play no part.
bool AreDuplicates(const MapEntry& a, const MapEntry& b);

// A hash of exactly the fields AreDuplicates compares: duplicates always hash alike.
uint64_t DuplicateKeyHash(const MapEntry& entry);

// x ranks before y: higher resolution, or equal resolution and a later FileTime (unsigned 32-bit).
bool RanksBefore(const MapEntry& x, const MapEntry& y);

// The group led by leader (1..count): the leader, then every later index whose entry duplicates the
// leader's, in ascending order. Each candidate is compared with the leader only. O(count).
DuplicateGroup BuildGroup(size_t leader, const MapCatalogue& catalogue);

// The groups of two or more members of a catalogue, as one list.
class DuplicateGroups {
 public:
  size_t size() const { return starts_.size() - 1; }
  // Group k (0 .. size() - 1): its leader first, then the later members in ascending order.
  std::span<const size_t> group(size_t k) const {
    return std::span<const size_t>(members_).subspan(starts_[k], starts_[k + 1] - starts_[k]);
  }

 private:
  friend DuplicateGroups FindDuplicateGroups(const MapCatalogue& catalogue);
  std::vector<size_t> members_;
  std::vector<size_t> starts_{0};
};

// Every group that the review loop builds over a catalogue whose entries are not yet handled: for
// each leader in ascending index order that no earlier group took in, BuildGroup(leader) when it has
// two or more members. Since the relation is an equality of fields, these are the classes of equal
// duplicate keys, ordered by their first index. One pass through a hash table of the keys: expected
// O(count) time, and under 50 bytes per entry while it runs. Fails only by throwing std::bad_alloc, or
// std::length_error for 2^32 - 1 entries or more.
DuplicateGroups FindDuplicateGroups(const MapCatalogue& catalogue);

// Puts the group in review order in place by the fixed exchange sort: for each position a, every
// later position b whose entry ranks before a's is exchanged with a. Size and members are unchanged.
// O(k^2) comparisons for a group of k; the reference for the two below.
void ExchangeSortGroup(DuplicateGroup* group, const MapCatalogue& catalogue);

// The exchange sort's exact outcome, ties included, in O(k log k) expected time and O(k) space. The
// exchange sort is not stable: the pass for position a moves its first best member to a, and every
// member that was the best so far during that pass one step along the chain of such members. Over
// the members that rank no lower than a class E of equal members, E's members only change order
// when a pass starts on one of them, and then the first of them goes behind the run of E members
// that open the remaining positions; after each pass the first better member is gone. So E's final
// order follows from where its members stood among the better ones: a queue that takes in each
// member once as many better members as stood before it have been placed, and turns one step per
// placed better member (see grouping.cpp). The property tests compare it with ExchangeSortGroup.
void SortGroupByRotations(DuplicateGroup* group, const MapCatalogue& catalogue);

// The review order: ExchangeSortGroup for small groups (up to kSmallGroup members), where it is the
// faster, SortGroupByRotations beyond. Either way the outcome is the exchange sort's.
inline constexpr size_t kSmallGroup = 32;
void SortGroup(DuplicateGroup* group, const MapCatalogue& catalogue);

}  // namespace mapdupe

#endif  // MAPDUPE_GROUPING_H_
