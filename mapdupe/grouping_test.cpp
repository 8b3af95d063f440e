// Tests of the duplicate relation, group building and the review-order sort.
#include "mapdupe/grouping.h"

#include <gtest/gtest.h>

#include <functional>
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

TEST(BuildGroupTest, KeepsEveryMemberBeyondAHundred) {
  MapCatalogue catalogue;
  for (int i = 0; i < 150; ++i) catalogue.Add(View({7, 7, 7, 7}));
  const DuplicateGroup group = BuildGroup(1, catalogue);
  ASSERT_EQ(group.size(), 150u);
  EXPECT_EQ(group.back(), 150u);
}

// Sorts a group of entries given as (resolution, file time) in positions 1.. and returns the
// original positions in sorted order.
DuplicateGroup SortedPositions(std::initializer_list<std::pair<uint8_t, uint32_t>> members) {
  MapCatalogue catalogue;
  DuplicateGroup group;
  for (const auto& [resolution, time] : members) {
    catalogue.Add(MakeEntry(1, resolution, time));
    group.push_back(catalogue.count());
  }
  SortGroup(&group, catalogue);
  return group;
}

TEST(SortGroupTest, BestResolutionThenNewest) {
  // EGA (middle date), VGA (oldest), VGA (newest): newest VGA, oldest VGA, EGA.
  EXPECT_EQ(SortedPositions({{1, 200}, {2, 100}, {2, 300}}), (DuplicateGroup{3, 2, 1}));
}

TEST(SortGroupTest, TiesFollowTheExchangeProcedure) {
  // A (VGA, t), B (VGA, t), C (SVGA): C, B, A.
  EXPECT_EQ(SortedPositions({{2, 500}, {2, 500}, {3, 1}}), (DuplicateGroup{3, 2, 1}));
  // Equal members alone are never exchanged.
  EXPECT_EQ(SortedPositions({{2, 500}, {2, 500}, {2, 500}}), (DuplicateGroup{1, 2, 3}));
}

TEST(SortGroupTest, FileTimesCompareUnsigned) {
  // A year field of 64 or more sets bit 31 of the packed value; it is still the later date.
  const uint32_t year_2044 = (64u << 25) | (1u << 21) | (1u << 16);
  const uint32_t year_2043 = (63u << 25) | (12u << 21) | (31u << 16);
  EXPECT_EQ(SortedPositions({{2, year_2043}, {2, year_2044}}), (DuplicateGroup{2, 1}));
}

}  // namespace
}  // namespace mapdupe
