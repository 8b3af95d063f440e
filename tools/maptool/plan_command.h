// "maptool plan": the plan of plan.h for people and for scripts, in full or in counts, with the
// picture check's notes when asked (plan_pictures.h).
#ifndef TOOLS_MAPTOOL_PLAN_COMMAND_H_
#define TOOLS_MAPTOOL_PLAN_COMMAND_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "json/json_value.h"
#include "tools/maptool/command_options.h"
#include "tools/maptool/command_support.h"
#include "tools/maptool/plan.h"

namespace maptool {

using json::JsonValue;

struct PlanRequest {
  std::string directory = ".";
  std::optional<uint8_t> max_resolution;  // from --max-resolution; else the configuration file's
  bool json = false;
  bool pictures = false;   // --pictures: the picture check's notes too (plan_pictures.h)
  bool summary = false;    // counts only, for large directories
  bool exit_code = false;  // exit with 1 when something would be deleted
  bool wide = false;       // the text's full lines, however wide
};

struct PlanPictures;

inline constexpr OptionSpec kPlanOptions[] = {{"max-resolution", 0, true}, {"json", 0, false},
                                              {"summary", 0, false},       {"exit-code", 0, false},
                                              {"pictures", 0, false},      {"wide", 0, false}};

// The request of the parsed arguments of "plan": [DIR] [--max-resolution EGA|VGA|SVGA] [--json]
// [--summary] [--exit-code] [--pictures] [--wide]. On failure returns false with a one-line reason in *error.
bool ParsePlanRequest(const ParsedArguments& parsed, PlanRequest* request, std::string* error);

// The plan for people (each line ended) and for scripts; with pictures, the picture check's notes
// too (plan_pictures.h). The text keeps to kTextWidth columns, each member's reason on a line below
// it and longer lines broken; wide, every line whole.
std::string PlanText(const Plan& plan, const PlanPictures* pictures = nullptr, bool wide = false);
JsonValue PlanJson(const Plan& plan, const PlanPictures* pictures = nullptr);

// The heading of group k: "Group 1 (3 maps): EquiRec 0.0 0.0 360.0 180.0, no option letters".
std::string PlanGroupTitle(const Plan& plan, size_t k);

// The kind of a duplicate group: the resolutions among its members, best first, joined by "+"
// ("SVGA+EGA", "VGA"). The summary counts groups, maps and deletions by kind.
std::string GroupKind(const Plan& plan, size_t group);
// The plan in counts: groups, maps and deletions per kind of group, the map files mapdupe go would
// delete (and how many of those it would be refused), the data files sweeper go would then find and
// delete. For directories too large to read the plan line by line.
std::string PlanSummaryText(const Plan& plan, bool wide = false);
JsonValue PlanSummaryJson(const Plan& plan);

// The command, in the current directory (the table enters request.directory). Returns 0 when the
// plan was made (with exit_code: 1 when mapdupe go or sweeper go would delete something, or try
// to), 2 on a failure.
int RunPlan(const PlanRequest& request, std::ostream& out, std::ostream& err);

extern const char kPlanHelp[];

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_PLAN_COMMAND_H_
