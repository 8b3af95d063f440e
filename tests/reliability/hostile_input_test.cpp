// Hostile input and output streams, end to end on the installed programs: lines of megabytes,
// binary bytes, input that ends at every point of a dialogue, SIGINT and SIGTERM at every wait, and
// standard output closed by its reader. Runs always end (no hang), and no file is changed beyond
// what the input so far asked for.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/reliability_support.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using mapfile::Resolution;

const char kMapdupeScript[] = "\nv\n\n\x1b\n8\ny\n";  // key, view, Enter, Escape, drop 8, yes
const char kSweeperScript[] = "d\ns\nd\ny\n";

// MAP3 (VGA, newer) and its EGA duplicate MAP8, their data files.
void MapGroup(e2e::TempDir& dir) { WriteEuropeGroup(dir); }

// Three orphans and one data file with its map.
void Orphans(e2e::TempDir& dir) {
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kEga));
  for (const char* name : {"SOL1.DAT", "SOL2.DAT", "SOL3.DAT", "SOL4.DAT"}) {
    ASSERT_TRUE(dir.WriteFile(name, std::string("data of ") + name));
  }
}

// ---- Lines of megabytes and binary bytes -----------------------------------------------------

// An answer is the first characters of its line; the rest of a line of megabytes is dropped and
// never read as the next answer.
TEST(HostileInputTest, LinesOfMegabytesAreCutToTheirCapacity) {
  const std::string long_tail(8 << 20, 'x');
  e2e::TempDir sweep;
  Orphans(sweep);
  e2e::RunResult result =
      RunStaged(sweep, "sweeper", BaseOptions({}, "s" + long_tail + "\nd\ns\n" + "y" + long_tail + "\n"));
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_NE(result.out.find("1 marked for deletion.\n"), std::string::npos) << result;
  EXPECT_EQ(sweep.Names(), (std::vector<std::string>{"MAP1.EGA", "SOL1.DAT", "SOL2.DAT", "SOL4.DAT"}));

  // The key wait takes its line whole; "8" and megabytes of blanks is no number (nothing may follow
  // it), so its first character, a digit, ends the group's review.
  e2e::TempDir maps;
  WriteEuropeGroup(maps);
  const std::vector<e2e::FileEntry> before = maps.Entries();
  result =
      RunStaged(maps, "mapdupe", BaseOptions({}, long_tail + "\n8" + std::string(8 << 20, ' ') + "\ny\n"));
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.out.find("Delete MAP8"), std::string::npos) << result;
  EXPECT_EQ(maps.Entries(), before);
}

// NUL, bytes above 7Fh and escape sequences are ordinary characters of an answer: they are neither
// a yes nor a number.
TEST(HostileInputTest, BinaryBytesNeverConfirm) {
  e2e::TempDir sweep;
  Orphans(sweep);
  std::vector<e2e::FileEntry> before = sweep.Entries();
  const std::string answers =
      std::string("\0d\n\xff\xfe\n\x1b[A\n", 10) + std::string("\0y\n", 3) + "\x1b[Y\n\xffN\n";
  e2e::RunResult result = RunStaged(sweep, "sweeper", BaseOptions({}, answers));
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_NE(result.out.find("3 marked for deletion.\n"), std::string::npos) << result;
  EXPECT_EQ(sweep.Entries(), before) << "only an answer beginning with Y confirms";

  e2e::TempDir maps;
  WriteEuropeGroup(maps);
  before = maps.Entries();
  result = RunStaged(maps, "mapdupe", BaseOptions({}, std::string("\0\x01\xff\n8\n\0y\n", 10)));
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(maps.Entries(), before);
}

// ---- Input that ends anywhere ----------------------------------------------------------------

// Cut after every byte, the dialogue ends normally; files change only once the whole decision was
// typed.
TEST(HostileInputTest, InputThatEndsAtEveryPoint) {
  const std::string sweeper_script = kSweeperScript;
  for (size_t cut = 0; cut <= sweeper_script.size(); ++cut) {
    SCOPED_TRACE("sweeper input cut after " + std::to_string(cut) + " bytes");
    e2e::TempDir dir;
    Orphans(dir);
    const std::vector<e2e::FileEntry> before = dir.Entries();
    const e2e::RunResult result = RunStaged(dir, "sweeper", BaseOptions({}, sweeper_script.substr(0, cut)));
    EXPECT_TRUE(EndedNormally(result));
    if (cut + 1 >= sweeper_script.size()) {  // the final "y" was typed
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAP1.EGA", "SOL1.DAT", "SOL3.DAT"}));
    } else {
      EXPECT_EQ(dir.Entries(), before);
    }
  }
  const std::string mapdupe_script = kMapdupeScript;
  for (size_t cut = 0; cut <= mapdupe_script.size(); ++cut) {
    SCOPED_TRACE("mapdupe input cut after " + std::to_string(cut) + " bytes");
    e2e::TempDir dir;
    WriteEuropeGroup(dir);
    const std::vector<e2e::FileEntry> before = dir.Entries();
    const e2e::RunResult result = RunStaged(dir, "mapdupe", BaseOptions({}, mapdupe_script.substr(0, cut)));
    EXPECT_TRUE(EndedNormally(result));
    if (cut + 1 >= mapdupe_script.size()) {
      EXPECT_TRUE(dir.Exists("map8.old") && dir.Exists("sol8.old"));
    } else {
      EXPECT_EQ(dir.Entries(), before);
    }
  }
}

// ---- Signals at every wait -------------------------------------------------------------------

// Waits for the viewer's first frame (it is written just before the key wait).
void AwaitFirstFrame(const fs::path& frames) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(frames / "frame-0001.png") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(SignalAtWaitTest, AtEveryWaitTheProgramEndsByTheSignalAndNoFileIsTouched) {
  struct Wait {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::string input;      // typed before the wait
    std::string wait_text;  // the wait has begun once the output holds this
    bool viewer = false;
    Allowed allowed{};  // what the run did before the wait
  };
  const std::vector<Wait> waits = {
      {"key wait", "mapdupe", {}, "", "Press any key when ready\n"},
      {"review prompt", "mapdupe", {}, "\n", kPrompt},
      {"confirmation", "mapdupe", {}, "\n8\n", "Delete MAP8 - YES/NO - "},
      {"viewer key wait", "mapdupe", {}, "\nv\n", kPrompt, true},
      {"LENSPREP", "mapdupe", {"go"}, "", "lensprep running", false, Allowed{.deleted = {"MAP8.EGA"}}},
      {"data file question", "sweeper", {}, "", "has no map file"},
      {"final confirmation", "sweeper", {}, "d\ns\nd\n", kConfirm},
  };
  for (const int sig : {SIGINT, SIGTERM}) {
    for (const Wait& wait : waits) {
      SCOPED_TRACE(std::string(wait.what) + (sig == SIGINT ? ", SIGINT" : ", SIGTERM"));
      e2e::TempDir dir;
      if (std::string(wait.program) == "mapdupe") {
        WriteEuropeGroup(dir);
        ASSERT_TRUE(dir.WriteFile("lensprep.exe", "#!/bin/sh\necho lensprep running\nexec sleep 30\n", 0755));
      } else {
        Orphans(dir);
      }
      const std::vector<e2e::FileEntry> before = dir.Entries();
      e2e::RunOptions options = BaseOptions(wait.args, wait.input);
      const fs::path frames = dir.root() / "frames";
      if (wait.viewer) {
        options.env.push_back({"MAPDUPE_DISPLAY", "png:" + frames.string()});
        options.steps = {
            {.after_output = wait.wait_text, .action = [&] { AwaitFirstFrame(frames); }, .signal = sig}};
      } else {
        options.steps = {{.after_output = wait.wait_text, .signal = sig}};
      }
      const e2e::RunResult result = RunStaged(dir, wait.program, options);
      EXPECT_EQ(result.steps_taken, 1u) << result;
      EXPECT_FALSE(result.timed_out) << result;
      EXPECT_FALSE(result.exited) << result;
      EXPECT_EQ(result.term_signal, sig) << result;
      EXPECT_TRUE(NothingLost(before, dir.Entries(), wait.allowed));
      if (wait.viewer) {
        EXPECT_TRUE(fs::exists(frames / "frame-0001.png"));
      }
    }
  }
}

// ---- Output closed by its reader -------------------------------------------------------------

// The first write that meets the closed output stops the run with 101; nothing is deleted or retired
// after output has failed, and nothing at all when the output was closed from the start.
TEST(ClosedOutputTest, StopsCleanlyWith101AndChangesNothing) {
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::string input;
    std::string close_after;  // "" closes at once
    std::string then_input{};
  };
  const std::vector<Case> cases = {
      {"sweeper go", "sweeper", {"go"}, "", ""},
      {"sweeper attended", "sweeper", {}, kSweeperScript, ""},
      {"sweeper at a question", "sweeper", {}, "", "has no map file", "d\nd\nd\ny\n"},
      {"mapdupe go", "mapdupe", {"go"}, "", ""},
      {"mapdupe attended", "mapdupe", {}, kMapdupeScript, ""},
      {"mapdupe at the review prompt", "mapdupe", {}, "\n", kPrompt, "8\ny\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::TempDir dir;
    if (std::string(c.program) == "mapdupe") {
      WriteEuropeGroup(dir);
    } else {
      Orphans(dir);
    }
    const std::vector<e2e::FileEntry> before = dir.Entries();
    e2e::RunOptions options = BaseOptions(c.args, c.input);
    options.steps = {{.after_output = c.close_after, .close_output = true, .input = c.then_input}};
    const e2e::RunResult result = RunStaged(dir, c.program, options);
    EXPECT_FALSE(result.timed_out) << result;
    EXPECT_TRUE(StoppedWith(result, 101));
    EXPECT_EQ(result.err, "Runtime error 101 at console output.\n");
    EXPECT_EQ(dir.Entries(), before);
  }
}

// ---- Closed standard descriptors -------------------------------------------------------------

// Started with standard input, output or error closed, a program runs as with ended input, or with
// that output thrown away: no directory or map it opens takes the descriptor's place and is read as
// console input or written to as console output.
TEST(ClosedDescriptorTest, RunsAsWithEndedInputOrDiscardedOutput) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    void (*fixture)(e2e::TempDir&);
  };
  const Case cases[] = {
      {"mapdupe", {}, MapGroup},    {"mapdupe", {"go"}, MapGroup},   {"sweeper", {}, Orphans},
      {"sweeper", {"go"}, Orphans}, {"maptool", {"list"}, MapGroup},
  };
  for (const Case& c : cases) {
    e2e::TempDir reference_dir;
    c.fixture(reference_dir);
    const e2e::RunResult reference = RunStaged(reference_dir, c.program, BaseOptions(c.args, ""));
    ASSERT_TRUE(reference.exited) << reference;
    for (const int fd : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.program) + " " + (c.args.empty() ? "" : c.args[0]) + " with fd " +
                   std::to_string(fd) + " closed");
      e2e::TempDir dir;
      c.fixture(dir);
      e2e::RunOptions options = BaseOptions(c.args, "");
      options.closed_fds = {fd};
      const e2e::RunResult result = RunStaged(dir, c.program, options);
      ASSERT_TRUE(result.exited) << result;
      EXPECT_EQ(result.exit_code, reference.exit_code) << result;
      if (fd != 1) {
        EXPECT_EQ(result.out, reference.out);
      }
      if (fd != 2) {
        EXPECT_EQ(result.err, reference.err);
      }
      EXPECT_EQ(dir.Entries(), reference_dir.Entries());
    }
  }
}

}  // namespace
}  // namespace reliability
