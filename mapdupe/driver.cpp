#include "mapdupe/driver.h"

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "mapdupe/catalogue.h"
#include "mapdupe/cleanup_policy.h"
#include "mapdupe/config_file.h"
#include "mapdupe/grouping.h"
#include "mapdupe/progress_line.h"
#include "mapdupe/review.h"
#include "mapdupe/viewer.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"

namespace mapdupe {
namespace {

constexpr std::array<std::string_view, 14> kBanner = {
    "",
    "Solmark duplicate map detector 1.1  94/07/09",
    "Rebuilt for today's systems: maps are retired, never destroyed.",
    "",
    "This program searches the current directory for possible duplicate maps",
    "  When potential duplicates are found, a list all the maps, their names,",
    "  and resolution are given.",
    "The user can delete any of the maps, or view the maps, or continue the",
    "  search.",
    "Maps selected for deletion are renamed to .OLD or .nnn .  After the",
    "  user verifies that the renamed maps are indeed to be deleted,",
    "  DEL *.OLD  will remove them from the directory permanently.",
    "After this program is run, you should rerun LENSPREP.",
    "",
};

// Waits for a key, then drops every key that is waiting, so that a key typed twice or a key that
// delivers two codes leaves nothing behind.
void WaitForAnyKey(platform::Console& console) {
  while (!console.KeyWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  while (console.KeyWaiting()) console.ReadKey();
}

}  // namespace

bool IsAutoMode(const std::vector<std::string>& args) { return args.size() == 1 && args[0] == "go"; }

int RunMapdupe(const std::vector<std::string>& args, platform::Console& console, display::DisplayUnit& unit) {
  unit.InitDisplay();
  for (std::string_view line : kBanner) console.WriteLine(line);

  unit.ResetDisplayDefaults();
  const bool auto_mode = IsAutoMode(args);
  const uint8_t max_resolution = ReadDisplayConfiguration(auto_mode, unit, console);

  MapCatalogue catalogue;
  ProgressLine progress(console);
  ScanCatalogue(&catalogue, &progress);
  progress.End(static_cast<int64_t>(catalogue.count()));

  if (!auto_mode) {
    console.WriteLine("Press any key when ready");
    WaitForAnyKey(console);
  }
  // Output is buffered: no file is deleted before what was written so far has reached the output.
  console.Flush();

  const auto viewer = [&](const std::vector<size_t>& group) {
    ViewGroupMaps(group, catalogue, unit, max_resolution);
  };
  // The groups the leader loop would build, found in one pass: each leader not yet handled gathers
  // its later duplicates, and marking a group's members handled means no later leader meets them, so
  // the groups of two or more are exactly the classes of equal keys in order of their first member.
  const DuplicateGroups groups = FindDuplicateGroups(catalogue);
  bool quit = false;
  for (size_t k = 0; k < groups.size() && !quit; ++k) {
    DuplicateGroup group(groups.group(k).begin(), groups.group(k).end());
    SortGroup(&group, catalogue);
    const std::vector<size_t> members_at_start = group;
    if (auto_mode) {
      ApplyCleanupPolicy(group, catalogue, max_resolution, console);
    } else {
      quit = ReviewGroup(&group, catalogue, console, viewer);
    }
    for (size_t index : members_at_start) catalogue.entry(index).resolution = kHandled;
  }

  if (auto_mode) {
    console.Flush();
    // LENSPREP's own outcome is not looked at, and a missing one is no failure; one that is there
    // but cannot be started is said on standard error, and the run ends as it would have.
    std::string why_not;
    if (platform::RunProgram("lensprep.exe", "go", &why_not) != platform::kOk && !why_not.empty()) {
      platform::WriteToStandardError("mapdupe: cannot start " + why_not + "\n");
    }
  }
  return 0;
}

}  // namespace mapdupe
