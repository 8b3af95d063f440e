// The terminal screen services on a pseudo-terminal and on pipes: size, terminal test, whole writes
// through a full non-blocking pipe and onto a closed one, and the resize/resume hooks. The stop path
// (Ctrl+Z) is exercised end to end by the screen tests.
#include "platform/terminal_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace platform {
namespace {

TEST(TerminalScreenTest, SizeAndTerminalTestOnAPtyAndAPipe) {
  winsize size{};
  size.ws_col = 132;
  size.ws_row = 43;
  size.ws_xpixel = 1056;
  size.ws_ypixel = 688;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  EXPECT_TRUE(IsTerminal(slave));
  EXPECT_EQ(QueryTerminalSize(slave), (TerminalSize{132, 43, 1056, 688}));
  size = winsize{};
  size.ws_col = 40;
  size.ws_row = 30;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(QueryTerminalSize(slave), (TerminalSize{40, 30, 0, 0})) << "a resize is seen; no pixels";
  close(master);
  close(slave);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(IsTerminal(fds[1]));
  EXPECT_EQ(QueryTerminalSize(fds[1]), TerminalSize{});
  close(fds[0]);
  close(fds[1]);
  EXPECT_FALSE(IsTerminal(fds[1])) << "a closed descriptor";
  EXPECT_EQ(QueryTerminalSize(fds[1]), TerminalSize{});
}

TEST(TerminalScreenTest, WriteAllWaitsOnAFullPipeAndFailsOnAClosedOne) {
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  // Far more than a pipe holds, so the writer meets EAGAIN until the reader drains it.
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  });
  EXPECT_EQ(WriteAll(fds[1], bytes), kOk);
  close(fds[1]);
  reader.join();
  EXPECT_TRUE(got == bytes) << "got " << got.size() << " of " << bytes.size() << " bytes";
  close(fds[0]);

  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  EXPECT_EQ(WriteAll(fds[1], "lost"), kDiskWriteError);
  errno = EDOM;
  WriteAllNoFail(fds[1], "lost");
  EXPECT_EQ(errno, EDOM) << "the no-fail write keeps errno";
  close(fds[1]);
  EXPECT_EQ(WriteAll(fds[1], "x"), kDiskWriteError) << "a closed descriptor";
  EXPECT_EQ(WriteAll(fds[1], ""), kOk) << "nothing to write is no failure";
}

TEST(TerminalScreenTest, HooksWantRedrawOnResizeAndResumeAndPutTheOldHandlersBack) {
  struct sigaction before, before_cont;
  sigaction(SIGWINCH, nullptr, &before);
  sigaction(SIGCONT, nullptr, &before_cont);
  EXPECT_FALSE(InstallScreenHooks(1, std::string(kMaxScreenEnterBytes + 1, 'x')));
  struct sigaction now;
  sigaction(SIGWINCH, nullptr, &now);
  EXPECT_EQ(now.sa_handler, before.sa_handler) << "an enter string too long installs nothing";

  // A process started with Ctrl+Z ignored keeps it ignored.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_tstp;
  sigaction(SIGTSTP, &ignore, &old_tstp);

  ASSERT_TRUE(InstallScreenHooks(1, "enter"));
  EXPECT_TRUE(InstallScreenHooks(1, "again")) << "already in place";
  sigaction(SIGTSTP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ClearRedrawWanted();
  EXPECT_FALSE(TakeRedrawWanted());
  raise(SIGWINCH);
  EXPECT_TRUE(TakeRedrawWanted());
  EXPECT_FALSE(TakeRedrawWanted()) << "taking clears the flag";
  raise(SIGCONT);
  EXPECT_TRUE(TakeRedrawWanted());
  raise(SIGWINCH);
  ClearRedrawWanted();
  EXPECT_FALSE(TakeRedrawWanted());

  RemoveScreenHooks();
  RemoveScreenHooks();  // not installed: nothing happens
  sigaction(SIGWINCH, nullptr, &now);
  EXPECT_EQ(now.sa_handler, before.sa_handler);
  sigaction(SIGCONT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, before_cont.sa_handler);
  sigaction(SIGTSTP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGTSTP, &old_tstp, nullptr);
}

}  // namespace
}  // namespace platform
