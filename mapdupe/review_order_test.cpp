// Tests of the review-order sorts, and the property tests that hold the O(k log k) sort to the
// exchange sort.
#include "mapdupe/review_order.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "mapdupe/test_support.h"

namespace mapdupe {
namespace {

using testing::MakeEntry;

using Sorter = void (*)(std::span<size_t>, const MapCatalogue&);
const std::pair<const char*, Sorter> kSorters[] = {
    {"ExchangeSortGroup", ExchangeSortGroup},
    {"SortGroupByRotations", SortGroupByRotations},
    {"SortGroup", SortGroup},
};

// Sorts a group of entries given as (resolution, file time) in positions 1.. with each sorter and
// checks the original positions in sorted order.
void ExpectSorted(std::initializer_list<std::pair<uint8_t, uint32_t>> members,
                  const DuplicateGroup& expected) {
  MapCatalogue catalogue;
  DuplicateGroup group;
  for (const auto& [resolution, time] : members) {
    catalogue.Add(MakeEntry(1, resolution, time));
    group.push_back(catalogue.count());
  }
  for (const auto& [name, sort] : kSorters) {
    DuplicateGroup sorted = group;
    sort(sorted, catalogue);
    EXPECT_EQ(sorted, expected) << name;
  }
}

TEST(SortGroupTest, BestResolutionThenNewest) {
  // EGA (middle date), VGA (oldest), VGA (newest): newest VGA, oldest VGA, EGA.
  ExpectSorted({{1, 200}, {2, 100}, {2, 300}}, {3, 2, 1});
}

TEST(SortGroupTest, TiesFollowTheExchangeProcedure) {
  // A (VGA, t), B (VGA, t), C (SVGA): C, B, A.
  ExpectSorted({{2, 500}, {2, 500}, {3, 1}}, {3, 2, 1});
  // Equal members alone are never exchanged.
  ExpectSorted({{2, 500}, {2, 500}, {2, 500}}, {1, 2, 3});
}

TEST(SortGroupTest, FileTimesCompareUnsigned) {
  // A year field of 64 or more sets bit 31 of the packed value; it is still the later date.
  const uint32_t year_2044 = (64u << 25) | (1u << 21) | (1u << 16);
  const uint32_t year_2043 = (63u << 25) | (12u << 21) | (31u << 16);
  ExpectSorted({{2, year_2043}, {2, year_2044}}, {2, 1});
}

// A catalogue of entries 1..n whose ranking keys are (resolution, file time) pairs, and the group of
// all of them in index order.
struct RankedGroup {
  MapCatalogue catalogue;
  DuplicateGroup group;
  void Add(uint8_t resolution, uint32_t file_time) {
    catalogue.Add(MakeEntry(static_cast<uint16_t>(catalogue.count() + 1), resolution, file_time));
    group.push_back(catalogue.count());
  }
};

std::string Describe(const RankedGroup& g) {
  std::string text;
  for (const size_t i : g.group) {
    const MapEntry& e = g.catalogue.entry(i);
    text.append(1, '(').append(std::to_string(e.resolution)).append(1, ',');
    text.append(std::to_string(e.file_time)).append(1, ')');
  }
  return text;
}

void ExpectSameOrderAsExchangeSort(const RankedGroup& g) {
  DuplicateGroup expected = g.group;
  ExchangeSortGroup(expected, g.catalogue);
  DuplicateGroup fast = g.group;
  SortGroupByRotations(fast, g.catalogue);
  ASSERT_EQ(fast, expected) << Describe(g);
}

// Every arrangement of up to 8 members over three ranks (9840 groups), with ties in either field:
// the ranks are (VGA, newer), (VGA, older) and (EGA, the same date as the newer VGA).
TEST(SortGroupPropertyTest, EverySmallGroupOverThreeRanks) {
  const std::pair<uint8_t, uint32_t> ranks[] = {{2, 9}, {2, 5}, {1, 9}};
  for (size_t size = 1; size <= 8; ++size) {
    std::vector<size_t> digits(size, 0);
    for (;;) {
      RankedGroup g;
      for (const size_t d : digits) g.Add(ranks[d].first, ranks[d].second);
      ExpectSameOrderAsExchangeSort(g);
      size_t i = 0;
      while (i < size && ++digits[i] == 3) digits[i++] = 0;
      if (i == size) break;
    }
  }
}

// Random groups up to 400 members: few distinct ranks (long runs of ties) and many (few ties),
// including file times with bit 31 set.
TEST(SortGroupPropertyTest, RandomGroups) {
  std::mt19937 rng(8);
  for (int round = 0; round < 400; ++round) {
    const size_t size = 1 + rng() % 400;
    const uint32_t times = round % 2 == 0 ? 1 + rng() % 4 : 1 + rng() % 1000;
    RankedGroup g;
    for (size_t i = 0; i < size; ++i) {
      g.Add(static_cast<uint8_t>(1 + rng() % 3), (rng() % times) * 0x20000000u + (rng() % 2));
    }
    ExpectSameOrderAsExchangeSort(g);
  }
}

// A large group where one rank dominates, the case the exchange sort handles in O(k^2).
TEST(SortGroupPropertyTest, LargeGroupOfMostlyEqualMembers) {
  std::mt19937 rng(94);
  RankedGroup g;
  for (int i = 0; i < 3000; ++i) g.Add(2, rng() % 50 == 0 ? static_cast<uint32_t>(rng() % 3) : 1u);
  ExpectSameOrderAsExchangeSort(g);
}

}  // namespace
}  // namespace mapdupe
