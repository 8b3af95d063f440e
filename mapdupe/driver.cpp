#include "mapdupe/driver.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "mapdupe/catalogue.h"
#include "mapdupe/cleanup_policy.h"
#include "mapdupe/config_file.h"
#include "mapdupe/file_retirement.h"
#include "mapdupe/grouping.h"
#include "mapdupe/progress_line.h"
#include "mapdupe/review.h"
#include "mapdupe/viewer.h"
#include "platform/command_line.h"
#include "platform/directory_lock.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"

namespace mapdupe {
namespace {

// The banner's notice line (kBanner[2]) is ours: it says what this operation does to the maps.
constexpr std::string_view kNoticeGo =
    "Rebuilt for today's systems: go deletes redundant duplicate maps outright.";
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

// Counts the map files the scan leaves out, for the note after the run.
class LeftOutCounter : public ScanObserver {
 public:
  void LeftOut(const LeftOutMap& /*map*/) override { ++count; }
  uint64_t count = 0;
};

}  // namespace

int RunMapdupe(const std::vector<std::string>& args, platform::Console& console, display::DisplayUnit& unit) {
  const bool auto_mode = platform::IsGoArgument(args);
  unit.InitDisplay();
  for (size_t i = 0; i < kBanner.size(); ++i) console.WriteLine(i == 2 && auto_mode ? kNoticeGo : kBanner[i]);

  unit.ResetDisplayDefaults();
  ConfigSettings settings;
  settings.mode_registers = unit.mode_registers();
  settings.max_display_mode = unit.max_display_mode();
  const uint8_t max_resolution = ReadDisplayConfiguration(auto_mode, &settings, console);
  unit.mode_registers() = settings.mode_registers;
  unit.set_max_display_mode(settings.max_display_mode);

  MapCatalogue catalogue;
  ProgressLine progress(console);
  LeftOutCounter left_out;
  ScanCatalogue(&catalogue, &progress, &left_out);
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
  if (auto_mode) {
    // The unattended deletions are one short pass: our other programs stay out of the directory for
    // all of it, and are let in again before LENSPREP starts.
    const platform::DirectoryLock lock(".");
    for (const PlannedGroup& group : PlanCleanup(catalogue, max_resolution).groups) {
      if (CarryOutCleanup(group, catalogue, console)) continue;
      // The policy stands, but says so when it empties a group (an EGA display, no EGA copy).
      std::string names;
      for (const PlannedMember& member : group.members) {
        names += (names.empty() ? "" : ", ") + DeletionName(catalogue.entry(member.index));
      }
      console.Flush();
      platform::WriteToStandardError("mapdupe: no copy of this view stays: " + names +
                                     " deleted, and the group had no EGA copy\n");
    }
  } else {
    for (const std::span<const size_t> members : ReviewGroups(catalogue)) {
      DuplicateGroup group(members.begin(), members.end());        // the review takes dropped members out
      if (ReviewGroup(&group, catalogue, console, viewer)) break;  // the user quit
    }
  }
  // What the run deleted or retired outlasts a power cut.
  platform::Check(platform::FlushCurrentDirectory(), "flushing the directory");

  if (auto_mode) {
    console.Flush();
    // A missing LENSPREP is no failure; one that is there is said on standard error as it starts,
    // and so are a start that fails and an exit status other than 0. The run ends as it would have.
    if (platform::ListedRegularFile("lensprep.exe")) {
      platform::WriteToStandardError("mapdupe: starting ./lensprep.exe go\n");
    }
    std::string why_not;
    int status = 0;
    const platform::DosError started = platform::RunProgram(console, "lensprep.exe", "go", &why_not, &status);
    if (started != platform::kOk && !why_not.empty()) {
      platform::WriteToStandardError("mapdupe: cannot start " + why_not + "\n");
    } else if (started == platform::kOk && status != 0) {
      platform::WriteToStandardError("mapdupe: lensprep.exe go ended with exit status " +
                                     std::to_string(status) + "\n");
    }
  }
  // Standard output stays as it always was; what the catalogue left out is told beside it.
  console.Flush();
  if (left_out.count > 0) {
    platform::WriteToStandardError("mapdupe: " + std::to_string(left_out.count) +
                                   (left_out.count == 1 ? " map file" : " map files") +
                                   " MAP*.EGA left out of the catalogue (see 'maptool list')\n");
  }
  return 0;
}

}  // namespace mapdupe
