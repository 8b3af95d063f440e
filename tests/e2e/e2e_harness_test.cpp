// Tests of the end-to-end harness with a probe program, so the harness's own faults (lost input,
// a hang on a program that never ends, a stray SIGPIPE) show up here and not as puzzling failures of
// the programs' tests.
#include "tests/e2e/e2e_harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

namespace e2e {
namespace {

// The path must name the built probe. Its first argument picks the behaviour, and a mode it does
// not know ends with status 99.
const std::string kProbe = E2E_PROBE;

TEST(E2eHarnessTest, DeliversInputAndCapturesOutputAndStatus) {
  for (InputMode mode : {InputMode::kPipe, InputMode::kFile}) {
    SCOPED_TRACE(mode == InputMode::kPipe ? "pipe" : "file");
    TempDir dir;
    RunOptions options;
    options.args = {"echo", "3"};
    // The mixed line ends and the missing final newline would expose any newline conversion or
    // added terminator. The probe echoes only once its input ends, so the pipe run also needs the
    // harness to close its end.
    options.input = "first\r\nsecond\nno end";
    options.input_mode = mode;
    const RunResult result = RunIn(dir, kProbe, options);
    EXPECT_TRUE(result.exited) << result;
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.out, "first\r\nsecond\nno end");
    EXPECT_EQ(result.err, "err\n");
    EXPECT_TRUE(dir.Names().empty()) << "the input file must not show among the program's files";
  }
}

TEST(E2eHarnessTest, RunsInTheDirectoryWithArgumentsAndEnvironment) {
  TempDir dir;
  RunOptions options;
  // The space and the empty last argument would be lost if a shell split the command line. Three
  // arguments after the mode must give exactly three bracketed lines.
  options.args = {"where", "go", "two words", ""};
  RunResult result = RunIn(dir, kProbe, options);
  EXPECT_EQ(result.out, dir.path().string() + "\n[go]\n[two words]\n[]\n") << result;

  ::setenv("E2E_HARNESS_REPLACED", "old", 1);
  options.args = {"env", "E2E_HARNESS_ADDED", "E2E_HARNESS_REPLACED"};
  // The value a=b holds an equals sign itself, so only the first one may separate name from value.
  // The second pair must win over the "old" inherited from this process.
  options.env = {{"E2E_HARNESS_ADDED", "a=b"}, {"E2E_HARNESS_REPLACED", "new"}};
  result = RunIn(dir, kProbe, options);
  // The harness ignores SIGPIPE itself; the program must still get the default action.
  EXPECT_EQ(result.out, "E2E_HARNESS_ADDED=a=b\nE2E_HARNESS_REPLACED=new\nSIGPIPE default\n") << result;
  ::unsetenv("E2E_HARNESS_REPLACED");
}

TEST(E2eHarnessTest, TimeoutEndsAProgramThatHangsOrLeavesAChild) {
  TempDir dir;
  RunOptions options;
  options.timeout = std::chrono::milliseconds(300);
  // In orphan mode the probe ends at once, but its forked child still holds the write end of
  // standard output. End of file never comes, so waiting for the probe alone would not be enough.
  for (const char* mode : {"hang", "orphan"}) {
    SCOPED_TRACE(mode);
    options.args = {mode};
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = RunIn(dir, kProbe, options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(result.timed_out) << result;
  }
  options.args = {"hang"};
  const RunResult result = RunIn(dir, kProbe, options);
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.term_signal, SIGKILL);
  // The probe flushes this line before pausing, so output written before the kill must still be in
  // the result.
  EXPECT_EQ(result.out, "hanging\n");
}

TEST(E2eHarnessTest, TimeoutEndsAProgramThatWritesWithoutEnd) {
  TempDir dir;
  RunOptions options;
  options.args = {"flood"};
  options.timeout = std::chrono::milliseconds(1500);
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = RunIn(dir, kProbe, options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(result.timed_out);
  EXPECT_LE(result.out.size(), size_t{16} << 20);
  // A line is 1000 characters and a newline, 1001 bytes. Finding it at the front shows that the
  // cap keeps the beginning of the output.
  EXPECT_EQ(result.out.substr(0, 1001), std::string(1000, 'x') + "\n");
}

TEST(E2eHarnessTest, SurvivesAProgramThatDoesNotReadItsInput) {
  TempDir dir;
  RunOptions options;
  options.args = {"noread"};
  // 4 MiB is far more than a pipe normally buffers, so the harness is still writing when the probe
  // exits and must take the broken pipe as normal.
  options.input = std::string(4 << 20, 'x');
  const RunResult result = RunIn(dir, kProbe, options);
  EXPECT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(result.timed_out);
}

TEST(E2eHarnessTest, StepsActAndFeedInputWhenTheOutputHoldsTheirText) {
  TempDir dir;
  RunOptions options;
  options.args = {"lines"};
  options.input = "one\n";
  // The action captures this by reference. "no flag" proves that the action ran, since the string
  // would otherwise stay empty.
  std::string seen_at_action;
  options.steps = {
      {.after_output = "got one", .input = "two\n"},
      {.after_output = "ready", .input = "three\n"},  // the prompt after "got one", not the first one
      {.after_output = "got three",
       .action = [&] { seen_at_action = dir.Exists("flag") ? "flag" : "no flag"; },
       .input = "four\n"},
  };
  RunResult result = RunIn(dir, kProbe, options);
  EXPECT_TRUE(result.exited) << result;
  EXPECT_EQ(result.steps_taken, 3u);
  EXPECT_EQ(result.out, "ready\ngot one\nready\ngot two\nready\ngot three\nready\ngot four\nready\nbye\n");
  EXPECT_EQ(seen_at_action, "no flag");

  // A signal at a prompt; a program whose output was closed dies of SIGPIPE at its next write.
  options.input.clear();
  options.steps = {{.after_output = "ready", .signal = SIGTERM}};
  result = RunIn(dir, kProbe, options);
  EXPECT_EQ(result.term_signal, SIGTERM) << result;
  // The output is closed before x is fed, so the probe wakes from its read and fails on writing
  // "got x". Only the first prompt is captured.
  options.steps = {{.after_output = "ready", .close_output = true, .input = "x\n"}};
  result = RunIn(dir, kProbe, options);
  EXPECT_EQ(result.term_signal, SIGPIPE) << result;
  EXPECT_EQ(result.out, "ready\n");

  // A step whose text never comes leaves the input open: the run times out and says so.
  options.steps = {{.after_output = "never"}};
  options.timeout = std::chrono::milliseconds(300);
  result = RunIn(dir, kProbe, options);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.steps_taken, 0u);
}

TEST(E2eHarnessTest, ReportsAProgramThatCannotStart) {
  TempDir dir;
  const RunResult result = RunIn(dir, (dir.path() / "missing").string(), RunOptions{});
  EXPECT_TRUE(result.spawn_failed);
  EXPECT_FALSE(result.exited);
}

TEST(E2eHarnessTest, FixturesAndListing) {
  std::filesystem::path root;
  {
    TempDir dir;
    root = dir.root();
    // The explicit length 3 keeps the zero byte; built from the literal alone, the string would
    // stop after "a".
    EXPECT_TRUE(dir.WriteFile("SOL1.DAT", std::string("a\0b", 3), 0444));
    EXPECT_TRUE(dir.WriteMap("map2.ega"));
    EXPECT_TRUE(dir.MakeDirectory("SOL3.DAT"));
    // This must come before the directory loses its write permission, or an ordinary user could
    // not create the file.
    EXPECT_TRUE(dir.WriteFile("SOL3.DAT/inner", "x", 0400));
    EXPECT_TRUE(dir.SetMode("SOL3.DAT", 0500));  // the tree must still be removed at the end
    EXPECT_TRUE(dir.MakeSymlink("SOL4.DAT", "nowhere"));
    EXPECT_NONFATAL_FAILURE(dir.WriteFile("SOL1.DAT", "replaced"), "File exists");

    const std::vector<FileEntry> entries = dir.Entries();
    // The file inside SOL3.DAT is not counted, as the listing does not descend. Upper case sorts
    // before lower case, which puts map2.ega last.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0],
              (FileEntry{"SOL1.DAT", FileEntry::Kind::kRegular, 3, 0444, std::string("a\0b", 3)}));
    EXPECT_EQ(entries[1].name, "SOL3.DAT");
    EXPECT_EQ(entries[1].kind, FileEntry::Kind::kDirectory);
    EXPECT_EQ(entries[2], (FileEntry{"SOL4.DAT", FileEntry::Kind::kSymlink, 0, 0777, "nowhere"}));
    EXPECT_EQ(entries[3].name, "map2.ega");
    EXPECT_EQ(entries[3].size, 4u * 3 * 128 + 128) << "VGA planes of 151 runs each: three records";
    EXPECT_TRUE(dir.Exists("SOL4.DAT"));
    EXPECT_FALSE(dir.Exists("SOL5.DAT"));
    EXPECT_EQ(dir.ReadFile("SOL1.DAT"), std::string("a\0b", 3));
  }
  // The inner scope has ended, so the destructor has already run. With E2E_KEEP_DIRS set the tree
  // is kept and this check fails.
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace e2e
