// The picture check over a plan: one view at three resolutions passes unnoted, a member whose
// picture is not the kept copy's is named, a damaged member keeps its loader error while the rest
// goes on, a map of another view with the same picture is paired; "maptool plan --pictures" shows
// them in its text and JSON, and the plan itself stays the same.
#include "tools/maptool/plan_pictures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/json_parse.h"
#include "tools/maptool/test_support.h"

namespace maptool {
namespace {

testing::CommandOutcome RunPlanWith(std::vector<std::string> args) {
  return testing::RunCommand("plan", std::move(args));
}

class PlanPicturesTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    testing::TempDirTest::SetUp();
    testing::WritePictureCheckFixture();
  }
};

TEST_F(PlanPicturesTest, NotesTheMemberWhosePictureDiffersAndPairsTheSamePicture) {
  Plan plan;
  std::string error;
  ASSERT_TRUE(MakePlan(std::nullopt, &plan, &error)) << error;
  ASSERT_EQ(plan.cleanup.groups.size(), 2u);
  size_t progress_calls = 0;
  const PlanPictures pictures =
      CheckPlanPictures(plan, {.group_thumbnails = true, .progress = [&](size_t done, size_t total) {
                                 ++progress_calls;
                                 EXPECT_LE(done, total);
                                 EXPECT_EQ(total, 7u);
                               }});
  EXPECT_GE(progress_calls, 1u);

  // Which group is which, by a member's name.
  const auto group_of = [&](const std::string& name) {
    for (size_t k = 0; k < plan.cleanup.groups.size(); ++k) {
      for (const auto& member : plan.cleanup.groups[k].members) {
        if (PictureName(plan, member.index) == name) return k;
      }
    }
    return size_t{99};
  };
  const size_t one_view = group_of("MAP1.EGA");
  const size_t altered = group_of("MAP5.EGA");
  ASSERT_NE(one_view, altered);
  EXPECT_TRUE(pictures.groups[one_view].empty()) << "one view at three resolutions";
  ASSERT_EQ(pictures.groups[altered].size(), 1u);
  const PictureDifference& difference = pictures.groups[altered][0];
  EXPECT_EQ(PictureName(plan, plan.cleanup.groups[altered].members[difference.member].index), "MAP5.EGA");
  EXPECT_EQ(difference.note.rfind("MAP5.EGA's picture differs from MAP4.EGA, the copy kept: ", 0), 0u)
      << difference.note;

  // The damaged member: its own error, no thumbnail; every other member has one.
  for (const auto& group : plan.cleanup.groups) {
    for (const auto& member : group.members) {
      const picture::SignedMap& map = pictures.map(member.index);
      const bool damaged = PictureName(plan, member.index) == "MAP7.EGA";
      EXPECT_EQ(map.loaded, !damaged) << map.name;
      EXPECT_EQ(map.thumbnail_png.empty(), damaged) << map.name;
      if (damaged) {
        EXPECT_NE(map.error.find("MAP7.EGA"), std::string::npos) << map.error;
      }
    }
  }

  // MAP6 shows group 1's picture: it is paired with the group, once, and nothing else is.
  ASSERT_EQ(pictures.same_picture_notes.size(), 1u);
  for (const std::string& note : pictures.same_picture_notes) {
    EXPECT_NE(note.find("MAP6.EGA"), std::string::npos) << note;
    EXPECT_NE(note.find("but are not duplicates by view"), std::string::npos) << note;
  }
}

TEST_F(PlanPicturesTest, PlanPicturesAddsTheNotesToTextAndJsonAndKeepsThePlan) {
  const testing::CommandOutcome plain = RunPlanWith({"--wide"});
  const testing::CommandOutcome text = RunPlanWith({"--pictures", "--wide"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(plain.status, text.status);
  EXPECT_NE(text.out.find("\n  picture: MAP5.EGA's picture differs from MAP4.EGA, the copy kept: "),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\n  picture: MAP7.EGA"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("the same picture, not duplicates by view:\n  "), std::string::npos) << text.out;
  // Without --wide the notes are broken to fit 80 columns.
  std::istringstream narrow(RunPlanWith({"--pictures"}).out);
  for (std::string line; std::getline(narrow, line);) EXPECT_LE(line.size(), 80u) << line;
  // Every line of the plain plan is still there, in its order.
  size_t at = 0;
  std::istringstream lines(plain.out);
  for (std::string line; std::getline(lines, line);) {
    at = text.out.find(line + "\n", at);
    ASSERT_NE(at, std::string::npos) << line;
  }

  const testing::CommandOutcome json_plain = RunPlanWith({"--json"});
  const testing::CommandOutcome json = RunPlanWith({"--json", "--pictures"});
  ASSERT_EQ(json.status, 0) << json.err;
  std::string error;
  const std::optional<JsonValue> plan = json::ParseJson(json.out, &error);
  ASSERT_TRUE(plan) << error;
  EXPECT_EQ(json_plain.out.find("picture"), std::string::npos);
  EXPECT_EQ((*plan)["picture_threshold"].integer(), 10);
  size_t notes = 0, errors = 0;
  for (const JsonValue& group : (*plan)["groups"].items()) {
    for (const JsonValue& note : group["picture_notes"].items()) {
      ++notes;
      EXPECT_EQ(note["file"].string(), "MAP5.EGA");
      EXPECT_GT(note["percent"].integer(), 10);
    }
    for (const JsonValue& failure : group["picture_errors"].items()) {
      ++errors;
      EXPECT_EQ(failure["file"].string(), "MAP7.EGA");
    }
  }
  EXPECT_EQ(notes, 1u);
  EXPECT_EQ(errors, 1u);
  ASSERT_GE((*plan)["same_picture"].size(), 1u);
  for (const JsonValue& pair : (*plan)["same_picture"].items()) {
    EXPECT_TRUE(pair["a"].string() == "MAP6.EGA" || pair["b"].string() == "MAP6.EGA") << json.out;
  }
}

}  // namespace
}  // namespace maptool
