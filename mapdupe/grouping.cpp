// Duplicate relation and group building; see grouping.h.
#include "mapdupe/grouping.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace mapdupe {
namespace {

uint64_t Mix(uint64_t h, uint64_t value) {
  h ^= value + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
  return h;
}

// The splitmix64 finaliser: every input bit reaches every output bit.
uint64_t Finish(uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9u;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBu;
  h ^= h >> 31;
  return h;
}

}  // namespace

bool AreDuplicates(const MapEntry& a, const MapEntry& b) {
  return a.projection == b.projection && a.flags == b.flags && a.params == b.params;
}

uint64_t DuplicateKeyHash(const MapEntry& entry) {
  uint64_t h = Mix(0, entry.projection);
  for (const int64_t p : entry.params) h = Mix(h, static_cast<uint64_t>(p));
  h = Mix(h, entry.flags.size());
  for (const char c : entry.flags) h = Mix(h, static_cast<unsigned char>(c));
  return Finish(h);
}

DuplicateGroup BuildGroup(size_t leader, const MapCatalogue& catalogue) {
  DuplicateGroup group{leader};
  const MapEntry& lead = catalogue.entry(leader);
  for (size_t j = leader + 1; j <= catalogue.count(); ++j) {
    if (AreDuplicates(catalogue.entry(j), lead)) group.push_back(j);
  }
  return group;
}

DuplicateGroups DuplicateGroups::Find(const MapCatalogue& catalogue, std::vector<uint64_t>* keys) {
  const size_t count = catalogue.count();
  // Class numbers and table slots are 32-bit to halve the memory; a catalogue that large could not
  // be held anyway, but it must never wrap.
  if (count >= std::numeric_limits<uint32_t>::max()) throw std::length_error("catalogue too large to group");

  // 1. Each entry's class: the number of the first entry with its key, in order of appearance. The
  //    table holds class + 1 (0 = free) in its low class_bits and, above them, a tag: as many high
  //    bits of the key's hash as are left, so that a probe past another class's slot mostly reads
  //    nothing but the table. Probed linearly at a load of at most three quarters: past other
  //    classes' slots a probe mostly stays in one cache line, and the smaller table (512 KB at
  //    100,000 entries) stays in the caches better and touches fewer fresh pages.
  const size_t capacity = std::bit_ceil(std::max<size_t>(16, count + count / 3));
  const size_t mask = capacity - 1;
  const int class_bits = std::bit_width(count);  // class + 1 <= count < 2^32
  const uint32_t class_mask = class_bits >= 32 ? ~uint32_t{0} : (uint32_t{1} << class_bits) - 1;
  const auto tag_of = [&](uint64_t hash) { return static_cast<uint32_t>(hash >> 32) & ~class_mask; };
  std::vector<uint32_t> table(capacity, 0);
  std::vector<uint32_t> first_of_class;  // entry index (from 1) of each class's first member
  std::vector<uint32_t> class_size;
  // The members of classes of two or more as this pass meets them: the first member when the second
  // comes, then each later one. Their rank keys are read here, while the entries are in the caches.
  struct Member {
    uint32_t index;  // entry index, from 1
    uint32_t c;      // its class
    uint64_t key;    // RankKey
  };
  std::vector<Member> met;
  std::vector<uint64_t> shared((count >> 6) + 1, 0);  // bit c: class c has two members or more
  // Reserved whole: growing them would copy each several times and touch fresh memory each time;
  // what is reserved and never reached costs no memory.
  first_of_class.reserve(count);
  class_size.reserve(count);
  met.reserve(count);
  // Once the catalogue and the table no longer fit the caches, each probe waits for memory: the
  // table's slot, then the class's first member and size. The hashes are made kAhead entries early
  // and their slots fetched meanwhile; kAhead / 2 entries early the class a slot holds by then is
  // fetched too. Fetching is only a hint: the probe itself below decides, so the classes are the
  // same whatever was fetched.
  constexpr size_t kAhead = 16;
  uint64_t ahead_hash[kAhead];  // the hash of entry j in ahead_hash[j % kAhead]
  const auto fetch_slot = [&](size_t j) {
    const uint64_t hash = DuplicateKeyHash(catalogue.entry(j));
    ahead_hash[j % kAhead] = hash;
    __builtin_prefetch(&table[hash & mask]);
  };
  const auto fetch_class = [&](size_t j) {
    const uint64_t hash = ahead_hash[j % kAhead];
    const uint32_t held = table[hash & mask];
    if (held == 0 || (held & ~class_mask) != tag_of(hash)) return;
    const uint32_t c = (held & class_mask) - 1;
    __builtin_prefetch(&class_size[c]);
    const MapEntry& first = catalogue.entry(first_of_class[c]);
    __builtin_prefetch(&first.params);      // the key's first bytes and its last, which mostly
    __builtin_prefetch(&first.projection);  // lie in the next cache line
  };
  for (size_t j = 1; j <= std::min(count, kAhead); ++j) fetch_slot(j);
  for (size_t j = 1; j <= std::min(count, kAhead / 2); ++j) fetch_class(j);
  for (size_t i = 1; i <= count; ++i) {
    const MapEntry& entry = catalogue.entry(i);
    const uint64_t hash = ahead_hash[i % kAhead];
    if (i + kAhead / 2 <= count) fetch_class(i + kAhead / 2);
    if (i + kAhead <= count) fetch_slot(i + kAhead);
    const uint32_t tag = tag_of(hash);
    size_t slot = hash & mask;
    for (; table[slot] != 0; slot = (slot + 1) & mask) {
      const uint32_t held = table[slot];
      if ((held & ~class_mask) == tag &&
          AreDuplicates(catalogue.entry(first_of_class[(held & class_mask) - 1]), entry)) {
        break;
      }
    }
    if (table[slot] == 0) {
      first_of_class.push_back(static_cast<uint32_t>(i));
      class_size.push_back(1);
      table[slot] = tag | static_cast<uint32_t>(first_of_class.size());
      continue;
    }
    const uint32_t c = (table[slot] & class_mask) - 1;
    if (class_size[c]++ == 1) {
      shared[c >> 6] |= uint64_t{1} << (c & 63);
      const uint32_t first = first_of_class[c];
      met.push_back({first, c, RankKey(catalogue.entry(first))});
    }
    met.push_back({static_cast<uint32_t>(i), c, RankKey(entry)});
  }
  std::vector<uint32_t>().swap(table);

  // 2. Classes of two or more, in order of their first member, laid out one after another; the
  //    members met fill each in the order they were met, which within a class is ascending, the
  //    first member (the leader) first. The first members are not needed any more: their array
  //    holds each class's next position. The classes of one member, most of them, are passed over
  //    a word of the bit set at a time.
  DuplicateGroups groups;
  std::vector<uint32_t>& next = first_of_class;
  groups.starts_.reserve(class_size.size() + 1);  // what is never reached costs no memory
  size_t total = 0;                               // below count, so the positions fit 32 bits
  for (size_t w = 0; w < shared.size(); ++w) {
    for (uint64_t bits = shared[w]; bits != 0; bits &= bits - 1) {
      const size_t c = (w << 6) + static_cast<size_t>(std::countr_zero(bits));
      next[c] = static_cast<uint32_t>(total);
      total += class_size[c];
      groups.starts_.push_back(total);
    }
  }
  std::vector<uint32_t>().swap(class_size);
  groups.members_.resize(total);
  if (keys != nullptr) keys->resize(total);
  for (const Member& member : met) {
    const uint32_t p = next[member.c]++;
    groups.members_[p] = member.index;
    if (keys != nullptr) (*keys)[p] = member.key;
  }
  return groups;
}

DuplicateGroups FindDuplicateGroups(const MapCatalogue& catalogue) {
  return DuplicateGroups::Find(catalogue, nullptr);
}

DuplicateGroups ReviewGroups(const MapCatalogue& catalogue) {
  // The groups the leader loop would build, found in one pass: each leader not yet handled gathers
  // its later duplicates, and marking a group's members handled means no later leader meets them, so
  // the groups of two or more are exactly the classes of equal keys in order of their first member.
  std::vector<uint64_t> keys;
  DuplicateGroups groups = DuplicateGroups::Find(catalogue, &keys);
  for (size_t k = 0; k + 1 < groups.starts_.size(); ++k) {
    const size_t start = groups.starts_[k], size = groups.starts_[k + 1] - start;
    SortRankedGroup(std::span<size_t>(groups.members_).subspan(start, size),
                    std::span<uint64_t>(keys).subspan(start, size));
  }
  return groups;
}

}  // namespace mapdupe
