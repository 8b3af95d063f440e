// Terminal restore and the ending signals: the saved termios, the registered reset string and the
// state of the signal holds live in static storage so that the signal handlers can use them without
// allocating or locking.
#include "platform/terminal_restore.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/signal_hold.h"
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

// The signals whose default action ends the program and that come from outside it. The faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) keep their default: the program's own
// state is broken then. SIGPIPE and SIGXFSZ are ignored instead (InstallTerminalRestore).
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Calls fn for every ending signal, the real-time ones included.
template <typename Fn>
void ForEachEndingSignal(Fn fn) {
  for (const int sig : kEndingSignals) fn(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) fn(sig);
}

std::atomic<void (*)()> g_cleanups[kMaxExitCleanups] = {};

std::atomic<int> g_holds{0};        // SignalHold objects alive
std::atomic<int> g_held_signal{0};  // the first ending signal that came during a hold
std::atomic<bool> g_ending{false};  // an ending signal is being carried out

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

// Async-signal-safe. Runs the cleanups, restores the terminal and ends the program by sig's default
// action, so that the exit status still tells the signal. A second ending signal meanwhile returns
// at once: the first one ends the program.
void EndBySignal(int sig) {
  if (g_ending.exchange(true)) return;
  RunCleanups();
  RestoreNow();
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  // The handler runs with SA_NODEFER, so sig is not blocked here: this ends the process.
  raise(sig);
}

void OnSignal(int sig) {
  if (g_holds.load() > 0) {
    int none = 0;
    g_held_signal.compare_exchange_strong(none, sig);
    if (g_holds.load() > 0) return;  // the last hold, once gone, ends the program
    // The last hold went meanwhile, perhaps before the signal was held: whoever takes it ends.
    sig = g_held_signal.exchange(0);
    if (sig == 0) return;
  }
  EndBySignal(sig);
}

void OnExit() {
  RunCleanups();
  RestoreNow();
}

}  // namespace

void InstallTerminalRestore() {
  if (g_installed.exchange(true)) return;
  // A write to a closed pipe or past the file-size limit fails (EPIPE, EFBIG) and is reported.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  std::atexit(OnExit);
  // While one ending signal is carried out, the others wait (and die with the program).
  sigset_t ending;
  sigemptyset(&ending);
  ForEachEndingSignal([&](int sig) { sigaddset(&ending, sig); });
  ForEachEndingSignal([&](int sig) {
    struct sigaction old_action;
    if (sigaction(sig, nullptr, &old_action) != 0 || old_action.sa_handler == SIG_IGN) {
      return;  // started with the signal ignored (nohup): keep it so
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    action.sa_mask = ending;
    sigdelset(&action.sa_mask, sig);
    // SA_RESTART: a held signal must not cut short the act's write or rename.
    action.sa_flags = SA_NODEFER | SA_RESTART;
    sigaction(sig, &action, nullptr);
  });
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

SignalHold::SignalHold() { g_holds.fetch_add(1); }

SignalHold::~SignalHold() {
  if (g_holds.fetch_sub(1) != 1) return;
  if (const int sig = g_held_signal.exchange(0)) EndBySignal(sig);
}

}  // namespace platform
