// An act on the user's files and its console line are one step, end to end on the installed
// programs: a signal that comes between a deletion (or a rename) and its line waits until the line is
// written, and a line that cannot be written (its reader has closed the output) is named on standard
// error before the stop, with nothing done after it. The moments are made exact by holding the
// program at a pause of its fault-injection seam, so every case needs the test seams.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "tests/reliability/reliability_support.h"

namespace reliability {
namespace {

using mapfile::Resolution;

// One kind of act: a run whose acts are counted at point (each act is one call of it).
struct Acts {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  std::string input;
  const char* point;  // "delete" or "rename"
  void (*setup)(e2e::TempDir&);
  // The test waits for the pause once the output holds this (the harness has written all the
  // input by then: a program held at a pause gets none).
  const char* before_acts = "";
};

// MAP3 (VGA) with its EGA duplicates MAP8 and MAP9: mapdupe go deletes both; the review retires
// MAP8 and its data file.
void Duplicates(e2e::TempDir& dir) {
  WriteEuropeGroup(dir);
  ASSERT_TRUE(dir.WriteMap("MAP9.EGA", Resolution::kEga, Polar("Europe")));
  SetDate(dir, "MAP9.EGA", 1994, 7, 7);
}

// Three data files without a map.
void Orphans(e2e::TempDir& dir) {
  for (const char* name : {"SOL2.DAT", "SOL4.DAT", "SOL5.DAT"}) ASSERT_TRUE(dir.WriteFile(name, name));
}

const Acts kActs[] = {
    {"mapdupe go", "mapdupe", {"go"}, "", "delete", Duplicates},
    {"the review's retirement", "mapdupe", {}, "\n8\ny\nq\n", "rename", Duplicates, "YES/NO - "},
    {"sweeper go", "sweeper", {"go"}, "", "delete", Orphans},
};

// The names gone from the directory that neither output names (letter case aside).
std::vector<std::string> UnnamedChanges(const std::vector<std::string>& before, const e2e::TempDir& dir,
                                        const e2e::RunResult& result) {
  const std::vector<std::string> after = dir.Names();
  const std::string told = platform::ToUpperAscii(result.out + result.err);
  std::vector<std::string> unnamed;
  for (const std::string& name : before) {
    const bool gone = std::find(after.begin(), after.end(), name) == after.end();
    if (gone && told.find(platform::ToUpperAscii(name)) == std::string::npos) unnamed.push_back(name);
  }
  return unnamed;
}

// The call of "output" that writes the line of the act-th act: the first one after that act's call,
// as a traced run without faults shows it.
std::string OutputCallAfter(const Acts& acts, uint64_t act) {
  e2e::TempDir dir;
  acts.setup(dir);
  const TracedRun run = RunTraced(dir, acts.program, BaseOptions(acts.args, acts.input), "");
  uint64_t seen = 0;
  for (const TracedCall& call : run.calls) {
    if (call.point == acts.point) ++seen;
    if (seen == act && call.point == "output") return "output:" + std::to_string(call.n);
  }
  ADD_FAILURE() << acts.what << ": no output after act " << act << "\n" << run.result;
  return "output:1";
}

// A signal that comes after an act and before its line ends the run only once the line is out.
TEST(SignalAtActTest, TheSignalWaitsForTheLineOfAnActDone) {
  if (!platform::kTestSeams) GTEST_SKIP() << "the programs have no test seams (SOLMARK_TEST_SEAMS)";
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's core would be a new file in the directory
  for (const Acts& acts : kActs) {
    const std::string pause = OutputCallAfter(acts, 1);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
      SCOPED_TRACE(std::string(acts.what) + ", signal " + std::to_string(sig) + " held at " + pause);
      e2e::TempDir dir;
      acts.setup(dir);
      const std::vector<std::string> before = dir.Names();
      const HeldAt held(dir, pause);
      e2e::RunOptions options = BaseOptions(acts.args, acts.input);
      options.env.push_back(held.Env());
      options.steps = {
          {.after_output = acts.before_acts, .with_program = [&](const e2e::RunningProgram& program) {
             held.WhileHeld([&] { ::kill(program.pid, sig); });
           }}};
      const e2e::RunResult result = RunStaged(dir, acts.program, options);
      EXPECT_FALSE(result.timed_out) << result;
      EXPECT_EQ(result.term_signal, sig) << result;
      EXPECT_NE(dir.Names(), before) << "the act was made before the pause";
      EXPECT_EQ(UnnamedChanges(before, dir, result), std::vector<std::string>{}) << result;
    }
  }
}

// The reader closes the output while an act is under way: the act's line goes to standard error
// with the stop, and nothing more is done.
TEST(ClosedOutputTest, ALineThatCannotBeWrittenIsNamedOnStandardError) {
  if (!platform::kTestSeams) GTEST_SKIP() << "the programs have no test seams (SOLMARK_TEST_SEAMS)";
  struct Case {
    const Acts& acts;
    std::string line;       // the line of the second act
    std::string untouched;  // what the stop leaves alone
  };
  const Case cases[] = {
      {kActs[0], "MAP9.ega deleted", "MAP3.EGA"},
      {kActs[1], "sol8.dat renamed to sol8.old", "MAP9.EGA"},
      {kActs[2], "SOL4.DAT deleted", "SOL5.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acts.what);
    e2e::TempDir dir;
    c.acts.setup(dir);
    const std::vector<std::string> before = dir.Names();
    const HeldAt held(dir, std::string(c.acts.point) + ":2");
    e2e::RunOptions options = BaseOptions(c.acts.args, c.acts.input);
    options.env.push_back(held.Env());
    options.steps = {
        {.after_output = c.acts.before_acts,
         .with_program = [&](const e2e::RunningProgram& program) { held.WhileHeld(program.close_output); }}};
    const e2e::RunResult result = RunStaged(dir, c.acts.program, options);
    EXPECT_TRUE(StoppedWith(result, 101));
    EXPECT_EQ(result.err, "Runtime error 101 at console output of \"" + c.line + "\".\n");
    EXPECT_EQ(UnnamedChanges(before, dir, result), std::vector<std::string>{}) << result;
    EXPECT_TRUE(dir.Exists(c.untouched));
  }
}

// A reader that shows the first lines and ends (head) reads what the pipe holds and drops what it
// does not show. Each deletion waits until the line before it is read, so every deletion is shown,
// or named on standard error, but at most the one made while the reader was ending.
TEST(ClosedOutputTest, AReaderThatEndsEarlyMissesAtMostTheLastDeletion) {
  constexpr int kCopies = 300;
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("SMCONFIG.DAT", "VGA\n"));
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kVga, Polar("Europe")));
  for (int n = 2; n <= kCopies + 1; ++n) {
    ASSERT_TRUE(dir.WriteMap("MAP" + std::to_string(n) + ".EGA", Resolution::kEga, Polar("Europe")));
  }
  const std::vector<std::string> before = dir.Names();
  const std::string shown = (dir.root() / "shown").string();
  const std::string err = (dir.root() / "err").string();
  e2e::RunOptions options = BaseOptions(
      {"-c", "'" + e2e::StagedProgram("mapdupe") + "' go 2>'" + err + "' | head -n 30 >'" + shown + "'"}, "");
  const e2e::RunResult result = e2e::RunIn(dir, "/bin/sh", options);
  ASSERT_TRUE(result.exited) << result;
  auto contents = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  e2e::RunResult told;
  told.out = contents(shown);
  told.err = contents(err);
  const size_t deleted = before.size() - dir.Names().size();
  EXPECT_GT(deleted, 0u) << told;
  EXPECT_LT(deleted, static_cast<size_t>(kCopies)) << "head ended the run early\n" << told;
  EXPECT_LE(UnnamedChanges(before, dir, told).size(), 1u) << told;
}

}  // namespace
}  // namespace reliability
