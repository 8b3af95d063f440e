// The terminal screen over POSIX: isatty, /dev/tty, TIOCGWINSZ and the SIGWINCH, SIGCONT
// and SIGTSTP handlers. The handlers only set a flag or write bytes prepared before they were
// installed.
#include "platform/terminal_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/terminal_restore.h"

namespace platform {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

int OpenControllingTerminal() {
  int fd;
  do {
    fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void CloseControllingTerminal(int fd) {
  if (fd >= 0) close(fd);
}

TerminalSize QueryTerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return TerminalSize{};
  return TerminalSize{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

// ---- Screen hooks ---------------------------------------------------------------------------
namespace {

// Set by the handlers, taken by the key wait.
std::atomic<bool> g_redraw{false};

struct Hooks {
  bool installed = false;
  bool stop_handled = false;  // SIGTSTP was not ignored, so ours is in place
  struct sigaction old_winch, old_tstp, old_cont;
};
Hooks g_hooks;

// Written by the SIGTSTP handler after the program is resumed; filled before the handler is installed.
char g_enter_bytes[kMaxScreenEnterBytes];
size_t g_enter_length = 0;
int g_enter_fd = -1;

void OnResize(int) { g_redraw.store(true); }
void OnContinue(int) { g_redraw.store(true); }

// Ctrl+Z: give the terminal back as the shell expects it, stop, and on resuming take it again.
void OnStop(int) {
  const int saved_errno = errno;
  termios modes;
  const bool have_modes = tcgetattr(STDIN_FILENO, &modes) == 0;
  RestoreTerminal();  // the registered reset string (leaves the alternate screen), saved modes
  struct sigaction ours;
  struct sigaction stop_default;
  std::memset(&stop_default, 0, sizeof stop_default);
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  sigaction(SIGTSTP, &stop_default, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  if (have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  WriteAllNoFail(g_enter_fd, std::string_view(g_enter_bytes, g_enter_length));
  g_redraw.store(true);
  errno = saved_errno;
}

}  // namespace

bool InstallScreenHooks(int out_fd, std::string_view enter_bytes) {
  if (g_hooks.installed) return true;
  if (enter_bytes.size() > kMaxScreenEnterBytes) return false;
  std::memcpy(g_enter_bytes, enter_bytes.data(), enter_bytes.size());
  g_enter_length = enter_bytes.size();
  g_enter_fd = out_fd;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, &g_hooks.old_winch);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, &g_hooks.old_cont);
  sigaction(SIGTSTP, nullptr, &g_hooks.old_tstp);
  g_hooks.stop_handled = g_hooks.old_tstp.sa_handler != SIG_IGN;
  if (g_hooks.stop_handled) {
    action.sa_handler = OnStop;
    sigaction(SIGTSTP, &action, nullptr);
  }
  g_hooks.installed = true;
  return true;
}

void RemoveScreenHooks() {
  if (!g_hooks.installed) return;
  sigaction(SIGWINCH, &g_hooks.old_winch, nullptr);
  sigaction(SIGCONT, &g_hooks.old_cont, nullptr);
  if (g_hooks.stop_handled) sigaction(SIGTSTP, &g_hooks.old_tstp, nullptr);
  g_hooks.installed = false;
}

bool TakeRedrawWanted() { return g_redraw.exchange(false); }

void ClearRedrawWanted() { g_redraw.store(false); }

}  // namespace platform
