// Tests of the duplicate relation, group building and the review-order sorts, and the property tests
// that hold the whole-catalogue grouping and the O(k log k) sort to the one-leader loop and the
// exchange sort.
#include "mapdupe/grouping.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "mapdupe/test_support.h"

namespace mapdupe {
namespace {

using testing::MakeEntry;

MapEntry View(std::array<int64_t, 4> params, uint8_t projection = 1, std::string flags = "") {
  MapEntry entry = MakeEntry(1, 2);
  entry.params = params;
  entry.projection = projection;
  entry.flags = std::move(flags);
  return entry;
}

TEST(AreDuplicatesTest, OnlyProjectionFlagsAndParametersCount) {
  const MapEntry base = View({450, 20, 30, 40}, 1, "E");
  struct Case {
    std::string what;
    std::function<void(MapEntry&)> change;
    bool duplicates;
  };
  const Case cases[] = {
      {"nothing", [](MapEntry&) {}, true},
      {"name", [](MapEntry& e) { e.map_name = "Other"; }, true},
      {"number", [](MapEntry& e) { e.map_number = 99; }, true},
      {"resolution", [](MapEntry& e) { e.resolution = 3; }, true},
      {"date", [](MapEntry& e) { e.file_time = 0x12345678; }, true},
      {"found name", [](MapEntry& e) { e.found_name = "MAP099.EGA"; }, true},
      {"flags", [](MapEntry& e) { e.flags = ""; }, false},
      {"flags longer", [](MapEntry& e) { e.flags = "EF"; }, false},
      {"projection", [](MapEntry& e) { e.projection = 0; }, false},
      {"parameter 1", [](MapEntry& e) { e.params[0] = 451; }, false},
      {"parameter 4", [](MapEntry& e) { e.params[3] = 41; }, false},
      // 3276.8 and 9830.4 would both be -32768 in 16 bits; held wide they differ.
      {"wide parameter", [](MapEntry& e) { e.params[1] = 20 + 65536; }, false},
  };
  for (const Case& c : cases) {
    MapEntry other = base;
    c.change(other);
    EXPECT_EQ(AreDuplicates(base, other), c.duplicates) << c.what;
    EXPECT_EQ(AreDuplicates(other, base), c.duplicates) << c.what;
    if (c.duplicates) {
      EXPECT_EQ(DuplicateKeyHash(base), DuplicateKeyHash(other)) << c.what;
    }
  }
}

TEST(BuildGroupTest, LeaderThenLaterDuplicatesInCatalogueOrder) {
  MapCatalogue catalogue;
  catalogue.Add(View({1, 1, 1, 1}));          // 1: duplicate of the leader, but before it
  catalogue.Add(View({1, 1, 1, 1}));          // 2: leader
  catalogue.Add(View({1, 1, 1, 2}));          // 3
  catalogue.Add(View({1, 1, 1, 1}));          // 4
  catalogue.Add(View({1, 1, 1, 1}, 1, "E"));  // 5
  catalogue.Add(View({1, 1, 1, 1}));          // 6
  EXPECT_EQ(BuildGroup(2, catalogue), (DuplicateGroup{2, 4, 6}));
  EXPECT_EQ(BuildGroup(3, catalogue), (DuplicateGroup{3}));
  EXPECT_EQ(BuildGroup(6, catalogue), (DuplicateGroup{6}));
}

std::vector<DuplicateGroup> AllGroups(const MapCatalogue& catalogue) {
  const DuplicateGroups groups = FindDuplicateGroups(catalogue);
  std::vector<DuplicateGroup> all;
  for (size_t k = 0; k < groups.size(); ++k) all.emplace_back(groups.group(k).begin(), groups.group(k).end());
  return all;
}

TEST(FindDuplicateGroupsTest, GroupsInLeaderOrderWithoutSingles) {
  MapCatalogue catalogue;
  catalogue.Add(View({1, 1, 1, 1}));          // 1
  catalogue.Add(View({2, 2, 2, 2}));          // 2: alone, never a group
  catalogue.Add(View({1, 1, 1, 2}));          // 3
  catalogue.Add(View({1, 1, 1, 1}));          // 4
  catalogue.Add(View({1, 1, 1, 2}));          // 5
  catalogue.Add(View({1, 1, 1, 1}, 1, "E"));  // 6: other flags
  catalogue.Add(View({1, 1, 1, 1}));          // 7
  EXPECT_EQ(AllGroups(catalogue), (std::vector<DuplicateGroup>{{1, 4, 7}, {3, 5}}));
  EXPECT_TRUE(AllGroups(MapCatalogue()).empty());
}

TEST(FindDuplicateGroupsTest, KeepsEveryMemberBeyondAHundred) {
  MapCatalogue catalogue;
  for (int i = 0; i < 150; ++i) catalogue.Add(View({7, 7, 7, 7}));
  const std::vector<DuplicateGroup> groups = AllGroups(catalogue);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].size(), 150u);
  EXPECT_EQ(groups[0].back(), 150u);
  EXPECT_EQ(BuildGroup(1, catalogue), groups[0]);
}

// ---- Sorting ---------------------------------------------------------------------------------

using Sorter = void (*)(DuplicateGroup*, const MapCatalogue&);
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
    sort(&sorted, catalogue);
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
  ExchangeSortGroup(&expected, g.catalogue);
  DuplicateGroup fast = g.group;
  SortGroupByRotations(&fast, g.catalogue);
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

// The review loop as a leader loop: every leader not yet handled builds its group, a group of two or
// more is sorted by the exchange sort and its members marked handled.
std::vector<DuplicateGroup> LeaderLoop(MapCatalogue catalogue) {
  std::vector<DuplicateGroup> groups;
  for (size_t leader = 1; leader <= catalogue.count(); ++leader) {
    if (catalogue.entry(leader).resolution == kHandled) continue;
    DuplicateGroup group = BuildGroup(leader, catalogue);
    if (group.size() < 2) continue;
    ExchangeSortGroup(&group, catalogue);
    for (const size_t index : group) catalogue.entry(index).resolution = kHandled;
    groups.push_back(group);
  }
  return groups;
}

// Random catalogues whose keys collide often: the bucketed groups, sorted by SortGroup, are exactly
// the leader loop's groups in its order, with the same members in the same order.
TEST(FindDuplicateGroupsPropertyTest, SameGroupsMembersAndOrderAsTheLeaderLoop) {
  std::mt19937 rng(1994);
  for (int round = 0; round < 300; ++round) {
    const size_t count = rng() % 500;
    const int64_t spread = 1 + static_cast<int64_t>(rng() % 6);
    MapCatalogue catalogue;
    for (size_t i = 0; i < count; ++i) {
      MapEntry entry = MakeEntry(static_cast<uint16_t>(i), static_cast<uint8_t>(1 + rng() % 3),
                                 static_cast<uint32_t>(rng() % 4) << 30);
      entry.projection = static_cast<uint8_t>(rng() % 2);
      entry.flags.assign(rng() % 3 == 0 ? 1 : 0, 'E');
      entry.params = {static_cast<int64_t>(rng()) % spread, -450, static_cast<int64_t>(rng() % 2) << 40, 7};
      catalogue.Add(std::move(entry));
    }
    std::vector<DuplicateGroup> fast = AllGroups(catalogue);
    for (DuplicateGroup& group : fast) SortGroup(&group, catalogue);
    ASSERT_EQ(fast, LeaderLoop(catalogue)) << "round " << round;
  }
}

}  // namespace
}  // namespace mapdupe
