// Terminal restore: the saved termios and the registered reset string live in static storage so
// that the signal handlers can use them without allocating or locking.
#include "platform/terminal_restore.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/terminal_screen.h"

namespace platform {
namespace {

struct termios g_saved;
std::atomic<int> g_saved_fd{-1};  // set after g_saved is filled

// The reset string is double-buffered: a new one is written into the slot not in use and then
// published, so a signal arriving meanwhile still sees a complete string.
struct ResetSlot {
  char bytes[kMaxTerminalResetBytes];
  size_t length = 0;
  int fd = -1;
};
ResetSlot g_slots[2];
std::atomic<int> g_active_slot{-1};

std::atomic<bool> g_installed{false};

constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<void (*)()> g_cleanups[kMaxExitCleanups] = {};

// Async-signal-safe.
void RunCleanups() {
  const int saved_errno = errno;
  for (auto& cleanup : g_cleanups) {
    if (void (*fn)() = cleanup.load()) fn();
  }
  errno = saved_errno;
}

// Async-signal-safe.
void RestoreNow() {
  const int saved_errno = errno;
  const int slot = g_active_slot.load();
  if (slot >= 0 && g_slots[slot].length > 0) {
    WriteAllNoFail(g_slots[slot].fd, std::string_view(g_slots[slot].bytes, g_slots[slot].length));
  }
  const int fd = g_saved_fd.load();
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_saved);
  errno = saved_errno;
}

void OnSignal(int sig) {
  RunCleanups();
  RestoreNow();
  // The handler was installed with SA_RESETHAND and SA_NODEFER: the default action is back and the
  // signal is not blocked, so this ends the process as the signal would have.
  raise(sig);
}

void OnExit() {
  RunCleanups();
  RestoreNow();
}

}  // namespace

void InstallTerminalRestore() {
  if (g_installed.exchange(true)) return;
  signal(SIGPIPE, SIG_IGN);
  std::atexit(OnExit);
  for (const int sig : kRestoreSignals) {
    struct sigaction old_action;
    if (sigaction(sig, nullptr, &old_action) == 0 && old_action.sa_handler == SIG_IGN) {
      continue;  // started with the signal ignored (nohup): keep it so
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &action, nullptr);
  }
}

bool RememberTerminal(int fd) {
  if (!isatty(fd)) return false;
  InstallTerminalRestore();
  struct termios settings;
  if (tcgetattr(fd, &settings) != 0) return false;
  g_saved_fd.store(-1);  // a signal meanwhile restores nothing rather than half-copied settings
  g_saved = settings;
  g_saved_fd.store(fd);
  return true;
}

void ForgetTerminal(int fd) {
  int expected = fd;
  g_saved_fd.compare_exchange_strong(expected, -1);
}

bool SetTerminalResetString(int out_fd, std::string_view bytes) {
  if (bytes.size() > kMaxTerminalResetBytes) return false;
  InstallTerminalRestore();
  if (bytes.empty()) {
    g_active_slot.store(-1);
    return true;
  }
  const int slot = g_active_slot.load() == 0 ? 1 : 0;
  std::memcpy(g_slots[slot].bytes, bytes.data(), bytes.size());
  g_slots[slot].length = bytes.size();
  g_slots[slot].fd = out_fd;
  g_active_slot.store(slot);
  return true;
}

bool AddExitCleanup(void (*cleanup)()) {
  InstallTerminalRestore();
  for (auto& slot : g_cleanups) {
    if (slot.load() == cleanup) return true;
  }
  for (auto& slot : g_cleanups) {
    void (*expected)() = nullptr;
    if (slot.compare_exchange_strong(expected, cleanup) || expected == cleanup) return true;
  }
  return false;
}

void RestoreTerminal() { RestoreNow(); }

}  // namespace platform
