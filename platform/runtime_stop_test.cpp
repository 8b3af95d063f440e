// Tests of the fatal stop: the error text, RunMain's exit status and what it writes, the console
// flushed first, a closed output pipe as a clean stop, and the terminal restored on a signal.
#include "platform/runtime_stop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

#include "platform/console.h"
#include "platform/terminal_restore.h"
#include "platform/test_support.h"

namespace platform {
namespace {

using testing::MemoryFile;
using testing::MemoryFileContents;

TEST(RuntimeStopTest, TextAndStop) {
  EXPECT_EQ(RuntimeErrorText({100, "MAP7.EGA"}), "Runtime error 100 at MAP7.EGA.");
  // Stop throws instead of ending the process, which lets a test look at the code and place that
  // RunMain would report.
  try {
    Stop(kAccessDenied, "rename");
  } catch (const RuntimeStop& stop) {
    EXPECT_EQ(stop.code, kAccessDenied);
    EXPECT_EQ(stop.place, "rename");
  }
  try {
    Stop(kOk, "nowhere");
  } catch (const RuntimeStop& stop) {
    EXPECT_EQ(stop.code, kGeneralFailure);  // a stop never reports success
  }
  EXPECT_NO_THROW(Check(kOk, "fine"));
  EXPECT_THROW(Check(kFileNotFound, "open"), RuntimeStop);
}

// Runs RunMain(body) with standard error and the console captured.
struct Captured {
  int status;
  std::string console;
  std::string error;
};

// Runs body under RunMain with descriptor 2 pointed at a memory file, and puts the real one back
// right after, so that later test messages are not captured.
Captured RunCaptured(const std::function<int(Console&)>& body) {
  const int out = MemoryFile("");
  const int err = MemoryFile("");
  const int saved_err = dup(STDERR_FILENO);
  Captured captured;
  {
    // The console lives in an inner scope so that it is destroyed before its output is read and
    // its descriptor closed.
    Console console(-1, out);
    dup2(err, STDERR_FILENO);
    captured.status = RunMain(console, [&] { return body(console); });
    dup2(saved_err, STDERR_FILENO);
  }
  captured.console = MemoryFileContents(out);
  captured.error = MemoryFileContents(err);
  close(saved_err);
  close(out);
  close(err);
  return captured;
}

TEST(RunMainTest, ExitStatusAndErrorLine) {
  struct Case {
    const char* what;
    std::function<int(Console&)> body;
    int status;
    const char* error;
  };
  // A status of 300 would wrap to 44 in the eight bits a shell sees, so RunMain returns 255 while
  // the text keeps 300. The last two cases are not stops: RunMain turns bad_alloc into
  // kHeapOverflow and other standard exceptions into kGeneralFailure, with their text after
  // "internal error: ".
  const Case cases[] = {
      {"normal end", [](Console&) { return 0; }, 0, ""},
      {"status kept", [](Console&) { return 7; }, 7, ""},
      {"stop", [](Console&) -> int { Stop(kDiskReadError, "MAP3.EGA"); }, 100,
       "Runtime error 100 at MAP3.EGA.\n"},
      {"code beyond an exit status", [](Console&) -> int { Stop(300, "x"); }, 255,
       "Runtime error 300 at x.\n"},
      {"out of memory", [](Console&) -> int { throw std::bad_alloc(); }, 203,
       "Runtime error 203 at memory allocation.\n"},
      {"other exception", [](Console&) -> int { throw std::runtime_error("oops"); }, 31,
       "Runtime error 31 at internal error: oops.\n"},
  };
  for (const Case& c : cases) {
    const Captured captured = RunCaptured(c.body);
    EXPECT_EQ(captured.status, c.status) << c.what;
    EXPECT_EQ(captured.error, c.error) << c.what;
  }
}

TEST(RunMainTest, ConsoleIsFlushedBeforeTheErrorLine) {
  const Captured captured = RunCaptured([](Console& console) -> int {
    console.WriteLine("banner");
    // No newline ends this text, so it reaches the output only if the stop flushes an unfinished
    // line as well.
    console.Write("Loading map specifications ");
    Stop(kDiskReadError, "MAP3.EGA");
  });
  EXPECT_EQ(captured.console, "banner\nLoading map specifications ");
  EXPECT_EQ(captured.error, "Runtime error 100 at MAP3.EGA.\n");
}

TEST(RunMainDeathTest, ClosedOutputPipeIsACleanStop) {
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(1);
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        Console console(-1, STDOUT_FILENO);
        std::exit(RunMain(console, [&console] {
          // The read end is closed, so writing fails, here or in RunMain's final Flush; both lie
          // inside its try block. The child must not die of SIGPIPE, and the second flush attempt
          // in StopRun must not throw, since an exception from a catch handler would escape
          // RunMain.
          for (int i = 0; i < 100000; ++i) console.WriteLine("SOL12.DAT deleted");
          return 0;
        }));
      },
      ::testing::ExitedWithCode(101), "Runtime error 101 at console output\\.");
}

TEST(TerminalRestoreDeathTest, SignalRestoresTheTerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EXIT(
      {
        Console console(slave, slave);
        console.KeyWaiting();  // raw mode
        SetTerminalResetString(slave, "RESET");
        raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  termios settings;
  ASSERT_EQ(tcgetattr(slave, &settings), 0);
  EXPECT_NE(settings.c_lflag & ICANON, 0u);
  EXPECT_NE(settings.c_lflag & ECHO, 0u);
  std::string screen;
  char chunk[256];
  pollfd p{master, POLLIN, 0};
  // The parent keeps the slave open, so the master reports no end of input; 50 ms of silence ends
  // the loop. The chunks are joined first because RESET may arrive split across reads.
  while (poll(&p, 1, 50) > 0) {
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    screen.append(chunk, static_cast<size_t>(n));
  }
  EXPECT_NE(screen.find("RESET"), std::string::npos);
  close(master);
  close(slave);
}

}  // namespace
}  // namespace platform
