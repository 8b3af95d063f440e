// Duplicate groups: the relation that makes two catalogue entries show the same view and the groups
// of duplicates (one leader's, or all of a catalogue's in expected linear time, as found or in review
// order); the review order of one group is review_order.h's, included here for every user of a
// group. Reads the catalogue only; marking members handled is the driver's task.
#ifndef MAPDUPE_GROUPING_H_
#define MAPDUPE_GROUPING_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mapdupe/catalogue.h"
#include "mapdupe/review_order.h"

namespace mapdupe {

// Same projection, same flags and the four parameters pairwise equal; resolution, name, number,
// date and file name play no part.
bool AreDuplicates(const MapEntry& a, const MapEntry& b);

// A hash of exactly the fields AreDuplicates compares: duplicates always hash alike.
uint64_t DuplicateKeyHash(const MapEntry& entry);

// The group led by leader (1..count): the leader, then every later index whose entry duplicates the
// leader's, in ascending order. Each candidate is compared with the leader only. O(count).
DuplicateGroup BuildGroup(size_t leader, const MapCatalogue& catalogue);

// The groups of two or more members of a catalogue, as one list: the members of all groups in one
// array, each group a span of it. FindDuplicateGroups gives each group its leader first, then the
// later members in ascending order; ReviewGroups gives each in review order.
class DuplicateGroups {
 public:
  size_t size() const { return starts_.size() - 1; }
  // Group k (0 .. size() - 1).
  std::span<const size_t> group(size_t k) const {
    return std::span<const size_t>(members_).subspan(starts_[k], starts_[k + 1] - starts_[k]);
  }

  // The groups in order, for a range-for over them.
  class Iterator {
   public:
    Iterator(const DuplicateGroups* groups, size_t k) : groups_(groups), k_(k) {}
    std::span<const size_t> operator*() const { return groups_->group(k_); }
    Iterator& operator++() {
      ++k_;
      return *this;
    }
    bool operator==(const Iterator& other) const = default;

   private:
    const DuplicateGroups* groups_;
    size_t k_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  friend DuplicateGroups FindDuplicateGroups(const MapCatalogue& catalogue);
  friend DuplicateGroups ReviewGroups(const MapCatalogue& catalogue);
  // The groups; with keys, also each member's RankKey in *keys, parallel to members_.
  static DuplicateGroups Find(const MapCatalogue& catalogue, std::vector<uint64_t>* keys);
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

// FindDuplicateGroups' groups, each sorted in review order (SortGroup): the groups of two or more in
// the order the review loop meets them. Fails as FindDuplicateGroups does.
DuplicateGroups ReviewGroups(const MapCatalogue& catalogue);

}  // namespace mapdupe

#endif  // MAPDUPE_GROUPING_H_
