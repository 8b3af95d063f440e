// Tests of the clean-up planner: the decision table, the reasons, and the deletions it makes.
#include "mapdupe/cleanup_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapdupe/test_support.h"

namespace mapdupe {
namespace {

using testing::MakeEntry;
using testing::MakeReadOnly;
using testing::WriteFile;

uint8_t ResolutionOf(char letter) { return letter == 'S' ? 3 : letter == 'V' ? 2 : 1; }

// group: one resolution letter (S, V, E) per member, already in review order. Returns the deleted
// members as their 0-based position digits, e.g. "12".
std::string Deleted(uint8_t max_resolution, std::string_view group_letters) {
  MapCatalogue catalogue;
  DuplicateGroup group;
  for (const char letter : group_letters) {
    catalogue.Add(MakeEntry(static_cast<uint16_t>(catalogue.count() + 1), ResolutionOf(letter)));
    group.push_back(catalogue.count());
  }
  std::string deleted;
  const PlannedGroup plan = DecideGroup(group, catalogue, max_resolution);
  for (size_t p = 0; p < plan.members.size(); ++p) {
    if (plan.members[p].deleted) deleted += std::to_string(p);
  }
  return deleted;
}

TEST(CleanupPolicyTest, DecisionTable) {
  struct Case {
    uint8_t max_resolution;
    std::string_view group;
    std::string_view deleted;  // positions from 0
  };
  const Case cases[] = {
      {3, "SVE", "12"},   // S a, V b, E c: b, c go
      {3, "SSV", "2"},    // S a, S b, V c: c goes
      {3, "VVE", "12"},   // V b newer, V c older, E d: c, d go
      {2, "SVVE", "3"},   // S a, V b, V c, E d: d goes
      {2, "SEE", "2"},    // S a, E d newer, E e older: e goes
      {2, "SS", ""},      // nothing displayable: nothing goes
      {1, "SVEE", "01"},  // EGA display keeps only EGA
      {1, "VV", "01"},    // ... and loses a group without EGA entirely
      {3, "SS", ""},     {3, "EE", "1"}, {2, "VV", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Deleted(c.max_resolution, c.group), c.deleted)
        << "MaxResolution " << int{c.max_resolution} << " group " << c.group;
  }
}

TEST(CleanupPolicyTest, ReasonsAndTheCopyThatStays) {
  using R = CleanupReason;
  struct Case {
    uint8_t max_resolution;
    std::vector<uint8_t> resolutions;  // review order
    std::vector<R> reasons;
    std::optional<size_t> kept;
  };
  const Case cases[] = {
      {2, {3, 2, 1}, {R::kAboveDisplay, R::kAtDisplay, R::kBelowBetterStays}, 1},
      {3, {2, 1}, {R::kBestShown, R::kBelowBetterStays}, 0},
      {1, {3, 1}, {R::kNotEga, R::kEgaKept}, 1},
      {2, {3, 3}, {R::kAboveDisplay, R::kAboveDisplay}, std::nullopt},
  };
  for (const Case& c : cases) {
    MapCatalogue catalogue;
    DuplicateGroup group;
    for (const uint8_t resolution : c.resolutions) {
      catalogue.Add(MakeEntry(static_cast<uint16_t>(catalogue.count() + 1), resolution));
      group.push_back(catalogue.count());
    }
    const PlannedGroup plan = DecideGroup(group, catalogue, c.max_resolution);
    std::vector<R> reasons;
    for (const PlannedMember& member : plan.members) reasons.push_back(member.reason);
    EXPECT_EQ(reasons, c.reasons) << "MaxResolution " << int{c.max_resolution};
    EXPECT_EQ(plan.kept, c.kept) << "MaxResolution " << int{c.max_resolution};
    EXPECT_EQ(plan.Indices(), group);
  }
}

class CleanupPolicyFilesTest : public testing::TempDirTest {
 protected:
  // Each entry as a scan of the files now there reads it.
  static void Scanned(MapCatalogue* catalogue) {
    for (size_t i = 1; i <= catalogue->count(); ++i)
      catalogue->entry(i) = testing::AsScanned(catalogue->entry(i));
  }
};

TEST_F(CleanupPolicyFilesTest, DeletesInPositionOrderAndReportsRefusals) {
  MapCatalogue catalogue;
  catalogue.Add(MakeEntry(1, 3));  // kept
  catalogue.Add(MakeEntry(2, 2));  // read-only: refused
  catalogue.Add(MakeEntry(3, 1));  // already gone
  catalogue.Add(MakeEntry(4, 1));
  WriteFile("MAP1.EGA", "x");
  WriteFile("MAP2.EGA", "x");
  MakeReadOnly("MAP2.EGA");
  WriteFile("MAP4.EGA", "x");
  Scanned(&catalogue);
  testing::ScriptedConsole console;
  CarryOutCleanup(DecideGroup(DuplicateGroup{1, 2, 3, 4}, catalogue, 3), catalogue, console.console());
  EXPECT_EQ(console.Output(), "Unable to delete MAP2.ega\nUnable to delete MAP3.ega\nMAP4.ega deleted\n");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"MAP1.EGA", "MAP2.EGA"}));
}

TEST_F(CleanupPolicyFilesTest, NothingDeletedWritesNothing) {
  MapCatalogue catalogue;
  catalogue.Add(MakeEntry(1, 3));
  catalogue.Add(MakeEntry(2, 3));
  testing::ScriptedConsole console;
  CarryOutCleanup(DecideGroup(DuplicateGroup{1, 2}, catalogue, 2), catalogue, console.console());
  EXPECT_EQ(console.Output(), "");
}

TEST_F(CleanupPolicyFilesTest, DeletesTheCataloguedFileNotTheOneItsNumberNames) {
  // MAP007.EGA has map number 7, but MAP7.ega is another map that must survive.
  MapCatalogue catalogue;
  catalogue.Add(MakeEntry(8, 2));
  MapEntry padded = MakeEntry(7, 1);
  padded.found_name = "MAP007.EGA";
  catalogue.Add(padded);
  WriteFile("MAP8.EGA", "x");
  WriteFile("MAP007.EGA", "x");
  WriteFile("MAP7.EGA", "x");
  Scanned(&catalogue);
  testing::ScriptedConsole console;
  CarryOutCleanup(DecideGroup(DuplicateGroup{1, 2}, catalogue, 2), catalogue, console.console());
  EXPECT_EQ(console.Output(), "MAP007.EGA deleted\n");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"MAP7.EGA", "MAP8.EGA"}));
}

}  // namespace
}  // namespace mapdupe
