// "maptool report": the plan, the picture check and the retired files as one HTML page.
#include "tools/maptool/report_command.h"

#include <charconv>
#include <cmath>

#include "display/present_png.h"
#include "mapdupe/review.h"
#include "mapfile/file_names.h"
#include "mapfile/resolution.h"
#include "tools/maptool/command_options.h"
#include "tools/maptool/command_support.h"

namespace maptool {
namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One word for a POSIX shell: as it is when it holds only characters no shell acts on, else in
// single quotes.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789._/+-,:@%=") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ResolutionSourceText(const Plan& plan) {
  const std::string name(mapfile::ResolutionName(plan.max_resolution));
  switch (plan.source) {
    case MaxResolutionSource::kConfigFile:
      return name + " display, from smconfig.dat";
    case MaxResolutionSource::kDefault:
      return name + " display: no smconfig.dat";
    case MaxResolutionSource::kOption:
      return name + " display";
  }
  return name;
}

}  // namespace

const char kReportHelp[] =
    "Usage: maptool report [DIR] [-o FILE] [--force] [--all] [--threshold N]\n"
    "\n"
    "Writes one HTML page that shows, before anything is deleted, what 'mapdupe go' and then\n"
    "'sweeper go' would do in DIR (default: the current directory), as 'maptool plan' says: a\n"
    "summary, every duplicate group in review order with a picture of each map, its line as mapdupe\n"
    "lists it, whether the clean-up keeps or deletes it and why, and the picture check's notes (a\n"
    "member whose picture differs from the copy kept); the maps without duplicates; maps of\n"
    "different views that show the same picture; the map files left out and why; and the retired\n"
    "files with the 'maptool restore' command that brings each back. The page needs no network, no\n"
    "other file and no script. Nothing in DIR changes but the page itself.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  write the page to FILE (default: DIR/mapdupe-report.html)\n"
    "  --force            replace an earlier report page at that name (never any other file)\n"
    "  --all              show a picture of every map without duplicates too\n"
    "  --threshold N      note pictures that differ by more than N percent (0 to 100, default 10)\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 the page was written, 2 usage error or failure (also when mapdupe go would stop\n"
    "on a file it cannot read).\n";

bool ParseReportRequest(const ParsedArguments& parsed, ReportRequest* request, std::string* error) {
  ReportRequest result;
  if (!parsed.OnlyDirectory(&result.directory, error)) return false;
  if (const std::string* output = parsed.Value("output")) {
    if (output->empty()) {
      *error = "the output file name is empty";
      return false;
    }
    result.output = *output;
  }
  if (const std::string* value = parsed.Value("threshold")) {
    int threshold = -1;
    const auto [end, status] = std::from_chars(value->data(), value->data() + value->size(), threshold);
    if (status != std::errc() || end != value->data() + value->size() || threshold < 0 || threshold > 100) {
      *error = "threshold \"" + *value + "\" is not a whole number from 0 to 100";
      return false;
    }
    result.threshold = threshold;
  }
  result.force = parsed.Has("force");
  result.all = parsed.Has("all");
  *request = std::move(result);
  return true;
}

std::string ReportPath(const ReportRequest& request) {
  if (!request.output.empty()) return request.output;
  std::string path = request.directory;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kDefaultReportName;
}

bool MayReplaceWithReport(const std::string& path, std::string* why) {
  return display::MayReplaceOwnFile(path, {}, "", report::kPageStart, "a report page", why);
}

platform::ReplacementRule ReportReplacementRule() { return MayReplaceWithReport; }

std::string RestoreCommandText(const std::string& directory, const std::string& disk_name) {
  std::string path = disk_name;
  if (!directory.empty() && directory != ".") {
    path = directory + (directory.back() == '/' ? "" : "/") + disk_name;
  }
  // A name that starts with "-" would be read as an option.
  if (path.front() == '-') path = "./" + path;
  return "maptool restore " + ShellWord(path);
}

report::ReportModel BuildReportModel(const std::string& directory, const Plan& plan,
                                     const PlanPictures& pictures, const std::vector<RetiredFile>& retired,
                                     bool all) {
  const mapdupe::MapCatalogue& catalogue = plan.report.catalogue;
  report::ReportModel model;
  model.title = (directory == "." ? std::string("The maps here") : "The maps of " + FileNameText(directory)) +
                ": what a clean-up would do";
  size_t map_deletions = 0;
  for (const auto& group : plan.groups) {
    for (const PlannedMember& member : group) map_deletions += member.deleted && !member.refused ? 1 : 0;
  }
  size_t data_deletions = 0;
  for (const PlannedDataFile& file : plan.data_files) data_deletions += file.refused ? 0 : 1;
  model.summary = {
      {"maps catalogued", catalogue.count()},
      {"duplicate groups", plan.groups.size()},
      {"maps mapdupe go would delete (" + ResolutionSourceText(plan) + ")", map_deletions},
      {"data files sweeper go would then delete", data_deletions},
      {"map files left out", plan.report.left_out.size()},
      {"retired files waiting", retired.size()},
      {"maps whose picture differs from the copy kept by more than " +
           std::to_string(std::lround(pictures.threshold)) + "%",
       0},
  };
  std::vector<bool> grouped(catalogue.count(), false);
  for (size_t k = 0; k < plan.groups.size(); ++k) {
    report::Group group;
    group.heading = PlanGroupTitle(plan, k);
    for (size_t m = 0; m < plan.groups[k].size(); ++m) {
      const PlannedMember& planned = plan.groups[k][m];
      const picture::SignedMap& map = pictures.map(planned.index);
      grouped[planned.index - 1] = true;
      report::Member member;
      member.name = PictureName(plan, planned.index);
      member.listing_line = Cp437Text(mapdupe::FormatEntryLine(catalogue.entry(planned.index)));
      member.decision = planned.deleted ? "delete" : "keep";
      member.reason = planned.reason;
      for (const PictureDifference& difference : pictures.groups[k]) {
        if (difference.member == m) member.notes.push_back(difference.note);
      }
      if (!map.loaded) member.error = map.error;
      member.thumbnail_png = map.thumbnail_png;
      group.members.push_back(std::move(member));
    }
    model.summary.back().value += pictures.groups[k].size();
    model.groups.push_back(std::move(group));
  }
  model.notes = pictures.same_picture_notes;
  for (size_t i = 1; i <= catalogue.count(); ++i) {
    if (grouped[i - 1]) continue;
    model.single_maps.push_back(Cp437Text(mapdupe::FormatEntryLine(catalogue.entry(i))));
    const picture::SignedMap& map = pictures.map(i);
    if (all) model.single_thumbnails.push_back({PictureName(plan, i), map.thumbnail_png});
    if (!map.loaded) model.picture_errors.push_back(map.error);
  }
  for (const mapdupe::LeftOutMap& map : plan.report.left_out) {
    model.left_out.push_back(FileNameText(map.found_name) + ": " + LeftOutText(map));
  }
  for (const RetiredFile& file : retired) {
    std::string name = FileNameText(file.disk_name) + " (" + file.target;
    if (!file.data_file.empty()) name += ", with " + FileNameText(file.data_file);
    model.retired.push_back({name + ")", RestoreCommandText(directory, file.disk_name)});
  }
  return model;
}

int RunReport(const ReportRequest& request, std::ostream& out, std::ostream& err) {
  std::string error;
  const std::string path = ReportPath(request);
  const auto fail = [&err](const std::string& text) {
    err << "maptool report: " << text << "\n";
    return StatusCode(ExitStatus::kError);
  };
  if (mapfile::IsMapOrDataName(BaseName(path))) {
    return fail(FileNameText(path) + " is a map or data file name; the page goes elsewhere");
  }
  // A file in the way is said before the long work; the write decides again.
  if (const platform::ExistingFile existing = platform::InspectExisting(path, 0);
      existing.found || existing.link) {
    std::string why = "exists";
    if (!request.force || !MayReplaceWithReport(path, &why)) {
      return fail(FileNameText(path) + " " + why + "; it is left as it is" +
                  (request.force ? "" : " (--force replaces a report page)"));
    }
  }

  Plan plan;
  PlanPictures pictures;
  std::vector<RetiredFile> retired;
  {
    ScopedDirectory directory;
    if (!directory.Enter(request.directory, &error) || !MakePlan(std::nullopt, &plan, &error) ||
        !CollectRetiredFiles({}, &retired, &error)) {
      return fail(error);
    }
    TerminalProgress progress(err, "Reading pictures");
    pictures = CheckPlanPictures(plan, {.threshold = static_cast<double>(request.threshold),
                                        .group_thumbnails = true,
                                        .single_thumbnails = request.all,
                                        .progress = progress.Callback()});
  }
  const std::string page =
      report::RenderReportPage(BuildReportModel(request.directory, plan, pictures, retired, request.all));
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(page.data()), page.size());
  std::string reason;
  if (platform::WriteNewFile(path, bytes, &reason, request.force ? ReportReplacementRule() : nullptr) !=
      platform::kOk) {
    return fail("cannot write " + FileNameText(path) + ": " + reason);
  }
  out << "Report written to " << FileNameText(path) << ": " << plan.report.catalogue.count() << " maps, "
      << plan.groups.size() << (plan.groups.size() == 1 ? " group" : " groups") << " of duplicates\n";
  return StatusCode(ExitStatus::kSuccess);
}

}  // namespace maptool
