// "maptool plan": what "mapdupe go" and then "sweeper go" would do in a directory, changing
// nothing: the duplicate groups in review order, each member kept or deleted by the clean-up
// policy and why, the console lines of the deletions (refusals included), and the data files the
// orphan cleaner would then delete. Relies on mapdupe's clean-up planner, catalogue and configuration
// reader and on sweeper's orphan rule, so the plan is theirs, not a second copy.
#ifndef TOOLS_MAPTOOL_PLAN_COMMAND_H_
#define TOOLS_MAPTOOL_PLAN_COMMAND_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "mapdupe/cleanup_policy.h"
#include "tools/maptool/command_line.h"
#include "tools/maptool/command_support.h"
#include "tools/maptool/json_value.h"

namespace maptool {

struct PlanRequest {
  std::string directory = ".";
  std::optional<uint8_t> max_resolution;  // from --max-resolution; else the configuration file's
  bool json = false;
  bool pictures = false;   // --pictures: the picture check's notes too (plan_pictures.h)
  bool summary = false;    // counts only, for large directories
  bool exit_code = false;  // exit with 1 when something would be deleted
};

// Where the maximum resolution came from.
enum class MaxResolutionSource { kConfigFile, kDefault, kOption };

struct PlannedMember {
  size_t index = 0;      // catalogue index
  bool deleted = false;  // the policy deletes it
  bool refused = false;  // ... but the platform will refuse: the file stays
  std::string refusal;   // why it will be refused ("read-only", "a directory", ...)
  std::string reason;    // why it is kept or deleted
  std::string line;      // for a deletion, the line mapdupe go writes
};

struct PlannedDataFile {
  std::string disk_name;
  uint32_t number = 0;
  bool map_deleted = false;  // its map goes with mapdupe go (else it has none already)
  bool refused = false;
  std::string refusal;
  std::string line;  // the line sweeper go writes
};

struct Plan {
  uint8_t max_resolution = 2;
  MaxResolutionSource source = MaxResolutionSource::kDefault;
  CatalogueReport report;
  mapdupe::CleanupPlan cleanup;                    // the planner's decisions, as mapdupe go acts on them
  std::vector<std::vector<PlannedMember>> groups;  // review order
  uint64_t data_files_found = 0;                   // data files with a valid number
  std::vector<PlannedDataFile> data_files;         // those sweeper go deletes, in its order

  size_t MapDeletions() const;
};

struct PlanPictures;

inline constexpr OptionSpec kPlanOptions[] = {{"max-resolution", 0, true},
                                              {"json", 0, false},
                                              {"summary", 0, false},
                                              {"exit-code", 0, false},
                                              {"pictures", 0, false}};

// The request of the parsed arguments of "plan": [DIR] [--max-resolution EGA|VGA|SVGA] [--json]
// [--summary] [--exit-code] [--pictures]. On failure returns false with a one-line reason in *error.
bool ParsePlanRequest(const ParsedArguments& parsed, PlanRequest* request, std::string* error);

// Plans the current directory. max_resolution unset: what "smconfig.dat" says, as mapdupe go reads
// it (VGA without the file). On success returns true. On failure returns false with the reason in
// *error: the directory cannot be read, or mapdupe go would itself stop (a map file or the
// configuration file that cannot be read) before deleting anything.
bool MakePlan(std::optional<uint8_t> max_resolution, Plan* plan, std::string* error);

// The plan for people (each line ended) and for scripts; with pictures, the picture check's notes
// too (plan_pictures.h).
std::string PlanText(const Plan& plan, const PlanPictures* pictures = nullptr);
JsonValue PlanJson(const Plan& plan, const PlanPictures* pictures = nullptr);

// The heading of group k: "Group 1 (3 maps): EquiRec 0.0 0.0 360.0 180.0, no option letters".
std::string PlanGroupTitle(const Plan& plan, size_t k);

// The kind of a duplicate group: the resolutions among its members, best first, joined by "+"
// ("SVGA+EGA", "VGA"). The summary counts groups, maps and deletions by kind.
std::string GroupKind(const Plan& plan, size_t group);
// The plan in counts: groups, maps and deletions per kind of group, the map files mapdupe go would
// delete (and how many of those it would be refused), the data files sweeper go would then find and
// delete. For directories too large to read the plan line by line.
std::string PlanSummaryText(const Plan& plan);
JsonValue PlanSummaryJson(const Plan& plan);

// The command, in the current directory (the table enters request.directory). Returns 0 when the
// plan was made (with exit_code: 1 when mapdupe go or sweeper go would delete something, or try
// to), 2 on a failure.
int RunPlan(const PlanRequest& request, std::ostream& out, std::ostream& err);

extern const char kPlanHelp[];

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_PLAN_COMMAND_H_
