// The picture check over a clean-up plan.
#include "tools/maptool/plan_pictures.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/shown_text.h"
#include "tools/maptool/command_support.h"

namespace maptool {
namespace {

// Maps signed at one call: small enough for a progress line to move, large enough to keep every
// core busy.
constexpr size_t kBatch = 256;

// Signs the maps with the given catalogue indices, which count from 1, and stores each result at
// index - 1 in out->maps. *done carries over between calls so that progress runs on through both.
// 600 indices make batches of 256, 256 and 88.
void SignInBatches(const std::vector<size_t>& indices, const Plan& plan, bool thumbnails, bool views,
                   const PictureCheckOptions& options, size_t total, size_t* done, PlanPictures* out) {
  for (size_t begin = 0; begin < indices.size(); begin += kBatch) {
    const size_t end = std::min(indices.size(), begin + kBatch);
    std::vector<std::string> names;
    for (size_t i = begin; i < end; ++i) names.push_back(plan.report.catalogue.entry(indices[i]).found_name);
    std::vector<picture::SignedMap> signed_maps =
        picture::SignMaps(names, {.thumbnails = thumbnails, .views = views});
    // Relies on SignMaps returning one result per name in the order given; position i - begin in
    // the batch belongs to indices[i].
    for (size_t i = begin; i < end; ++i) out->maps[indices[i] - 1] = std::move(signed_maps[i - begin]);
    *done += end - begin;
    if (options.progress) options.progress(*done, total);
  }
}

}  // namespace

// The result is a position among the group's members, not a catalogue index. When no member is
// kept, the first one serves as the reference, so a group that loses every map can still be
// compared.
size_t ReferenceMember(const mapdupe::PlannedGroup& group) { return group.kept.value_or(0); }

// For display only; files are opened by the raw found_name, as in SignInBatches. The index counts
// from 1, so callers holding a position in maps add 1.
std::string PictureName(const Plan& plan, size_t index) {
  return platform::ShownText(plan.report.catalogue.entry(index).found_name);
}

// Signs every map, compares each group with its reference, then looks for equal pictures across
// views, and last fetches missing images and writes the notes. Catalogue indices count from 1 and
// positions in result.maps from 0, hence the conversions throughout.
PlanPictures CheckPlanPictures(const Plan& plan, const PictureCheckOptions& options) {
  const mapdupe::MapCatalogue& catalogue = plan.report.catalogue;
  PlanPictures result;
  result.threshold = options.threshold;
  result.maps.resize(catalogue.count());

  // Which view each map shows: its group, or a view of its own.
  std::vector<size_t> view_of(catalogue.count(), 0);
  std::vector<size_t> members;
  for (size_t g = 0; g < plan.cleanup.groups.size(); ++g) {
    for (const mapdupe::PlannedMember& member : plan.cleanup.groups[g].members) {
      // Groups take the view numbers from 1 up, which leaves 0 to mean "in no group" for the loop
      // below.
      view_of[member.index - 1] = g + 1;
      members.push_back(member.index);
    }
  }
  std::vector<size_t> singles;
  for (size_t i = 1; i <= catalogue.count(); ++i) {
    if (view_of[i - 1] != 0) continue;
    // Adding the group count keeps these numbers clear of the groups' and of each other: with 2
    // groups, the single map 5 gets view 7.
    view_of[i - 1] = plan.cleanup.groups.size() + i;
    singles.push_back(i);
  }
  size_t done = 0;
  // Group members get thumbnails and views together under one option; singles go without views
  // here. Both calls report against the whole catalogue, so the count reaches the total after the
  // second.
  SignInBatches(members, plan, options.group_thumbnails, options.group_thumbnails, options, catalogue.count(),
                &done, &result);
  SignInBatches(singles, plan, options.single_thumbnails, false, options, catalogue.count(), &done, &result);

  for (const mapdupe::PlannedGroup& group : plan.cleanup.groups) {
    std::vector<size_t> positions;  // positions in result.maps
    for (const mapdupe::PlannedMember& member : group.members) positions.push_back(member.index - 1);
    const size_t reference = ReferenceMember(group);
    std::vector<PictureDifference> differences;
    for (const picture::DifferingMember& differing :
         picture::DifferencesFromKept(result.maps, positions, positions[reference], options.threshold)) {
      PictureDifference difference;
      // differing.map is a position in result.maps. It is turned into the place within the group,
      // because AddGroupPictureJson looks the member up that way.
      difference.member = static_cast<size_t>(std::find(positions.begin(), positions.end(), differing.map) -
                                              positions.begin());
      difference.percent = differing.percent;
      difference.note =
          picture::DifferenceNote(PictureName(plan, differing.map + 1),
                                  PictureName(plan, positions[reference] + 1), differing.percent);
      differences.push_back(std::move(difference));
    }
    // Pushed even when there are no differences, so that result.groups[k] always belongs to
    // plan.cleanup.groups[k].
    result.groups.push_back(std::move(differences));
  }
  // One pair for each two views that show the same picture, the closest: a twin of a group of three is
  // one note, not three.
  std::map<std::pair<size_t, size_t>, size_t> pair_of_views;  // views -> position in same_picture
  for (const picture::PicturePair& pair :
       picture::SamePictureDifferentView(result.maps, view_of, options.threshold)) {
    // Ordering the two numbers makes views 3 and 1 the same key as 1 and 3.
    const std::pair<size_t, size_t> views = std::minmax(view_of[pair.a], view_of[pair.b]);
    // The size is the position the pair will have if it is pushed next. If the views are already
    // known, emplace changes nothing and it->second leads to the earlier pair.
    const auto [it, added] = pair_of_views.emplace(views, result.same_picture.size());
    if (added) {
      result.same_picture.push_back(pair);
    } else if (pair.percent < result.same_picture[it->second].percent) {
      // Replaced in place, so the positions stored in pair_of_views stay valid. On a tie the
      // earlier pair remains.
      result.same_picture[it->second] = pair;
    }
  }
  if (options.group_thumbnails) {
    // The maps of a pair are shown side by side: those without pictures yet are read once more.
    std::vector<size_t> unseen;
    for (const picture::PicturePair& pair : result.same_picture) {
      for (const size_t map : {pair.a, pair.b}) {
        // One map can belong to several pairs; the search in unseen keeps it from being read
        // twice. unseen holds catalogue indices, hence map + 1.
        if (result.maps[map].view_png.empty() &&
            std::find(unseen.begin(), unseen.end(), map + 1) == unseen.end()) {
          unseen.push_back(map + 1);
        }
      }
    }
    std::vector<std::string> names;
    for (const size_t index : unseen) names.push_back(catalogue.entry(index).found_name);
    std::vector<picture::SignedMap> again = picture::SignMaps(names, {.thumbnails = true, .views = true});
    for (size_t i = 0; i < unseen.size(); ++i) {
      picture::SignedMap& map = result.maps[unseen[i] - 1];
      // Only the images are taken over. The rest of the first result, on which the comparisons
      // were made, stays as it was.
      map.thumbnail_png = std::move(again[i].thumbnail_png);
      map.view_png = std::move(again[i].view_png);
    }
  }
  // Notes are written once the pairs are final, since a closer pair may have replaced an earlier
  // one. same_picture_notes[i] describes same_picture[i], and AddSamePictureJson depends on that.
  for (const picture::PicturePair& pair : result.same_picture) {
    result.same_picture_notes.push_back(
        picture::SamePictureNote(PictureName(plan, pair.a + 1), PictureName(plan, pair.b + 1), pair.percent));
  }
  return result;
}

// Gives the lines for group k, counted from 0: first the differences from the reference, then the
// members whose map couldn't be loaded. A group with neither yields an empty string.
std::string GroupPictureText(const Plan& plan, const PlanPictures& pictures, size_t k) {
  std::string out;
  for (const PictureDifference& difference : pictures.groups[k])
    out += "  picture: " + difference.note + "\n";
  for (const mapdupe::PlannedMember& member : plan.cleanup.groups[k].members) {
    const picture::SignedMap& map = pictures.map(member.index);
    if (!map.loaded) out += "  picture: " + map.error + "\n";
  }
  return out;
}

std::string SamePictureText(const PlanPictures& pictures) {
  // The threshold is rounded for display alone, so 4.6 reads as 5%; the comparisons used the
  // unrounded value.
  std::string out = "\nPicture check (pictures differing by more than " +
                    std::to_string(std::lround(pictures.threshold)) + "% are noted): ";
  if (pictures.same_picture_notes.empty()) return out + "no maps of different views show the same picture.\n";
  out += "the same picture, not duplicates by view:\n";
  for (const std::string& note : pictures.same_picture_notes) out += "  " + note + "\n";
  return out;
}

// Both arrays are set even when empty, so a reader of the JSON finds the keys in each group the
// function is called for.
void AddGroupPictureJson(const Plan& plan, const PlanPictures& pictures, size_t k, JsonValue* group) {
  JsonValue notes = JsonValue::Array();
  for (const PictureDifference& difference : pictures.groups[k]) {
    JsonValue item = JsonValue::Object();
    // difference.member is a place within the group and has to go through members to reach the
    // catalogue index.
    item.Set("file", PictureName(plan, plan.cleanup.groups[k].members[difference.member].index));
    item.Set("percent", static_cast<int64_t>(picture::RoundedPercent(difference.percent)));
    item.Set("note", difference.note);
    notes.Push(std::move(item));
  }
  JsonValue errors = JsonValue::Array();
  for (const mapdupe::PlannedMember& member : plan.cleanup.groups[k].members) {
    const picture::SignedMap& map = pictures.map(member.index);
    if (map.loaded) continue;
    JsonValue item = JsonValue::Object();
    item.Set("file", PictureName(plan, member.index));
    item.Set("error", map.error);
    errors.Push(std::move(item));
  }
  group->Set("picture_notes", std::move(notes));
  group->Set("picture_errors", std::move(errors));
}

void AddSamePictureJson(const Plan& plan, const PlanPictures& pictures, JsonValue* plan_json) {
  plan_json->Set("picture_threshold", static_cast<int64_t>(std::lround(pictures.threshold)));
  JsonValue pairs = JsonValue::Array();
  for (size_t i = 0; i < pictures.same_picture.size(); ++i) {
    const picture::PicturePair& pair = pictures.same_picture[i];
    JsonValue item = JsonValue::Object();
    // Pairs hold positions from 0, while PictureName wants indices from 1.
    item.Set("a", PictureName(plan, pair.a + 1));
    item.Set("b", PictureName(plan, pair.b + 1));
    item.Set("percent", static_cast<int64_t>(picture::RoundedPercent(pair.percent)));
    item.Set("note", pictures.same_picture_notes[i]);
    pairs.Push(std::move(item));
  }
  plan_json->Set("same_picture", std::move(pairs));
}

}  // namespace maptool
