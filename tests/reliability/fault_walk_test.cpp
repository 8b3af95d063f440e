// Fault walks: each scenario is run once with a trace of every DOS service call it makes, then once
// more for each of those calls with exactly that call failing. Every failure the programs expect
// must be reported by its own line with the run going on; every other one must stop the run with
// "Runtime error N at PLACE." and exit status N; and no run may lose, overwrite or change a file
// beyond what the scenario itself does.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "tests/reliability/reliability_support.h"

namespace reliability {
namespace {

using mapfile::Resolution;

// The DOS error number each point is made to fail with: plausible for the service, and different
// from the numbers the programs meet by themselves (5 for a refused rename, 100 for a short read),
// so that a stop shows which failure it reports.
const std::map<std::string, int> kFaultCodes = {
    {"findfirst", 3}, {"findnext", 31}, {"open", 4},     {"read", 30},     {"size", 31},    {"seek", 25},
    {"gettime", 31},  {"close", 6},     {"textopen", 4}, {"textread", 30}, {"texteof", 30}, {"textclose", 6},
    {"rename", 19},   {"delete", 32},   {"exec", 8},     {"output", 29},   {"input", 30},   {"noreplace", 1},
    {"unlinkold", 5}, {"watch", 24},    {"lock", 1},
};

// Where each point's stop is said to be: the operation and the file in words (a pattern over the
// PLACE of "Runtime error N at PLACE.").
const std::map<std::string, std::string> kStopPlaces = {
    {"findfirst", R"(searching the directory for (SOL\*\.DAT|MAP\*\.EGA))"},
    {"findnext", R"(searching the directory for (SOL\*\.DAT|MAP\*\.EGA))"},
    {"open", R"(opening MAP\d+\.EGA)"},
    {"gettime", R"(reading the date of MAP\d+\.EGA)"},
    {"size", R"(reading the size of MAP\d+\.EGA)"},
    // The catalogue seeks the trailer; the viewer's loader rewinds to read the header.
    {"seek", R"((seeking the trailer|reading the header) of MAP\d+\.EGA)"},
    {"read", R"(reading (the header|plane [0-3]|the trailer) of MAP\d+\.EGA)"},
    {"close", R"(closing (MAP\d+\.EGA|map\d+\.old|sol\d+\.dat))"},
    {"textread", "reading SMCONFIG.DAT"},
    {"texteof", "testing the end of SMCONFIG.DAT"},
    {"textclose", "closing SMCONFIG.DAT"},
    {"rename", R"(renaming (MAP\d+\.EGA|sol\d+\.dat) to (map|sol)\d+\.(old|\d{3}))"},
    // The line of an act (a deletion, a rename) that cannot be written is named.
    {"output",
     R"re(console output( of "(\S+ deleted|\S+ NOT deleted - file error|Unable to delete \S+|\S+ renamed to \S+)")?)re"},
    {"input", "console input"},
};

// Points whose failure the platform works round unseen: a rename without the system's no-replace
// rename (a link and an unlink instead), a directory index without change notification, a directory
// lock refused (said on standard error alone).
bool WorkedRound(const TracedCall& call) {
  return call.point == "noreplace" || call.point == "watch" || call.point == "lock";
}

// What standard error holds after a run in which the call worked round failed.
std::string WorkedRoundError(const std::string& program, const TracedCall& call) {
  if (call.point != "lock") return "";
  return program + ": the current directory cannot be locked against our other programs (Operation not " +
         "supported); going on without the lock\n";
}

// What a run with one failed call must look like; the baseline run and the call are given.
using Expectation = std::function<void(const TracedRun& baseline, const TracedCall& call, size_t index,
                                       const e2e::RunResult& result)>;

struct Scenario {
  std::string program;
  std::function<void(e2e::TempDir&)> setup;
  e2e::RunOptions options;
  Allowed allowed;
  Expectation expect;
  std::vector<std::string> baseline_lines;  // what the run without a fault must write
  std::string baseline_err;                 // and on standard error
};

// Every failure the programs do not expect stops the run with its own number, at the place its point
// names; console output failures are reported as 101, whatever the system said.
void ExpectStop(const TracedCall& call, const e2e::RunResult& result) {
  const int code = call.point == "output" ? 101 : kFaultCodes.at(call.point);
  EXPECT_TRUE(StoppedWith(result, code));
  const auto place = kStopPlaces.find(call.point);
  ASSERT_NE(place, kStopPlaces.end()) << "no place words for " << call.point;
  const std::string prefix = "Runtime error " + std::to_string(code) + " at ";
  const std::string said = result.err.size() > prefix.size() + 2
                               ? result.err.substr(prefix.size(), result.err.size() - prefix.size() - 2)
                               : result.err;
  EXPECT_TRUE(std::regex_match(said, std::regex(place->second)))
      << "the stop names \"" << said << "\", not " << place->second;
}

void Walk(const Scenario& scenario) {
  if (!platform::kTestSeams) GTEST_SKIP() << "the programs have no test seams (SOLMARK_TEST_SEAMS)";
  TracedRun baseline;
  {
    e2e::TempDir dir;
    scenario.setup(dir);
    const std::vector<e2e::FileEntry> before = dir.Entries();
    baseline = RunTraced(dir, scenario.program, scenario.options, "");
    ASSERT_TRUE(EndedNormally(baseline.result, scenario.baseline_err));
    ASSERT_FALSE(baseline.calls.empty()) << "no trace: is SOLMARK_FAULT_TRACE honoured?";
    for (const std::string& line : scenario.baseline_lines) {
      EXPECT_NE(baseline.result.out.find(line + "\n"), std::string::npos) << line << "\n" << baseline.result;
    }
    EXPECT_TRUE(NothingLost(before, dir.Entries(), scenario.allowed));
  }
  for (size_t i = 0; i < baseline.calls.size(); ++i) {
    const TracedCall& call = baseline.calls[i];
    const int code = kFaultCodes.at(call.point);
    const std::string plan = call.point + ":" + std::to_string(call.n) + ":" + std::to_string(code);
    SCOPED_TRACE("fault " + plan + " (call " + std::to_string(i + 1) + " of the run)");
    e2e::TempDir dir;
    scenario.setup(dir);
    const std::vector<e2e::FileEntry> before = dir.Entries();
    const TracedRun run = RunTraced(dir, scenario.program, scenario.options, plan);
    ASSERT_FALSE(run.result.timed_out) << run.result;
    // The index starts its notifications at its second reading, and whether a second reading comes
    // depends on the clock: a reading within the time stamps' granularity of a change is read again.
    // A run that made no watch this time has nothing to fail; it must then be the baseline run.
    if (call.point == "watch" && run.failed.empty()) {
      EXPECT_TRUE(EndedNormally(run.result));
      EXPECT_EQ(run.result.out, baseline.result.out);
      continue;
    }
    ASSERT_EQ(run.failed.size(), 1u) << "the failure was not injected exactly once";
    EXPECT_TRUE(NothingLost(before, dir.Entries(), scenario.allowed));
    if (WorkedRound(call)) {
      EXPECT_TRUE(
          EndedNormally(run.result, WorkedRoundError(scenario.program, call) + scenario.baseline_err));
      EXPECT_EQ(run.result.out, baseline.result.out);
    } else {
      scenario.expect(baseline, call, i, run.result);
    }
    // Nothing is deleted before the output that announces it could be written.
    if (call.point == "output" && call.n == 1) {
      EXPECT_EQ(dir.Entries(), before);
    }
  }
}

// ---- SWEEPER ---------------------------------------------------------------------------------

void SweeperDirectory(e2e::TempDir& dir) {
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kEga));
  for (const char* name : {"SOL1.DAT", "SOL2.DAT", "SOL3.DAT", "SOL4.DAT"}) {
    ASSERT_TRUE(dir.WriteFile(name, std::string("data of ") + name));
  }
}

void SweeperExpectation(const TracedRun& baseline, const TracedCall& call, size_t,
                        const e2e::RunResult& result) {
  if (call.point == "open") {
    // A presence test that fails on a map that is there keeps its data file: the run is unchanged.
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.out, baseline.result.out);
  } else if (call.point == "delete") {
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_NE(result.out.find(" NOT deleted - file error\n"), std::string::npos) << result;
  } else {
    ExpectStop(call, result);
  }
}

TEST(FaultWalkTest, SweeperAttended) {
  Scenario scenario{"sweeper",
                    SweeperDirectory,
                    BaseOptions({}, "d\ns\nd\ny\n"),
                    Allowed{.deleted = {"SOL2.DAT", "SOL4.DAT"}},
                    SweeperExpectation,
                    {"SOL2.DAT deleted", "SOL4.DAT deleted"},
                    ""};
  Walk(scenario);
}

TEST(FaultWalkTest, SweeperUnattended) {
  Scenario scenario{"sweeper",
                    SweeperDirectory,
                    BaseOptions({"go"}, ""),
                    Allowed{.deleted = {"SOL2.DAT", "SOL3.DAT", "SOL4.DAT"}},
                    SweeperExpectation,
                    {"SOL2.DAT deleted", "SOL3.DAT deleted", "SOL4.DAT deleted"},
                    ""};
  Walk(scenario);
}

// ---- MAPDUPE ---------------------------------------------------------------------------------

// A VGA map and its older EGA duplicate, an unrelated map, their data files and an earlier
// retirement of map 8; the user views the group, then drops map 8.
void InteractiveDirectory(e2e::TempDir& dir) {
  WriteEuropeGroup(dir);
  ASSERT_TRUE(dir.WriteMap("MAP9.EGA", Resolution::kVga, Polar("Asia", "", "60.0")));
  ASSERT_TRUE(dir.WriteFile("map8.old", "retired before"));
}

TEST(FaultWalkTest, MapdupeInteractive) {
  const Expectation expect = [](const TracedRun& baseline, const TracedCall& call, size_t index,
                                const e2e::RunResult& result) {
    if (call.point == "textopen") {
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_NE(result.out.find("No SMCONFIG.DAT file found, SVGA resolution assumed\n"), std::string::npos);
    } else if (call.point == "open") {
      // The scan's opens come before the key wait, the first input; a failed open there stops the
      // run. Later opens are the viewer's (a notice takes the map's place) and the presence tests of
      // the retirement: a name that seems absent is " not found", and a candidate that seems free
      // but is not makes the rename fail (error 5) rather than replace that file.
      size_t first_input = 0;
      while (first_input < baseline.calls.size() && baseline.calls[first_input].point != "input")
        ++first_input;
      if (index < first_input) {
        ExpectStop(call, result);
      } else if (result.exit_code != 0) {
        EXPECT_TRUE(StoppedWith(result, 5));
        EXPECT_NE(result.err.find(" at renaming MAP8.EGA to map8."), std::string::npos) << result;
      } else {
        EXPECT_TRUE(EndedNormally(result));
      }
    } else {
      ExpectStop(call, result);
    }
  };
  Scenario scenario{"mapdupe",
                    InteractiveDirectory,
                    BaseOptions({}, "\nv\n\n\x1b\n8\ny\n"),
                    Allowed{.retired = {"MAP8.EGA", "SOL8.DAT"}},
                    expect,
                    {"map8.ega renamed to map8.001", "sol8.dat renamed to sol8.old"},
                    ""};
  Walk(scenario);
}

// A group of SVGA, VGA and two EGA copies on a VGA display: one EGA copy is deleted, the other is
// read-only and stays; then LENSPREP runs.
void AutomaticDirectory(e2e::TempDir& dir) {
  ASSERT_TRUE(dir.WriteFile("SMCONFIG.DAT", "VGA\r\n"));
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kSvga, Polar("World")));
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kVga, Polar("World")));
  ASSERT_TRUE(dir.WriteMap("MAP3.EGA", Resolution::kEga, Polar("World"), 2));
  ASSERT_TRUE(dir.WriteMap("MAP4.EGA", Resolution::kEga, Polar("World"), 3, 0444));
  ASSERT_TRUE(dir.WriteFile("lensprep.exe", "#!/bin/sh\necho \"run: $*\" >> lensprep.log\n", 0755));
}

// The read-only copy's refusal and LENSPREP's start, on standard error in a run without a fault.
const std::string kAutomaticErr =
    "mapdupe: cannot delete MAP4.EGA: the file is read-only\nmapdupe: starting ./lensprep.exe go\n";

TEST(FaultWalkTest, MapdupeAutomatic) {
  const Expectation expect = [](const TracedRun&, const TracedCall& call, size_t,
                                const e2e::RunResult& result) {
    if (call.point == "textopen") {
      EXPECT_TRUE(EndedNormally(result, kAutomaticErr));
    } else if (call.point == "exec") {
      // LENSPREP not started: said on standard error, and the run ends as it would have.
      EXPECT_TRUE(result.exited && result.exit_code == 0) << result;
      EXPECT_EQ(result.err, kAutomaticErr + "mapdupe: cannot start lensprep.exe: DOS error 8\n");
    } else if (call.point == "delete") {
      // An injected failure has no reason of the system's to tell: MAP4's own refusal alone is said.
      EXPECT_TRUE(result.exited && result.exit_code == 0) << result;
      EXPECT_NE(result.out.find("Unable to delete MAP"), std::string::npos) << result;
      EXPECT_EQ(result.err.find("mapdupe: cannot delete MAP3"), std::string::npos) << result;
    } else {
      ExpectStop(call, result);
    }
  };
  Scenario scenario{"mapdupe",
                    AutomaticDirectory,
                    BaseOptions({"go"}, ""),
                    Allowed{.deleted = {"MAP3.EGA"}, .created = {"lensprep.log"}},
                    expect,
                    {"MAP3.ega deleted", "Unable to delete MAP4.ega"},
                    kAutomaticErr};
  Walk(scenario);
}

// The seams are there in a test build only: there a plan that does not parse ends every program at
// once (status 10) and a trace is kept; in any other build, the packaged one, both variables and
// SOLMARK_LARGEST_FREE_BLOCK are ignored and each program runs as without them.
TEST(TestSeamsTest, HonouredOnlyInATestBuild) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"maptool", {"--version"}}, {"mapdupe", {"go"}}, {"sweeper", {"go"}}};
  for (const auto& [program, args] : runs) {
    SCOPED_TRACE(program);
    e2e::TempDir plain;
    const e2e::RunResult reference = RunStaged(plain, program, BaseOptions(args, ""));
    ASSERT_TRUE(EndedNormally(reference));
    for (const char* plan : {"nowhere:1:5", "findfirst:1+:3,output:1+:29"}) {
      e2e::TempDir dir;
      e2e::RunOptions options = BaseOptions(args, "");
      const std::filesystem::path trace = dir.root() / "trace";
      options.env.push_back({"SOLMARK_FAULT", plan});
      options.env.push_back({"SOLMARK_FAULT_TRACE", trace.string()});
      options.env.push_back({"SOLMARK_LARGEST_FREE_BLOCK", "0"});
      const e2e::RunResult result = RunStaged(dir, program, options);
      ASSERT_TRUE(result.exited) << result;
      if (platform::kTestSeams) {
        EXPECT_EQ(plan[0] == 'n', result.exit_code == 10) << plan << ": " << result;
        EXPECT_EQ(plan[0] != 'n', std::filesystem::exists(trace)) << plan;
      } else {
        EXPECT_EQ(result.exit_code, reference.exit_code) << plan << ": " << result;
        EXPECT_EQ(result.out, reference.out) << plan;
        EXPECT_EQ(result.err, reference.err) << plan;
        EXPECT_FALSE(std::filesystem::exists(trace)) << plan;
      }
    }
  }
}

}  // namespace
}  // namespace reliability
