// Puts the terminal back the way the program found it, on every way out: normal exit (atexit), the
// fatal stop (RunMain) and every signal that ends the program from outside (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGALRM and the like; the list is in terminal_restore_posix.cpp). Owns the saved
// termios of the input terminal, a reset string that a display backend may register (for example
// leaving an alternate screen) and the handlers that signal_hold.h holds back. The signal path is
// async-signal-safe: it only runs the registered exit cleanups, writes prepared bytes, calls
// tcsetattr and ends the program by the signal's default action.
#ifndef PLATFORM_TERMINAL_RESTORE_H_
#define PLATFORM_TERMINAL_RESTORE_H_

#include <cstddef>
#include <string_view>

namespace platform {

// Longest reset string SetTerminalResetString accepts.
inline constexpr size_t kMaxTerminalResetBytes = 256;

// Installs the atexit hook and the handlers of the ending signals (once; later calls do nothing; a
// signal ignored at the start stays ignored) and ignores SIGPIPE and SIGXFSZ, so that a write to a
// closed pipe or beyond the file-size limit fails (EPIPE, EFBIG) and is reported instead of killing
// us.
void InstallTerminalRestore();

// Saves the current settings of terminal fd as the ones to restore (replacing a terminal saved
// before; a program has one). Returns false when fd is not a terminal (nothing changes). Installs
// the hooks as well.
bool RememberTerminal(int fd);

// Drops the saved settings when they are those of fd (its owner has restored them and may close it).
void ForgetTerminal(int fd);

// Registers bytes written to out_fd before the settings are restored; an empty string clears the
// registration. Returns false (and keeps the earlier registration) when bytes are longer than
// kMaxTerminalResetBytes.
bool SetTerminalResetString(int out_fd, std::string_view bytes);

// Longest list of exit cleanups AddExitCleanup accepts.
inline constexpr int kMaxExitCleanups = 4;

// Registers an async-signal-safe function that runs on the ways out the hooks see, before the
// terminal is restored: normal exit (atexit) and the ending signals (not RestoreTerminal, which runs
// while the program goes on). Installs the hooks as well. A function registered already is not
// added again. Returns false when kMaxExitCleanups are registered.
bool AddExitCleanup(void (*cleanup)());

// Writes the reset string and restores the saved settings. May be called any number of times; the
// reset string stays registered.
void RestoreTerminal();

}  // namespace platform

#endif  // PLATFORM_TERMINAL_RESTORE_H_
