// "maptool report": the plan, the picture check and the retired files as one HTML page.
#include "tools/maptool/report_command.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <algorithm>
#include <map>

#include "display/picture_codec.h"
#include "display/present_png.h"
#include "mapdupe/review.h"
#include "mapfile/file_names.h"
#include "mapfile/resolution.h"
#include "platform/cp437.h"
#include "platform/shown_text.h"
#include "tools/maptool/command_options.h"
#include "tools/maptool/command_support.h"

namespace maptool {
namespace {

// A path that ends in "/" gives an empty name. RunReport passes the result to the map name test,
// which is to see the file name without its directories.
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One word for a POSIX shell: as it is when it holds only characters no shell acts on, in single
// quotes when it is plain text, else as the output of a printf whose format has every byte outside
// printable ASCII as an octal escape (the word never ends in a line feed, which $(...) would drop).
std::string ShellWord(const std::string& word) {
  // An empty word counts as not plain, since written bare it would vanish from the command line;
  // quoted it stays an argument.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789._/+-,:@%=") == std::string::npos;
  if (plain) return word;
  if (!platform::IsPlainText(word)) {
    std::string format;
    for (const char c : word) {
      const auto byte = static_cast<unsigned char>(c);
      // printf acts on both characters in its format, so each is doubled to come out once.
      if (c == '\\' || c == '%') {
        format += c;
        format += c;
      } else if (c == '\'') {
        // The format stands in single quotes, where nothing can be escaped: the quote closes them,
        // adds an escaped quote and opens them again.
        format += "'\\''";
      } else if (byte < 0x20 || byte >= 0x7F) {
        // Always three digits, so a digit that follows in the name is not read as part of the
        // escape: a line feed before "7" becomes \0127, which printf reads as \012 and then 7. The
        // unsigned byte matters here; a negative char would print as a far longer number.
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", byte);
        format += octal;
      } else {
        format += c;
      }
    }
    // The double quotes keep the shell from splitting the output at spaces or expanding wildcards
    // in it. Inside $(...) quoting starts afresh, so the single quotes still work.
    return "\"$(printf '" + format + "')\"";
  }
  std::string quoted = "'";
  // For example, it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The words in brackets after the number of map deletions in the summary: which display the plan
// assumed and where that came from. The switch has no default; the last return serves a source
// outside its cases.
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

// The threshold's range stated here is enforced in ParseReportRequest, and the refusal to replace
// other files in RunReport; a change there has to be made here too.
const char kReportHelp[] =
    "Usage: maptool report [DIR] [-o FILE] [--force] [--all] [--threshold N]\n"
    "\n"
    "Writes one HTML page for deciding what 'mapdupe go' and then 'sweeper go' may delete in DIR\n"
    "(default: the current directory), as 'maptool plan' says: a summary with the space freed;\n"
    "every duplicate group in review order as a row of cards side by side, each with a picture of\n"
    "the map (a click shows it larger), whether the clean-up keeps or deletes it and why, its size,\n"
    "date and line as mapdupe lists it, the data file deleted with it and the picture check's\n"
    "notes (a member whose picture differs from the copy kept, with both pictures); the maps\n"
    "without duplicates; different views that show the same picture; every data file sweeper go\n"
    "would delete, the map files left out and the retired files, each with its size, the retired\n"
    "ones with the 'maptool restore' command that brings each back. The page needs no network, no\n"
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

// Works on a local result and moves it out at the end, so *request is untouched when false is
// returned; *error then says why.
bool ParseReportRequest(const ParsedArguments& parsed, ReportRequest* request, std::string* error) {
  ReportRequest result;
  if (!parsed.OnlyDirectory(&result.directory, error)) return false;
  // An empty name given outright is an error here, because ReportPath reads an empty output as
  // "not given" and would quietly use the default name.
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
    // The whole text must be used up: "10x" stops before its end, an empty value and a number too
    // large for int set the status, and "-5" parses but fails the range. from_chars also takes no
    // leading space or plus sign.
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

// A name from --output is used as given and not joined to the directory. Otherwise "maps" and
// "maps/" both lead to the default name inside maps, and an empty directory leaves the bare name.
std::string ReportPath(const ReportRequest& request) {
  if (!request.output.empty()) return request.output;
  std::string path = request.directory;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kDefaultReportName;
}

// Serves both RunReport's early look and, through ReportReplacementRule, the write itself, so the
// two judge an existing file by the same test.
bool MayReplaceWithReport(const std::string& path, std::string* why) {
  return display::MayReplaceOwnFile(path, {}, "", report::kPageStart, "a report page", why);
}

platform::ReplacementRule ReportReplacementRule() { return MayReplaceWithReport; }

// The path is built from the directory as the user typed it, so the command works from where the
// report was run: "maps" and "A" give maps/A, while "." adds nothing. disk_name must not be empty,
// as the first character of the path is read.
std::string RestoreCommandText(const std::string& directory, const std::string& disk_name) {
  std::string path = disk_name;
  if (!directory.empty() && directory != ".") {
    path = directory + (directory.back() == '/' ? "" : "/") + disk_name;
  }
  // A name that starts with "-" would be read as an option.
  if (path.front() == '-') path = "./" + path;
  return "maptool restore " + ShellWord(path);
}

// The three lists run parallel to plan.data_files, plan.report.left_out and retired;
// BuildReportModel looks sizes up by position, so nothing may be skipped. A file without an
// identity gets -1. The names carry no directory, so directory must be the one the plan was made
// in.
FileSizes ReadFileSizes(const Plan& plan, const std::vector<RetiredFile>& retired,
                        platform::Directory& directory) {
  const auto size_of = [&](const std::string& disk_name) -> int64_t {
    const std::optional<platform::FileIdentity> identity = directory.IdentityOf(disk_name);
    return identity ? identity->size : -1;
  };
  FileSizes sizes;
  for (const PlannedDataFile& file : plan.data_files) sizes.data_files.push_back(size_of(file.disk_name));
  for (const mapdupe::LeftOutMap& map : plan.report.left_out)
    sizes.left_out.push_back(size_of(map.found_name));
  for (const RetiredFile& file : retired) {
    int64_t size = size_of(file.disk_name);
    // The data file's size is added only when both are known: 100 and 50 give 150, 100 and an
    // unknown one stay 100, and an unknown map size stays -1 whatever the data file has. No data
    // file counts as 0.
    if (const int64_t data = file.data_file.empty() ? 0 : size_of(file.data_file); size >= 0 && data >= 0) {
      size += data;
    }
    sizes.retired.push_back(size);
  }
  return sizes;
}

namespace {

// index is a catalogue index, counted from 1. The anchor, such as "m12" for entry 12, is set
// whenever the map has a larger view, but the view's bytes come along only on with_view. A place
// that shows a map again can so refer to the view without carrying it twice.
report::Picture PictureOf(const Plan& plan, const PlanPictures& pictures, size_t index, bool with_view) {
  const picture::SignedMap& map = pictures.map(index);
  report::Picture picture;
  picture.name = PictureName(plan, index);
  picture.thumbnail_png = map.thumbnail_png;
  if (!map.view_png.empty()) {
    picture.anchor = std::string(1, 'm').append(std::to_string(index));
    if (with_view) picture.view_png = map.view_png;
  }
  return picture;
}

// refused matters only for a member marked deleted, and the reason only for one that stays: there
// it separates a map above the display's resolution from an ordinary kept one.
report::Decision DecisionOf(const PlannedMember& planned, mapdupe::CleanupReason reason) {
  if (planned.deleted) return planned.refused ? report::Decision::kRefused : report::Decision::kDelete;
  return reason == mapdupe::CleanupReason::kAboveDisplay ? report::Decision::kAboveDisplay
                                                         : report::Decision::kKeep;
}

std::string CountText(uint64_t count) { return std::to_string(count); }

std::string BytesCountText(uint64_t bytes) { return report::BytesText(static_cast<int64_t>(bytes)); }

}  // namespace

// Works from its arguments alone and reads no file. pictures and sizes must have been made from
// this same plan, and sizes from this same retired list, because entries are matched by position.
// The steps depend on their order: the data files come first because group members copy their
// rows, and the groups come before the pairs and single maps, which ask grouped whether a map has
// been shown.
report::ReportModel BuildReportModel(const std::string& directory, const Plan& plan,
                                     const PlanPictures& pictures, const std::vector<RetiredFile>& retired,
                                     const FileSizes& sizes, bool all) {
  const mapdupe::MapCatalogue& catalogue = plan.report.catalogue;
  report::ReportModel model;
  model.title =
      (directory == "." ? std::string("The maps here") : "The maps of " + platform::ShownText(directory)) +
      ": what a clean-up would do";
  // The data files sweeper go deletes, by the number of the map they belong to.
  std::multimap<uint32_t, size_t> data_of_map;
  uint64_t data_deletions = 0, data_bytes = 0;
  for (size_t i = 0; i < plan.data_files.size(); ++i) {
    const PlannedDataFile& file = plan.data_files[i];
    // Refused files get a row too, which keeps positions here equal to those in plan.data_files;
    // the group loop relies on that when it looks up rows by index.
    model.data_files.push_back({platform::ShownText(file.disk_name), sizes.data_files[i], file.Why()});
    if (file.refused) continue;
    ++data_deletions;
    // An unknown size is -1 and would turn into a huge number as unsigned, so it counts as 0.
    data_bytes += static_cast<uint64_t>(std::max<int64_t>(0, sizes.data_files[i]));
    // Files whose map is not being deleted belong under no member; they still count in the totals
    // above.
    if (file.map_deleted) data_of_map.emplace(file.number, i);
  }

  // Indexed from 0, while catalogue indices start at 1, hence the "- 1" at each use.
  std::vector<bool> grouped(catalogue.count(), false);
  uint64_t map_deletions = 0, map_bytes = 0, differences = 0;
  // plan.groups, plan.cleanup.groups and pictures.groups are read with the same k, and the first
  // two with the same member position m.
  for (size_t k = 0; k < plan.groups.size(); ++k) {
    report::Group group;
    group.id = std::string(1, 'g').append(std::to_string(k + 1));
    group.heading = PlanGroupTitle(plan, k);
    // Holds until a member with any decision but kDelete turns up; a refused deletion or a map
    // above the display clears it as well.
    group.no_copy_stays = true;
    for (size_t m = 0; m < plan.groups[k].size(); ++m) {
      const PlannedMember& planned = plan.groups[k][m];
      const mapdupe::MapEntry& entry = catalogue.entry(planned.index);
      const picture::SignedMap& map = pictures.map(planned.index);
      grouped[planned.index - 1] = true;
      report::Member member;
      member.picture = PictureOf(plan, pictures, planned.index, true);
      member.listing_line = platform::Cp437Text(mapdupe::FormatEntryLine(entry));
      member.decision = DecisionOf(planned, plan.cleanup.groups[k].members[m].reason);
      member.reason = planned.reason;
      member.size = entry.identity.size;
      member.date = DosTimeText(entry.file_time);
      // Only real deletions count towards the freed space; a refused one adds neither bytes nor
      // data files.
      if (member.decision == report::Decision::kDelete) {
        ++map_deletions;
        group.map_bytes_freed += static_cast<uint64_t>(std::max<int64_t>(0, member.size));
        // One map number can have several data files, so the whole range is walked, and their
        // bytes are kept apart from the map's own.
        const auto [first, last] = data_of_map.equal_range(entry.map_number);
        for (auto it = first; it != last; ++it) {
          member.data.push_back(model.data_files[it->second]);
          group.data_bytes_freed += static_cast<uint64_t>(std::max<int64_t>(0, sizes.data_files[it->second]));
        }
      } else {
        group.no_copy_stays = false;
      }
      for (const PictureDifference& difference : pictures.groups[k]) {
        if (difference.member == m) member.notes.push_back(difference.note);
      }
      if (!map.loaded) member.error = map.error;
      group.members.push_back(std::move(member));
    }
    // Each note shows the differing member beside the reference copy. Both are asked for without
    // the larger view, which the members' cards already carry.
    const size_t reference = ReferenceMember(plan.cleanup.groups[k]);
    for (const PictureDifference& difference : pictures.groups[k]) {
      group.picture_notes.push_back(
          {difference.note, PictureOf(plan, pictures, plan.groups[k][difference.member].index, false),
           PictureOf(plan, pictures, plan.groups[k][reference].index, false)});
    }
    differences += pictures.groups[k].size();
    // Has to come before the group is moved into the model on the next line.
    map_bytes += group.map_bytes_freed;
    model.groups.push_back(std::move(group));
  }
  for (size_t i = 0; i < pictures.same_picture.size(); ++i) {
    // a and b are positions from 0: a value of 4 means catalogue entry 5, but grouped[4].
    const picture::PicturePair& pair = pictures.same_picture[i];
    // A map of a group has its larger view there already.
    model.notes.push_back({pictures.same_picture_notes[i],
                           PictureOf(plan, pictures, pair.a + 1, !grouped[pair.a]),
                           PictureOf(plan, pictures, pair.b + 1, !grouped[pair.b])});
  }
  for (size_t i = 1; i <= catalogue.count(); ++i) {
    if (grouped[i - 1]) continue;
    model.single_maps.push_back(platform::Cp437Text(mapdupe::FormatEntryLine(catalogue.entry(i))));
    const picture::SignedMap& map = pictures.map(i);
    // Without --all the map still gets its listing line, and a loader error is reported either
    // way; only the picture is left out.
    if (all) model.single_pictures.push_back(PictureOf(plan, pictures, i, true));
    if (!map.loaded) model.picture_errors.push_back(map.error);
  }
  for (size_t i = 0; i < plan.report.left_out.size(); ++i) {
    const mapdupe::LeftOutMap& map = plan.report.left_out[i];
    model.left_out.push_back({platform::ShownText(map.found_name), sizes.left_out[i], LeftOutText(map)});
  }
  for (size_t i = 0; i < retired.size(); ++i) {
    const RetiredFile& file = retired[i];
    std::string name = platform::ShownText(file.disk_name) + " (" + file.target;
    if (!file.data_file.empty()) name += ", with " + platform::ShownText(file.data_file);
    // The shown name is made fit for display, but the command gets the name as it is on disk,
    // since ShellWord does its own escaping and the restore must find the real file.
    model.retired.push_back({name + ")", sizes.retired[i], RestoreCommandText(directory, file.disk_name)});
  }

  // The freed total is the sum of the two parts named in its label: maps of 3000 bytes and data
  // files of 500 give 3500. The threshold is rounded to a whole percent for the text.
  model.summary = {
      {CountText(catalogue.count()), "maps catalogued"},
      {CountText(plan.groups.size()), "duplicate groups"},
      {CountText(map_deletions), "maps mapdupe go would delete (" + ResolutionSourceText(plan) + ")"},
      {CountText(data_deletions), "data files sweeper go would then delete"},
      {report::SizeText(map_bytes + data_bytes), "freed in all (" + BytesCountText(map_bytes + data_bytes) +
                                                     ": maps " + BytesCountText(map_bytes) + ", data files " +
                                                     BytesCountText(data_bytes) + ")"},
      {CountText(plan.report.left_out.size()), "map files left out"},
      {CountText(retired.size()), "retired files waiting"},
      {CountText(differences), "maps whose picture differs from the copy kept by more than " +
                                   std::to_string(std::lround(pictures.threshold)) + "%"},
  };
  return model;
}

// Refusals that need little work come first, then the directory is read, and the page is built in
// memory before anything is written, so a failure up to that point leaves no partial page behind.
int RunReport(const ReportRequest& request, std::ostream& out, std::ostream& err) {
  std::string error;
  const std::string path = ReportPath(request);
  const auto fail = [&err](const std::string& text) {
    err << "maptool report: " << text << "\n";
    return StatusCode(ExitStatus::kError);
  };
  // Tested before --force is looked at, so that option cannot override it.
  if (mapfile::IsMapOrDataName(BaseName(path))) {
    return fail(platform::ShownText(path) + " is a map or data file name; the page goes elsewhere");
  }
  // A file in the way is said before the long work; the write decides again.
  if (const platform::ExistingFile existing = platform::InspectExisting(path, 0);
      existing.found || existing.link) {
    // Stands as the reason when --force is absent, because the condition then stops before
    // MayReplaceWithReport is called; with --force that call supplies its own reason.
    std::string why = "exists";
    if (!request.force || !MayReplaceWithReport(path, &why)) {
      return fail(platform::ShownText(path) + " " + why + "; it is left as it is" +
                  (request.force ? "" : " (--force replaces a report page)"));
    }
  }

  // The page's pictures are PNG files: without the codec there is no page, said before the long work.
  if (std::string why; display::LoadPictureCodec(&why) == nullptr) {
    return fail("cannot make the page's pictures: " + why);
  }

  // Declared outside the block because the page is built from them after the block has ended.
  Plan plan;
  PlanPictures pictures;
  std::vector<RetiredFile> retired;
  FileSizes sizes;
  {
    ScopedDirectory directory;
    // The order matters: the plan and the retired files are both read from the current directory,
    // so entering it must succeed first, and the first failure skips the rest and leaves its text
    // in error.
    if (!directory.Enter(request.directory, &error) || !MakePlan(std::nullopt, &plan, &error) ||
        !CollectRetiredFiles({}, &retired, &error)) {
      return fail(error);
    }
    // Must stay inside the block, where the bare file names still resolve in the directory being
    // reported on.
    sizes = ReadFileSizes(plan, retired);
    TerminalProgress progress(err, "Reading pictures");
    // single_thumbnails follows --all just as BuildReportModel does: without it the single maps'
    // pictures would be made and then not used.
    pictures = CheckPlanPictures(plan, {.threshold = static_cast<double>(request.threshold),
                                        .group_thumbnails = true,
                                        .single_thumbnails = request.all,
                                        .progress = progress.Callback()});
  }
  const std::string page = report::RenderReportPage(
      BuildReportModel(request.directory, plan, pictures, retired, sizes, request.all));
  // Only a view of page's bytes, so page has to live until the write is done.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(page.data()), page.size());
  std::string reason;
  // Without --force no replacement rule is passed, so a file that appeared at the path during the
  // long work is not replaced on the strength of the earlier look.
  if (platform::WriteNewFile(path, bytes, &reason, request.force ? ReportReplacementRule() : nullptr) !=
      platform::kOk) {
    return fail("cannot write " + platform::ShownText(path) + ": " + reason);
  }
  out << "Report written to " << platform::ShownText(path) << ": " << plan.report.catalogue.count()
      << " maps, " << plan.groups.size() << (plan.groups.size() == 1 ? " group" : " groups")
      << " of duplicates\n";
  return StatusCode(ExitStatus::kSuccess);
}

}  // namespace maptool
