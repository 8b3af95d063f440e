// Tests of the ending signals and their hold: a signal that comes during a hold ends the program
// (its exit cleanups run) only once the last hold is gone, by the signal itself; SIGPIPE and SIGXFSZ
// are ignored; a signal ignored at the start stays ignored. Each case runs in a child process.
#include "platform/signal_hold.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/terminal_restore.h"
#include "platform/write_all.h"

namespace platform {
namespace {

int g_report_fd = -1;  // the child's end of the pipe its steps are told through

void Tell(const char* step) { WriteAllNoFail(g_report_fd, step); }
void CleanUp() { Tell("cleanup "); }

struct ChildEnd {
  std::string told;
  int status = 0;
};

// Runs body in a child with the handlers installed and an exit cleanup that tells "cleanup ".
template <typename Body>
ChildEnd InChild(Body body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    g_report_fd = fds[1];
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    body();
    _exit(0);
  }
  close(fds[1]);
  ChildEnd end;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    end.told.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &end.status, 0);
  return end;
}

TEST(SignalHoldTest, AnEndingSignalWaitsForTheLastHold) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN}) {
    SCOPED_TRACE(sig);
    const ChildEnd held = InChild([sig] {
      AddExitCleanup(CleanUp);
      {
        const SignalHold outer;
        {
          const SignalHold inner;
          raise(sig);
          Tell("act ");
        }
        Tell("line ");
      }
      Tell("after ");
    });
    EXPECT_EQ(held.told, "act line cleanup ");
    EXPECT_TRUE(WIFSIGNALED(held.status) && WTERMSIG(held.status) == sig) << held.status;

    const ChildEnd unheld = InChild([sig] {
      AddExitCleanup(CleanUp);
      raise(sig);
      Tell("after ");
    });
    EXPECT_EQ(unheld.told, "cleanup ");
    EXPECT_TRUE(WIFSIGNALED(unheld.status) && WTERMSIG(unheld.status) == sig) << unheld.status;
  }
}

TEST(SignalHoldTest, PipeAndFileSizeSignalsAreIgnoredAndSoIsASignalIgnoredAtTheStart) {
  const ChildEnd end = InChild([] {
    signal(SIGUSR2, SIG_IGN);
    AddExitCleanup(CleanUp);
    raise(SIGPIPE);
    raise(SIGXFSZ);
    raise(SIGUSR2);
    Tell("alive ");
    _exit(7);
  });
  EXPECT_EQ(end.told, "alive ");
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 7) << end.status;
}

}  // namespace
}  // namespace platform
