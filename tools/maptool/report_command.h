// "maptool report": one self-contained HTML page (report_page.h) for deciding a clean-up before it
// is made: the summary of the plan (maps, groups, what mapdupe go and sweeper go would delete and the
// bytes that frees, the map files left out, the retired files and how to bring them back), every
// duplicate group in review order with each member's pictures, listing line, decision, reason, size,
// date and data files and the picture check's notes, the maps without duplicates, and the maps of
// different views that show the same picture. Decides nothing itself: the plan is MakePlan's
// (plan_command.h), the notes CheckPlanPictures' (plan_pictures.h), the retired files
// CollectRetiredFiles' (restore_command.h). The page is written through the creation service and
// replaces, with --force, only a report page.
#ifndef TOOLS_MAPTOOL_REPORT_COMMAND_H_
#define TOOLS_MAPTOOL_REPORT_COMMAND_H_

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/new_file.h"
#include "tools/maptool/command_options.h"
#include "tools/maptool/plan_command.h"
#include "tools/maptool/plan_pictures.h"
#include "tools/maptool/report_page.h"
#include "tools/maptool/restore_command.h"

namespace maptool {

inline constexpr char kDefaultReportName[] = "mapdupe-report.html";

struct ReportRequest {
  std::string directory = ".";
  std::string output;  // -o; "" for DIR/mapdupe-report.html
  bool force = false;  // replace an earlier report page
  bool all = false;    // thumbnails of the maps without duplicates too
  int threshold = static_cast<int>(picture::kDefaultThreshold);  // percent, 0 to 100
};

inline constexpr OptionSpec kReportOptions[] = {
    {"output", 'o', true}, {"force", 0, false}, {"all", 0, false}, {"threshold", 0, true}};

// The request of the parsed arguments of "report": [DIR] [-o FILE] [--force] [--all] [--threshold N].
// On failure returns false with a one-line reason in *error.
bool ParseReportRequest(const ParsedArguments& parsed, ReportRequest* request, std::string* error);

// The page's file: request.output, or DIR/mapdupe-report.html.
std::string ReportPath(const ReportRequest& request);

// Whether a report may replace the file at path (--force): display::MayReplaceOwnFile for a file
// that begins as every report page does (report::kPageStart); false with why otherwise.
bool MayReplaceWithReport(const std::string& path, std::string* why);
platform::ReplacementRule ReportReplacementRule();

// "maptool restore DIR/NAME" (DIR left out when it is "."), each word quoted for a POSIX shell when
// it needs to be. A path that is not plain text (a control or bidirectional character, bytes that
// are not UTF-8) is written as a printf of octal escapes, "$(printf '...')", so the command shows
// only what it does and still brings back the very file.
std::string RestoreCommandText(const std::string& directory, const std::string& disk_name);

// The sizes in bytes of the files the page names besides the maps (whose sizes the catalogue holds),
// -1 for one that is gone: read in the plan's directory (the current one unless told).
struct FileSizes {
  std::vector<int64_t> data_files;  // of plan.data_files
  std::vector<int64_t> left_out;    // of plan.report.left_out
  std::vector<int64_t> retired;     // of retired, each with its data file
};
FileSizes ReadFileSizes(const Plan& plan, const std::vector<RetiredFile>& retired,
                        platform::Directory& directory = platform::CurrentDirectory());

// The page's model: plan and pictures made in directory (as the user gave it, for the title and
// the restore commands), retired the retired files found there, sizes theirs.
report::ReportModel BuildReportModel(const std::string& directory, const Plan& plan,
                                     const PlanPictures& pictures, const std::vector<RetiredFile>& retired,
                                     const FileSizes& sizes, bool all);

// The command, from the directory it was started in (the page's path is relative to it; DIR is
// entered for the reading): one line naming the page on out. Returns 0 when the page was written,
// 2 on a failure (a directory that cannot be read, a plan mapdupe go would not carry out, a file in
// the way, a write that failed; nothing is left then).
int RunReport(const ReportRequest& request, std::ostream& out, std::ostream& err);

extern const char kReportHelp[];

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_REPORT_COMMAND_H_
