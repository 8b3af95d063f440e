// "maptool plan": the plan written for people and for scripts.
#include "tools/maptool/plan_command.h"

#include <algorithm>

#include "mapdupe/review.h"
#include "mapfile/map_trailer.h"
#include "mapfile/resolution.h"
#include "platform/cp437.h"
#include "platform/shown_text.h"
#include "tools/maptool/list_command.h"
#include "tools/maptool/plan_pictures.h"

namespace maptool {
namespace {

using mapdupe::MapEntry;

std::string SourceText(const Plan& plan) {
  // The text of a missing configuration file uses the name twice: once as the maximum and once as
  // what mapdupe go assumes.
  const std::string name(mapfile::ResolutionName(plan.max_resolution));
  switch (plan.source) {
    case MaxResolutionSource::kConfigFile:
      return "Maximum resolution " + name + ", from smconfig.dat";
    case MaxResolutionSource::kDefault:
      return "Maximum resolution " + name + ": there is no smconfig.dat, so mapdupe go assumes " + name;
    case MaxResolutionSource::kOption:
      return "Maximum resolution " + name + ", as --max-resolution says";
  }
  return "";
}

}  // namespace

// k counts from 0 but the title from 1. The first member speaks for the whole group, so the group
// must not be empty. Projection, parameters and option letters all come from it.
std::string PlanGroupTitle(const Plan& plan, size_t k) {
  const MapEntry& leader = plan.report.catalogue.entry(plan.groups[k].front().index);
  std::string title = "Group " + std::to_string(k + 1) + " (" + std::to_string(plan.groups[k].size()) +
                      " maps): " + std::string(mapfile::ProjectionName(leader.projection));
  for (const int64_t tenths : leader.params) {
    title += ' ';
    title += TenthsText(tenths);
  }
  title += leader.flags.empty() ? ", no option letters" : ", option letters " + leader.flags;
  return title;
}

namespace {

std::string DataFileWhy(const PlannedDataFile& file) { return file.Why(); }

}  // namespace

// The options named here are those ParsePlanRequest looks up, so a change to one belongs in both.
// The lines are printed as they stand, which is why they are broken by hand.
const char kPlanHelp[] =
    "Usage: maptool plan [DIR] [--max-resolution EGA|VGA|SVGA] [--summary] [--json] [--pictures]\n"
    "                    [--exit-code] [--wide]\n"
    "\n"
    "Shows what 'mapdupe go' would do in DIR (default: the current directory), and what 'sweeper go'\n"
    "would do after it, without changing anything: the duplicate groups in review order, for each map\n"
    "whether the clean-up keeps or deletes it and why, the lines both programs would write, and the\n"
    "data files the orphan cleaner would then delete. The text fits 80 columns: each map's reason\n"
    "goes on a line below it, and longer lines are broken.\n"
    "\n"
    "Options:\n"
    "  --max-resolution RES  plan for the display's best resolution RES (EGA, VGA or SVGA); by\n"
    "                        default what DIR's smconfig.dat says, as mapdupe go reads it (VGA\n"
    "                        when there is none)\n"
    "  --summary             only the counts: groups, maps and deletions per kind of group (the\n"
    "                        resolutions among its maps), and the files both programs would delete\n"
    "  --json                one JSON object instead of the text\n"
    "  --pictures            also decode every map and note group members whose picture differs\n"
    "                        from the copy kept, and maps of different views that show the same\n"
    "                        picture (the decisions stay the same)\n"
    "  --exit-code           exit with status 1 when something would be deleted\n"
    "  --wide                the text's full lines, however wide (a map and its reason on one)\n"
    "  -h, --help            show this help\n"
    "\n"
    "Exit status: 0 the plan was made (with --exit-code: nothing would be deleted), 1 with\n"
    "--exit-code something would be deleted, 2 usage error or failure (also when mapdupe go would\n"
    "stop on a file it cannot read).\n";

// Fills a local request and hands it over only at the end, so after a failure *request is as the
// caller left it and *error holds the message.
bool ParsePlanRequest(const ParsedArguments& parsed, PlanRequest* request, std::string* error) {
  PlanRequest result;
  if (!parsed.OnlyDirectory(&result.directory, error)) return false;
  // No value means the option was not given; max_resolution then stays unset and MakePlan chooses
  // the resolution itself.
  if (const std::string* value = parsed.Value("max-resolution")) {
    const std::optional<mapfile::Resolution> resolution = mapfile::ResolutionFromName(*value);
    if (!resolution) {
      *error = "maximum resolution \"" + *value + "\" is not EGA, VGA or SVGA";
      return false;
    }
    // The plan works with the numeric class code, the same kind of number as a catalogue entry's
    // resolution.
    result.max_resolution = mapfile::ClassCode(*resolution);
  }
  result.json = parsed.Has("json");
  result.pictures = parsed.Has("pictures");
  result.summary = parsed.Has("summary");
  result.exit_code = parsed.Has("exit-code");
  result.wide = parsed.Has("wide");
  // JSON has no text lines to widen, so the pair is turned down rather than one option being
  // ignored. --wide with --summary is accepted.
  if (result.wide && result.json) {
    *error = "--wide and --json cannot be given together";
    return false;
  }
  *request = std::move(result);
  return true;
}

// Members of all groups are laid out in one table first, then cut back into lines and dealt out
// under their group titles. A null pictures means the pictures were not checked, and their notes
// are left out.
std::string PlanText(const Plan& plan, const PlanPictures* pictures, bool wide) {
  const mapdupe::MapCatalogue& catalogue = plan.report.catalogue;
  std::string out = SourceText(plan) + "\n";
  out += std::to_string(catalogue.count()) + " maps in the catalogue";
  if (!plan.report.left_out.empty()) {
    out +=
        ", " + std::to_string(plan.report.left_out.size()) + " map files left out ('maptool list' says why)";
  }
  out += "; " + std::to_string(plan.groups.size()) + (plan.groups.size() == 1 ? " group" : " groups") +
         " of duplicates\n";
  // The members of every group in one set of columns, so that the groups line up.
  std::vector<std::vector<std::string>> rows;
  // Gathered in the same pass as the members, but printed as a block of its own after the last
  // group.
  std::vector<std::vector<std::string>> deletion_rows;
  for (const auto& group : plan.groups) {
    for (const PlannedMember& member : group) {
      rows.push_back({"  " + std::string(member.deleted ? "delete" : "keep"),
                      platform::Cp437Text(mapdupe::FormatEntryLine(catalogue.entry(member.index)))});
      // In wide mode the reason is a third column of the table; otherwise it is written on its own
      // line in the loop over the groups below.
      if (wide) rows.back().push_back(member.reason);
      if (member.deleted) {
        // Every deletion the policy decides gives a line, refused ones too, because mapdupe go
        // tries them and writes the refusal.
        deletion_rows.push_back(
            {"  " + platform::ShownText(member.line), member.refused ? "(the file stays)" : ""});
      }
    }
  }
  // The cutting below needs exactly one line per row, each ended by a newline and in the order of
  // rows. A cell with a newline in it would shift every later member to the wrong place.
  const std::string member_lines = FormatColumns(rows);
  // Runs on across the groups and is not reset for each: the first line of group 2 follows the
  // last line of group 1.
  size_t line_start = 0;
  for (size_t k = 0; k < plan.groups.size(); ++k) {
    out += "\n" + PlanGroupTitle(plan, k) + "\n";
    for (size_t i = 0; i < plan.groups[k].size(); ++i) {
      // One past the newline, so the piece cut out keeps its line end and the next piece starts
      // right after it.
      const size_t line_end = member_lines.find('\n', line_start) + 1;
      out += member_lines.substr(line_start, line_end - line_start);
      line_start = line_end;
      // Ten spaces: the eight characters of "  delete" and two more, whether or not any map of the
      // plan is deleted.
      if (!wide) out += std::string(10, ' ') + plan.groups[k][i].reason + "\n";
    }
    if (NoCopyStays(plan.groups[k])) {
      out += "  " + std::string(kNoCopyStays) + ": mapdupe go deletes every map of this group\n";
    }
    if (pictures != nullptr) out += GroupPictureText(plan, *pictures, k);
  }
  if (pictures != nullptr) out += SamePictureText(*pictures);
  out += "\n";
  // Empty only when the policy deletes nothing. If every deletion is refused, the lines are still
  // shown, each marked "(the file stays)".
  if (deletion_rows.empty()) {
    out += "mapdupe go would delete no map file.\n";
  } else {
    out += "mapdupe go would write:\n" + FormatColumns(deletion_rows);
  }
  // The second number includes data files whose deletion will be refused; the reason in brackets
  // below tells them apart.
  out += "\nsweeper go would then find " + std::to_string(plan.data_files_found) + " data files, " +
         std::to_string(plan.data_files.size()) + " without a map file";
  if (plan.data_files.empty()) {
    out += ", and delete nothing.\n";
  } else {
    // The member table was already turned into text, so rows can be used again for the data files.
    rows.clear();
    for (const PlannedDataFile& file : plan.data_files)
      rows.push_back({"  " + file.line, "(" + DataFileWhy(file) + ")"});
    out += ", and write:\n" + FormatColumns(rows);
  }
  return wide ? out : WrapLines(out);
}

// Holds the same facts as PlanText under fixed keys, without wrapping or columns. Groups, members
// and lines keep the order of the plan, so an element's place in "groups" is its group number less
// one.
JsonValue PlanJson(const Plan& plan, const PlanPictures* pictures) {
  const mapdupe::MapCatalogue& catalogue = plan.report.catalogue;
  JsonValue result = JsonDocument();
  result.Set("max_resolution", std::string(mapfile::ResolutionName(plan.max_resolution)));
  result.Set("max_resolution_from", plan.source == MaxResolutionSource::kConfigFile ? "smconfig.dat"
                                    : plan.source == MaxResolutionSource::kOption   ? "option"
                                                                                    : "default");
  result.Set("maps", catalogue.count());
  result.Set("left_out", plan.report.left_out.size());
  JsonValue groups = JsonValue::Array();
  // One flat list over all groups beside the nested members: a script can take the console lines
  // of mapdupe go without walking the groups.
  JsonValue mapdupe_lines = JsonValue::Array();
  for (size_t k = 0; k < plan.groups.size(); ++k) {
    const auto& group = plan.groups[k];
    JsonValue members = JsonValue::Array();
    for (const PlannedMember& member : group) {
      const MapEntry& entry = catalogue.entry(member.index);
      JsonValue item = JsonValue::Object();
      item.Set("index", member.index);
      item.Set("number", entry.map_number);
      item.Set("file", platform::ShownText(entry.found_name));
      item.Set("resolution", std::string(mapfile::ResolutionName(entry.resolution)));
      item.Set("date", DosTimeIsoText(entry.file_time));
      item.Set("title", platform::Cp437Text(entry.map_name));
      item.Set("action", member.deleted ? "delete" : "keep");
      item.Set("reason", member.reason);
      // "refused" and "line" appear only on members to be deleted, and "refusal" only when refused
      // is true. A reader must not expect these keys on a kept map.
      if (member.deleted) {
        item.Set("refused", member.refused);
        if (member.refused) item.Set("refusal", member.refusal);
        item.Set("line", platform::ShownText(member.line));
        mapdupe_lines.Push(platform::ShownText(member.line));
      }
      members.Push(std::move(item));
    }
    JsonValue item = JsonValue::Object();
    item.Set("members", std::move(members));
    item.Set("no_copy_stays", NoCopyStays(group));
    // The boolean is written for each group, the warning text only when it is true.
    if (NoCopyStays(group)) item.Set("warning", std::string(kNoCopyStays));
    if (pictures != nullptr) AddGroupPictureJson(plan, *pictures, k, &item);
    groups.Push(std::move(item));
  }
  result.Set("groups", std::move(groups));
  result.Set("mapdupe_go_lines", std::move(mapdupe_lines));
  JsonValue sweep = JsonValue::Object();
  sweep.Set("found", plan.data_files_found);
  sweep.Set("without_map", plan.data_files.size());
  JsonValue files = JsonValue::Array();
  JsonValue lines = JsonValue::Array();
  for (const PlannedDataFile& file : plan.data_files) {
    JsonValue item = JsonValue::Object();
    item.Set("file", platform::ShownText(file.disk_name));
    item.Set("number", file.number);
    item.Set("map_deleted_by_mapdupe", file.map_deleted);
    // Unlike a map, every data file listed here is one sweeper go tries to delete, so "refused"
    // and "line" are always written.
    item.Set("refused", file.refused);
    if (file.refused) item.Set("refusal", file.refusal);
    item.Set("line", file.line);
    files.Push(std::move(item));
    lines.Push(file.line);
  }
  sweep.Set("data_files", std::move(files));
  sweep.Set("lines", std::move(lines));
  result.Set("sweeper_go", std::move(sweep));
  if (pictures != nullptr) AddSamePictureJson(plan, *pictures, &result);
  return result;
}

namespace {

// deleted counts the policy's decisions, refused ones included, so a sum over the kinds can be
// higher than the number of files that really go.
struct KindCount {
  std::string kind;
  size_t groups = 0, maps = 0, deleted = 0;
};

// The counts by kind of group, the kinds with the best resolutions first.
std::vector<KindCount> CountKinds(const Plan& plan) {
  std::vector<KindCount> counts;
  for (size_t k = 0; k < plan.groups.size(); ++k) {
    const std::string kind = GroupKind(plan, k);
    // A linear search by name; there are few different kinds, since a kind is a set drawn from
    // four resolution slots.
    auto count =
        std::find_if(counts.begin(), counts.end(), [&](const KindCount& c) { return c.kind == kind; });
    // Inserting can move the vector's storage, so the iterator is taken anew from insert. The new
    // entry starts with all counts at zero.
    if (count == counts.end()) count = counts.insert(counts.end(), KindCount{kind});
    ++count->groups;
    count->maps += plan.groups[k].size();
    count->deleted += static_cast<size_t>(std::count_if(plan.groups[k].begin(), plan.groups[k].end(),
                                                        [](const PlannedMember& m) { return m.deleted; }));
  }
  // "SVGA..." before "VGA..." before "EGA...": by the resolutions the kind holds, best first.
  const auto key = [](const std::string& kind) {
    // One character per resolution, best first, '0' for present so that it sorts ahead of '1'.
    // "SVGA+VGA" gives "0011", "SVGA" alone "0111" and "VGA+EGA" "1001", so they are listed in
    // that order.
    std::string letters;
    for (const char* name : {"SVGA", "VGA", "EGA", "Unk"}) {
      // The plus signs around both strings make it a match of whole names; without them "VGA"
      // would also be found inside "SVGA".
      const bool has = ("+" + kind + "+").find(std::string("+") + name + "+") != std::string::npos;
      letters += has ? '0' : '1';
    }
    return letters;
  };
  std::sort(counts.begin(), counts.end(),
            [&](const KindCount& a, const KindCount& b) { return key(a.kind) < key(b.kind); });
  return counts;
}

size_t RefusedMaps(const Plan& plan) {
  size_t count = 0;
  for (const auto& group : plan.groups) {
    // Adds 1 or 0: the condition is a bool used as a number.
    for (const PlannedMember& member : group) count += member.deleted && member.refused;
  }
  return count;
}

size_t RefusedDataFiles(const Plan& plan) {
  return static_cast<size_t>(std::count_if(plan.data_files.begin(), plan.data_files.end(),
                                           [](const PlannedDataFile& file) { return file.refused; }));
}

// Only a count of exactly 1 takes the singular, so zero reads "0 maps".
std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Names the set of resolutions in a group, not how many maps have each: members with codes 2, 3
// and 2 give the names of 3 and 2 joined by a plus sign.
std::string GroupKind(const Plan& plan, size_t group) {
  bool present[4] = {};
  for (const PlannedMember& member : plan.groups[group]) {
    const uint8_t resolution = plan.report.catalogue.entry(member.index).resolution;
    // A code outside 0 to 3 is counted under slot 0, which also keeps the index inside the array.
    present[resolution < 4 ? resolution : 0] = true;
  }
  std::string kind;
  // Walks from the highest code down, so the same set always gives the same string whatever the
  // order of the members. CountKinds depends on that when it compares kinds as text.
  for (const uint8_t resolution : {3, 2, 1, 0}) {
    if (!present[resolution]) continue;
    if (!kind.empty()) kind += '+';
    kind += mapfile::ResolutionName(resolution);
  }
  return kind;
}

std::string PlanSummaryText(const Plan& plan, bool wide) {
  std::string out = SourceText(plan) + "\n";
  out += Counted(plan.report.catalogue.count(), "map", "maps") + " in the catalogue";
  if (!plan.report.left_out.empty()) {
    out += ", " + Counted(plan.report.left_out.size(), "map file", "map files") +
           " left out ('maptool list' says why)";
  }
  out += "; " + Counted(plan.groups.size(), "group", "groups") + " of duplicates\n";
  const std::vector<KindCount> kinds = CountKinds(plan);
  // Without groups the table is left out altogether, rather than showing a heading with no rows.
  if (!kinds.empty()) {
    std::vector<std::vector<std::string>> rows = {{"  GROUP KIND", "GROUPS", "MAPS", "DELETE"}};
    for (const KindCount& count : kinds) {
      rows.push_back({"  " + count.kind, std::to_string(count.groups), std::to_string(count.maps),
                      std::to_string(count.deleted)});
    }
    out += "\n" + FormatColumns(rows);
  }
  // A refused deletion is tried and reported, but the file stays: count it apart.
  const size_t refused_maps = RefusedMaps(plan), refused_data = RefusedDataFiles(plan);
  const auto refused_text = [](size_t refused) {
    return refused == 0 ? std::string() : "; " + std::to_string(refused) + " more would be refused and stay";
  };
  // Deletions() counts what the policy decided, before any refusal is known, so the refused maps
  // are taken off. With 5 decided and 2 refused the text says "3 map files; 2 more would be
  // refused and stay", while the DELETE column still adds up to 5.
  out += "\nmapdupe go would delete " +
         Counted(plan.cleanup.Deletions() - refused_maps, "map file", "map files") +
         refused_text(refused_maps) + ".\n";
  // With 4 orphans of which 1 is refused this gives "4 without a map file, and delete 3; 1 more
  // would be refused and stay".
  out += "sweeper go would then find " + Counted(plan.data_files_found, "data file", "data files") + ", " +
         std::to_string(plan.data_files.size()) + " without a map file, and delete " +
         std::to_string(plan.data_files.size() - refused_data) + refused_text(refused_data) + ".\n";
  return wide ? out : WrapLines(out);
}

JsonValue PlanSummaryJson(const Plan& plan) {
  JsonValue result = JsonDocument();
  result.Set("max_resolution", mapfile::ResolutionName(plan.max_resolution));
  result.Set("max_resolution_from", plan.source == MaxResolutionSource::kConfigFile ? "smconfig.dat"
                                    : plan.source == MaxResolutionSource::kOption   ? "option"
                                                                                    : "default");
  result.Set("maps", plan.report.catalogue.count());
  result.Set("left_out", plan.report.left_out.size());
  result.Set("groups", plan.groups.size());
  JsonValue kinds = JsonValue::Array();
  // The same counts in the same order as the table of PlanSummaryText; "delete" in a kind includes
  // refused deletions, unlike "delete" under "mapdupe_go".
  for (const KindCount& count : CountKinds(plan)) {
    JsonValue item = JsonValue::Object();
    item.Set("kind", count.kind);
    item.Set("groups", count.groups);
    item.Set("maps", count.maps);
    item.Set("delete", count.deleted);
    kinds.Push(std::move(item));
  }
  result.Set("group_kinds", std::move(kinds));
  JsonValue mapdupe_go = JsonValue::Object();
  // As the text counts: "delete" the files that go, "refused" those tried that stay.
  mapdupe_go.Set("delete", plan.cleanup.Deletions() - RefusedMaps(plan));
  mapdupe_go.Set("refused", RefusedMaps(plan));
  result.Set("mapdupe_go", std::move(mapdupe_go));
  JsonValue sweeper_go = JsonValue::Object();
  sweeper_go.Set("found", plan.data_files_found);
  // "without_map" is the sum of the "delete" and "refused" values that follow it.
  sweeper_go.Set("without_map", plan.data_files.size());
  sweeper_go.Set("delete", plan.data_files.size() - RefusedDataFiles(plan));
  sweeper_go.Set("refused", RefusedDataFiles(plan));
  result.Set("sweeper_go", std::move(sweeper_go));
  return result;
}

// The plan is made in full before anything is written, so on failure out stays empty and only err
// gets a message.
int RunPlan(const PlanRequest& request, std::ostream& out, std::ostream& err) {
  Plan plan;
  std::string error;
  if (!MakePlan(request.max_resolution, &plan, &error)) {
    err << "maptool plan: " << error << "\n";
    return StatusCode(ExitStatus::kError);
  }
  // The summary does not use pictures, so with --summary the maps are not decoded even if
  // --pictures was given.
  if (request.summary) {
    out << (request.json ? PlanSummaryJson(plan).Serialize() + "\n" : PlanSummaryText(plan, request.wide));
  } else {
    std::optional<PlanPictures> pictures;
    if (request.pictures) {
      // Progress goes to err, which keeps the text or the JSON object on out whole when it is sent
      // to a file.
      TerminalProgress progress(err, "Checking pictures");
      pictures = CheckPlanPictures(plan, {.progress = progress.Callback()});
    }
    // Points into the optional above, which must live until the output is written; null tells both
    // writers that no pictures were checked.
    const PlanPictures* checked = pictures ? &*pictures : nullptr;
    out << (request.json ? PlanJson(plan, checked).Serialize() + "\n"
                         : PlanText(plan, checked, request.wide));
  }
  // Deletions that would be refused count as well: one read-only orphan is enough for status 1
  // with --exit-code. Without that option the status is success whatever the plan holds.
  const bool found = plan.cleanup.Deletions() > 0 || !plan.data_files.empty();
  return StatusCode(request.exit_code && found ? ExitStatus::kFound : ExitStatus::kSuccess);
}

}  // namespace maptool
