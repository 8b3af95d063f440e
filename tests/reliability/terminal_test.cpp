// The terminal is put back exactly as it was found when the installed programs end by a signal at a
// wait (SIGINT, SIGTERM, SIGHUP, Ctrl-\ and the other signals that end a program), in raw mode (key
// waits) or line mode (prompts), and when they stop on a run-time error while the terminal is in raw
// mode. The terminal starts in settings of its own
// (echo off, a VMIN of 3, no flow control), so that neither mode the programs use matches it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "tests/reliability/reliability_support.h"

namespace reliability {
namespace {

using mapfile::Resolution;

termios OwnSettings() {
  termios settings{};
  cfmakeraw(&settings);
  settings.c_iflag = ICRNL | IUTF8;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_lflag = ICANON | ISIG | IEXTEN;  // no ECHO
  settings.c_cflag |= CS8 | CREAD;
  settings.c_cc[VMIN] = 3;
  settings.c_cc[VTIME] = 0;
  settings.c_cc[VINTR] = 3;
  settings.c_cc[VQUIT] = 0x1c;  // Ctrl-\ gives SIGQUIT
  settings.c_cc[VEOF] = 4;
  return settings;
}

::testing::AssertionResult SameSettings(const termios& a, const termios& b) {
  if (a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
      std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hex << "iflag " << a.c_iflag << "/" << b.c_iflag << " oflag " << a.c_oflag << "/"
         << b.c_oflag << " lflag " << a.c_lflag << "/" << b.c_lflag << " VMIN " << int{a.c_cc[VMIN]} << "/"
         << int{b.c_cc[VMIN]};
}

void MapGroup(e2e::TempDir& dir) {
  ASSERT_TRUE(dir.WriteMap("MAP3.EGA", Resolution::kVga, Polar("Europe")));
  ASSERT_TRUE(dir.WriteMap("MAP8.EGA", Resolution::kEga, Polar("Europe")));
  ASSERT_TRUE(dir.WriteFile("SOL9.DAT", "orphan"));
}

TEST(PtyRestoreTest, RestoredAfterASignalAtEveryKindOfWait) {
  struct Case {
    const char* what;
    const char* program;
    std::vector<PtyStep> steps;
    int sig;        // sent after the steps
    int typed = 0;  // or the signal the keys typed give
  };
  constexpr char kKeyWait[] = "Press any key when ready";
  const std::vector<Case> cases = {
      {"mapdupe key wait (raw)", "mapdupe", {{kKeyWait}}, SIGINT},
      {"mapdupe key wait, Ctrl-\\ typed", "mapdupe", {{kKeyWait, "\x1c"}}, 0, SIGQUIT},
      {"mapdupe key wait, SIGUSR1", "mapdupe", {{kKeyWait}}, SIGUSR1},
      {"mapdupe key wait, SIGUSR2", "mapdupe", {{kKeyWait}}, SIGUSR2},
      {"mapdupe key wait, SIGALRM", "mapdupe", {{kKeyWait}}, SIGALRM},
      {"mapdupe key wait, SIGVTALRM", "mapdupe", {{kKeyWait}}, SIGVTALRM},
      {"mapdupe key wait, SIGPROF", "mapdupe", {{kKeyWait}}, SIGPROF},
      {"mapdupe key wait, SIGXCPU", "mapdupe", {{kKeyWait}}, SIGXCPU},
      {"mapdupe review prompt (line)", "mapdupe", {{"Press any key when ready", "\r"}, {kPrompt}}, SIGTERM},
      {"mapdupe viewer (raw)", "mapdupe", {{"Press any key when ready", "\r"}, {kPrompt, "v\r"}}, SIGHUP},
      {"mapdupe confirmation (line)",
       "mapdupe",
       {{"Press any key when ready", "\r"}, {kPrompt, "8\r"}, {"YES/NO"}},
       SIGINT},
      {"sweeper question (line)", "sweeper", {{"has no map file"}}, SIGTERM},
      {"sweeper question, Ctrl-\\ typed", "sweeper", {{"has no map file", "\x1c"}}, 0, SIGQUIT},
  };
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's core would be a new file in the directory
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::TempDir dir;
    MapGroup(dir);
    const std::vector<e2e::FileEntry> before = dir.Entries();
    const PtyResult result =
        RunOnPty(e2e::StagedProgram(c.program), {}, dir.path(), OwnSettings(), c.steps, c.sig);
    EXPECT_FALSE(result.timed_out) << result.screen;
    EXPECT_EQ(result.steps_taken, c.steps.size()) << result.screen;
    EXPECT_TRUE(result.signalled) << result.screen;
    EXPECT_EQ(result.term_signal, c.sig != 0 ? c.sig : c.typed);
    EXPECT_TRUE(SameSettings(result.after, result.before));
    EXPECT_EQ(dir.Entries(), before);
  }
}

// A run-time error at the key wait (input that cannot be read) ends the run with its number and the
// terminal as it was.
TEST(PtyRestoreTest, RestoredAfterARunTimeErrorInRawMode) {
  if (!platform::kTestSeams) GTEST_SKIP() << "the programs have no test seams (SOLMARK_TEST_SEAMS)";
  e2e::TempDir dir;
  MapGroup(dir);
  const PtyResult result = RunOnPty(e2e::StagedProgram("mapdupe"), {}, dir.path(), OwnSettings(),
                                    {{"Press any key when ready", "x"}}, 0, {"SOLMARK_FAULT=input:1:30"});
  EXPECT_TRUE(result.exited) << result.screen;
  EXPECT_EQ(result.exit_code, 30);
  EXPECT_NE(result.screen.find("Runtime error 30 at console input."), std::string::npos) << result.screen;
  EXPECT_TRUE(SameSettings(result.after, result.before));
}

}  // namespace
}  // namespace reliability
