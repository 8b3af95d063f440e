// The picture check over a clean-up plan: every catalogued map of the current directory decoded and
// signed (picture_check.h), then for each planned group the members whose picture is not the kept
// copy's, and across the directory the maps of different views that show the same picture. The
// decisions stay the plan's; this only adds notes beside them, for "maptool plan --pictures" and
// "maptool report". Owns nothing beyond its results; relies on plan.h for the plan.
#ifndef TOOLS_MAPTOOL_PLAN_PICTURES_H_
#define TOOLS_MAPTOOL_PLAN_PICTURES_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "json/json_value.h"
#include "tools/maptool/picture_check.h"
#include "tools/maptool/plan.h"

namespace maptool {

using json::JsonValue;

struct PictureCheckOptions {
  double threshold = picture::kDefaultThreshold;  // percent
  // Thumbnails and pictures at their own size (picture_check.h) of the groups' members and of the
  // maps of same-picture pairs; thumbnails only of the maps without duplicates (a page of all of
  // them at their own size would be many times larger).
  bool group_thumbnails = false;
  bool single_thumbnails = false;
  // Told how many maps of how many are signed, now and then while it runs.
  std::function<void(size_t done, size_t total)> progress;
};

// A member of a planned group whose picture differs from the group's kept copy.
struct PictureDifference {
  size_t member = 0;  // position in its group
  double percent = 0;
  std::string note;  // DifferenceNote
};

struct PlanPictures {
  double threshold = picture::kDefaultThreshold;
  std::vector<picture::SignedMap> maps;                // maps[i - 1] for catalogue entry i
  std::vector<std::vector<PictureDifference>> groups;  // per planned group, in member order
  std::vector<picture::PicturePair> same_picture;      // a, b: positions in maps
  std::vector<std::string> same_picture_notes;         // one per pair: SamePictureNote

  // The map of catalogue entry index.
  const picture::SignedMap& map(size_t index) const { return maps[index - 1]; }
};

// Signs every map of plan's catalogue in the current directory (the one the plan was made in) and
// compares them. The reference of a group is its kept member, or its first member when the plan
// keeps every one (no member can be shown). A map that cannot be decoded keeps its loader error in
// its SignedMap and takes no part in a comparison; the others go on. Never fails.
PlanPictures CheckPlanPictures(const Plan& plan, const PictureCheckOptions& options);

// The group's reference member (a position in it): see CheckPlanPictures.
size_t ReferenceMember(const mapdupe::PlannedGroup& group);

// The name of a catalogue entry in the notes: its file name as it goes out.
std::string PictureName(const Plan& plan, size_t index);

// Plan text lines (each ended) for group k: "  picture: NOTE" per difference and
// "  picture: ERROR" per member that could not be decoded.
std::string GroupPictureText(const Plan& plan, const PlanPictures& pictures, size_t k);
// The closing lines of the plan text: the threshold and the same-picture pairs.
std::string SamePictureText(const PlanPictures& pictures);

// The check's findings in the plan's JSON: group k gains "picture_notes" ([{"file", "percent",
// "note"}]) and "picture_errors" ([{"file", "error"}]); the plan object gains "picture_threshold"
// and "same_picture" ([{"a", "b", "percent", "note"}]). Percentages as the notes round them.
void AddGroupPictureJson(const Plan& plan, const PlanPictures& pictures, size_t k, JsonValue* group);
void AddSamePictureJson(const Plan& plan, const PlanPictures& pictures, JsonValue* plan_json);

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_PLAN_PICTURES_H_
