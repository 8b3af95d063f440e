// The review order of a duplicate group: the exchange sort and its O(k log k) equivalent; see
// review_order.h.
#include "mapdupe/review_order.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>
#include <utility>

namespace mapdupe {
namespace {

// Counts per rank, prefix sums in O(log n): how many earlier group positions rank better.
class Fenwick {
 public:
  explicit Fenwick(size_t n) : tree_(n + 1, 0) {}
  void Add(size_t rank) {
    for (size_t i = rank + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Entries added with a rank below rank.
  size_t CountBelow(size_t rank) const {
    size_t sum = 0;
    for (size_t i = rank; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }

 private:
  std::vector<size_t> tree_;
};

// A sequence of group positions that supports appending and rotation in O(log k) expected: an
// implicit treap (a binary tree in sequence order, heap-ordered by random priorities). Nodes are the
// positions 0 .. k - 1 themselves; each is in at most one sequence at a time.
class RotatingSequence {
 public:
  explicit RotatingSequence(size_t k) : left_(k, kNil), right_(k, kNil), size_(k, 1), priority_(k) {
    uint64_t state = 0x2545F4914F6CDD1Du;
    for (uint64_t& p : priority_) {  // xorshift64: any fixed sequence of distinct-enough values will do
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      p = state;
    }
  }

  void Clear() { root_ = kNil; }
  size_t size() const { return Size(root_); }
  void Append(size_t node) {
    left_[node] = right_[node] = kNil;
    size_[node] = 1;
    root_ = Merge(root_, node);
  }
  // The first count elements go to the end, in their order.
  void RotateLeft(size_t count) {
    if (count == 0 || count >= size()) return;
    auto [front, back] = Split(root_, count);
    root_ = Merge(back, front);
  }
  // Appends the sequence to *out, first element first.
  void AppendTo(std::vector<size_t>* out) const {
    std::vector<size_t> stack;
    size_t node = root_;
    while (node != kNil || !stack.empty()) {
      while (node != kNil) {
        stack.push_back(node);
        node = left_[node];
      }
      node = stack.back();
      stack.pop_back();
      out->push_back(node);
      node = right_[node];
    }
  }

 private:
  static constexpr size_t kNil = std::numeric_limits<size_t>::max();

  size_t Size(size_t node) const { return node == kNil ? 0 : size_[node]; }
  void Update(size_t node) { size_[node] = 1 + Size(left_[node]) + Size(right_[node]); }

  size_t Merge(size_t a, size_t b) {
    if (a == kNil) return b;
    if (b == kNil) return a;
    if (priority_[a] > priority_[b]) {
      right_[a] = Merge(right_[a], b);
      Update(a);
      return a;
    }
    left_[b] = Merge(a, left_[b]);
    Update(b);
    return b;
  }

  // The first count elements of the tree at node, and the rest.
  std::pair<size_t, size_t> Split(size_t node, size_t count) {
    if (node == kNil) return {kNil, kNil};
    if (Size(left_[node]) >= count) {
      auto [front, back] = Split(left_[node], count);
      left_[node] = back;
      Update(node);
      return {front, node};
    }
    auto [front, back] = Split(right_[node], count - Size(left_[node]) - 1);
    right_[node] = front;
    Update(node);
    return {node, back};
  }

  std::vector<size_t> left_, right_, size_;
  std::vector<uint64_t> priority_;
  size_t root_ = kNil;
};

// x ranks before y: higher resolution, or equal resolution and a later FileTime; that is, a greater
// RankKey.
bool RanksBefore(const MapEntry& x, const MapEntry& y) { return RankKey(x) > RankKey(y); }

}  // namespace

void ExchangeSortGroup(std::span<size_t> group, const MapCatalogue& catalogue) {
  std::span<size_t> g = group;
  for (size_t a = 0; a + 1 < g.size(); ++a) {
    for (size_t b = a + 1; b < g.size(); ++b) {
      if (RanksBefore(catalogue.entry(g[b]), catalogue.entry(g[a]))) std::swap(g[a], g[b]);
    }
  }
}

namespace {

// Why the queue gives the exchange sort's order. Write S for the remaining positions a .. k when the
// pass for a starts. The pass swaps exactly at the members that are the best seen so far: the chain
// r0 = S[a], r1, ..., rm of strict records; each ri moves to the position of r(i+1) and rm, the first
// best member of S, goes to a. Take one class E of equal members and the members that rank strictly
// better (B). Members that rank lower never join a chain ahead of an E or B member, nor move past
// one, so E and B alone decide E's order. Within E and B, a member of E is in the chain only when it
// is the first of them all, and then it moves to the position of the first B member after it: the
// run of E members that opens the sequence turns one step (its first goes to its end). Whatever the
// pass does, the first B member in sequence order leaves the E/B pattern. Hence, with c(j) the number
// of E members that stand behind exactly j B members in the group's original order, pass i (i = 1 ..
// |B|) turns the first c(0) + ... + c(i-1) members of E's current order by one step, and once every
// B member is placed E's members leave in their order. Turning a growing prefix is a queue that takes
// a member in when its count of B members before it is below i: a rotating sequence, one turn per
// pass, in O(log k) per change of the prefix.
void RotationSort(std::span<size_t> g, std::span<uint64_t> keys) {
  const size_t k = g.size();
  if (k < 2) return;
  auto ranks_before = [&](size_t p, size_t q) { return keys[p] > keys[q]; };

  // Positions best first; the members of one class stay in group order (stable).
  std::vector<size_t> by_rank(k);
  std::iota(by_rank.begin(), by_rank.end(), 0);
  std::stable_sort(by_rank.begin(), by_rank.end(), ranks_before);
  std::vector<size_t> rank(k);  // dense class rank, 0 for the best class
  for (size_t r = 0, c = 0; r < k; ++r) {
    if (r > 0 && ranks_before(by_rank[r - 1], by_rank[r])) ++c;
    rank[by_rank[r]] = c;
  }
  std::vector<size_t> better_before(k);  // members before position p that rank better than it
  Fenwick counts(k);
  for (size_t p = 0; p < k; ++p) {
    better_before[p] = counts.CountBelow(rank[p]);
    counts.Add(rank[p]);
  }

  std::vector<size_t> order;
  order.reserve(k);
  RotatingSequence queue(k);
  for (size_t start = 0; start < k;) {
    size_t end = start + 1;
    while (end < k && rank[by_rank[end]] == rank[by_rank[start]]) ++end;
    const size_t better = start;  // every member of a better class lies before start in by_rank
    queue.Clear();
    size_t taken = start;
    for (size_t pass = 1; pass <= better;) {
      while (taken < end && better_before[by_rank[taken]] < pass) queue.Append(by_rank[taken++]);
      // The prefix stays the same up to the pass in which the next member comes in.
      const size_t next_change = taken < end ? better_before[by_rank[taken]] + 1 : better + 1;
      if (queue.size() > 1) queue.RotateLeft((next_change - pass) % queue.size());
      pass = next_change;
    }
    queue.AppendTo(&order);
    order.insert(order.end(), by_rank.begin() + static_cast<long>(taken),
                 by_rank.begin() + static_cast<long>(end));
    start = end;
  }
  std::vector<uint64_t> sorted_keys(k);
  for (size_t p = 0; p < k; ++p) {
    by_rank[p] = g[order[p]];  // by_rank is done with: it takes the members in review order
    sorted_keys[p] = keys[order[p]];
  }
  std::copy(by_rank.begin(), by_rank.end(), g.begin());
  std::copy(sorted_keys.begin(), sorted_keys.end(), keys.begin());
}

// The exchange sort on the keys, the members exchanged with them.
void ExchangeSort(std::span<size_t> g, std::span<uint64_t> keys) {
  for (size_t a = 0; a + 1 < g.size(); ++a) {
    for (size_t b = a + 1; b < g.size(); ++b) {
      if (keys[b] > keys[a]) {
        std::swap(keys[a], keys[b]);
        std::swap(g[a], g[b]);
      }
    }
  }
}

std::vector<uint64_t> KeysOf(std::span<const size_t> group, const MapCatalogue& catalogue) {
  std::vector<uint64_t> keys(group.size());
  for (size_t p = 0; p < group.size(); ++p) keys[p] = RankKey(catalogue.entry(group[p]));
  return keys;
}

}  // namespace

void SortGroupByRotations(std::span<size_t> group, const MapCatalogue& catalogue) {
  std::vector<uint64_t> keys = KeysOf(group, catalogue);
  RotationSort(group, keys);
}

void SortRankedGroup(std::span<size_t> group, std::span<uint64_t> keys) {
  if (group.size() <= kSmallGroup) {
    ExchangeSort(group, keys);
  } else {
    RotationSort(group, keys);
  }
}

void SortGroup(std::span<size_t> group, const MapCatalogue& catalogue) {
  std::vector<uint64_t> keys = KeysOf(group, catalogue);
  SortRankedGroup(group, keys);
}
}  // namespace mapdupe
