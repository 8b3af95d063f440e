// Support for the reliability tests of the installed programs: runs with an injected fault and a
// trace of the calls a run makes, the check that a run lost, overwrote or changed no file it was not
// allowed to, runs as an unprivileged user (so that permission bits bind), and runs on a
// pseudo-terminal. Relies on the end-to-end harness (tests/e2e/e2e_harness.h) and on the programs'
// fault-injection seam (SOLMARK_FAULT, SOLMARK_FAULT_TRACE; platform/fault_injection.h).
#ifndef TESTS_RELIABILITY_RELIABILITY_SUPPORT_H_
#define TESTS_RELIABILITY_RELIABILITY_SUPPORT_H_

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/e2e_harness.h"

namespace reliability {

// The programs' prompts, as the transcripts show them.
inline constexpr char kPrompt[] = "[V]iew map, number-delete map#, [C]ontinue Search, [Q]uit - ";
inline constexpr char kConfirm[] = "Delete marked files [Y]es/[N]o - ";

// The base options of every run: TZ=UTC and, for mapdupe, no frame output.
e2e::RunOptions BaseOptions(std::vector<std::string> args, std::string input);

// Runs the staged program ("mapdupe" or "sweeper") in dir.
e2e::RunResult RunStaged(const e2e::TempDir& dir, std::string_view program, const e2e::RunOptions& options);

// One call of a fault point, as the trace lists it.
struct TracedCall {
  std::string point;
  uint64_t n = 0;
  friend bool operator==(const TracedCall&, const TracedCall&) = default;
};

// A run with the fault plan (may be empty) and a trace: the result and the calls the run made.
struct TracedRun {
  e2e::RunResult result;
  std::vector<TracedCall> calls;
  std::vector<std::string> failed;  // the trace's "point n fails code" lines
};
TracedRun RunTraced(const e2e::TempDir& dir, std::string_view program, e2e::RunOptions options,
                    const std::string& plan);

// Holds a program at one call of a fault point (SOLMARK_FAULT_PAUSE) until the test has changed the
// directory: the program waits at the pause on a FIFO beside the run's directory.
class HeldAt {
 public:
  // point_and_call as "delete:1". A failure to make the FIFO fails the test.
  HeldAt(const e2e::TempDir& dir, const std::string& point_and_call);
  // The environment variable to add to the run.
  std::pair<std::string, std::string> Env() const;
  // For a run step's action: waits (at most 10 s) until the program is held, runs change while it is,
  // then lets it go on. A program that never gets there fails the test (change does not run).
  void WhileHeld(const std::function<void()>& change) const;

 private:
  std::string fifo_;
  std::string point_and_call_;
};

// True when the run ended with the fatal stop: exit status code and exactly the line
// "Runtime error <code> at <some place>." on standard error.
::testing::AssertionResult StoppedWith(const e2e::RunResult& result, int code);
// True when the run ended normally: exit status 0, and on standard error exactly err (by default
// nothing; the note on left-out files otherwise).
::testing::AssertionResult EndedNormally(const e2e::RunResult& result, std::string_view err = "");

// What a run may have done to the entries of its directory.
struct Allowed {
  std::set<std::string> deleted{};  // may be gone
  std::set<std::string> retired{};  // may be moved whole to base.old or base.001-999 (any letter case)
  std::set<std::string> created{};  // may appear
};
// Compares the directory after a run with the listing before it: every entry is unchanged (kind,
// mode, contents, link target), or gone when allowed, or moved whole to a retirement name of its own
// base when allowed; every new entry is such a moved one or allowed. The failure names each breach.
::testing::AssertionResult NothingLost(const std::vector<e2e::FileEntry>& before,
                                       const std::vector<e2e::FileEntry>& after, const Allowed& allowed);

// Drops privileges for runs where permission bits must bind (the tests run as root, which they do
// not bind). When this process is root, Prepare hands dir's tree to an unprivileged user and the runs
// go through setpriv; otherwise the runs are plain. Available() is false when neither works here (the
// test then skips).
class Unprivileged {
 public:
  Unprivileged();
  bool Available() const { return available_; }
  std::string Reason() const { return reason_; }
  // Gives dir.root() and everything below it to the user, with copies of the programs; call after
  // the fixture files are made.
  bool Prepare(const e2e::TempDir& dir) const;
  e2e::RunResult Run(const e2e::TempDir& dir, std::string_view program, e2e::RunOptions options) const;

 private:
  bool as_root_ = false;
  bool available_ = false;
  std::string reason_;
};

// A program run on a pseudo-terminal, as its controlling terminal.
struct PtyResult {
  std::string screen;  // everything the program wrote
  bool signalled = false;
  int term_signal = 0;
  bool exited = false;
  int exit_code = -1;
  bool timed_out = false;
  size_t steps_taken = 0;
  termios before{};  // the terminal's settings when the program started
  termios after{};   // and after it had ended
};
// Once the screen holds wait_for (behind the previous step's text), type is written to the terminal.
struct PtyStep {
  std::string wait_for;
  std::string type{};
};
// Starts program in cwd with the terminal set to settings and env added to its environment, takes
// the steps, then (when sig is not 0) sends sig a moment after the last step, and waits for the end
// (at most timeout in all).
PtyResult RunOnPty(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& cwd, const termios& settings,
                   const std::vector<PtyStep>& steps, int sig, const std::vector<std::string>& env = {},
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The bytes of a valid map file (mapfile::BuildPlainMapFile), for fixtures that change them.
std::vector<uint8_t> MapBytes(mapfile::Resolution resolution, const mapfile::TrailerFields& trailer,
                              uint8_t colour = 1);

// The harness's fixtures (e2e_harness.h), by their short names.
using e2e::Polar;
using e2e::SetDate;
using e2e::WriteEuropeGroup;

}  // namespace reliability

#endif  // TESTS_RELIABILITY_RELIABILITY_SUPPORT_H_
