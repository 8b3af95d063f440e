// Tests of the duplicate relation and group building, and the property test that holds the
// whole-catalogue grouping, sorted, to the one-leader loop with the exchange sort.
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

// A resolution no map has: the leader loop's mark of a member already handled.
constexpr uint8_t kHandled = 255;

// The review loop as a leader loop: every leader not yet handled builds its group, a group of two or
// more is sorted by the exchange sort and its members marked handled.
std::vector<DuplicateGroup> LeaderLoop(MapCatalogue catalogue) {
  std::vector<DuplicateGroup> groups;
  for (size_t leader = 1; leader <= catalogue.count(); ++leader) {
    if (catalogue.entry(leader).resolution == kHandled) continue;
    DuplicateGroup group = BuildGroup(leader, catalogue);
    if (group.size() < 2) continue;
    ExchangeSortGroup(group, catalogue);
    for (const size_t index : group) catalogue.entry(index).resolution = kHandled;
    groups.push_back(group);
  }
  return groups;
}

// Random catalogues whose keys collide often: the bucketed groups, sorted by SortGroup, and the
// review groups are exactly the leader loop's groups in its order, with the same members in the same order.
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
      entry.flags = rng() % 3 == 0 ? "E" : "";
      entry.params = {static_cast<int64_t>(rng()) % spread, -450, static_cast<int64_t>(rng() % 2) << 40, 7};
      catalogue.Add(std::move(entry));
    }
    const std::vector<DuplicateGroup> expected = LeaderLoop(catalogue);
    std::vector<DuplicateGroup> fast = AllGroups(catalogue);
    for (DuplicateGroup& group : fast) SortGroup(group, catalogue);
    ASSERT_EQ(fast, expected) << "round " << round;
    // ReviewGroups sorts in place on the rank keys it gathered, not through SortGroup.
    std::vector<DuplicateGroup> reviewed;
    for (const std::span<const size_t> group : ReviewGroups(catalogue))
      reviewed.emplace_back(group.begin(), group.end());
    ASSERT_EQ(reviewed, expected) << "round " << round;
  }
}

// Two hundred views, a few of them repeated at the end: the groups of the views whose class number is
// at either side of 64 and 128, and of the first and the last, in order of their first member.
TEST(FindDuplicateGroupsTest, FewGroupsAmongManySingles) {
  MapCatalogue catalogue;
  for (int64_t v = 0; v < 200; ++v) catalogue.Add(View({v, 0, 0, 0}));
  const int64_t repeated[] = {199, 128, 127, 65, 64, 63, 0, 64};
  for (const int64_t v : repeated) catalogue.Add(View({v, 0, 0, 0}));
  const std::vector<DuplicateGroup> expected = {{1, 207},   {64, 206},  {65, 205, 208}, {66, 204},
                                                {128, 203}, {129, 202}, {200, 201}};
  EXPECT_EQ(AllGroups(catalogue), expected);
  EXPECT_EQ(LeaderLoop(catalogue), expected);
  std::vector<DuplicateGroup> reviewed;
  for (const std::span<const size_t> group : ReviewGroups(catalogue))
    reviewed.emplace_back(group.begin(), group.end());
  EXPECT_EQ(reviewed, expected);  // one date and resolution: the review order keeps the index order
}

}  // namespace
}  // namespace mapdupe
