// The terminal as a screen for full-screen output: whether a descriptor is a terminal, the
// controlling terminal, a terminal's size in cells and pixels, writing whole byte strings to it, and
// the hooks that keep a full-screen picture alive across a window resize and a stop (Ctrl+Z) and
// resume. Owns the hook state (static storage, so the signal path needs no allocation or lock).
// Relies on terminal_restore.h to give the terminal back before a stop. The implementation is chosen
// by CMake (terminal_screen_posix.cpp).
#ifndef PLATFORM_TERMINAL_SCREEN_H_
#define PLATFORM_TERMINAL_SCREEN_H_

#include <cstddef>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/write_all.h"

namespace platform {

// The descriptor of the process's standard output.
inline constexpr int kStandardOutputFd = 1;

// True when fd is open and refers to a terminal; false otherwise (nothing changes).
bool IsTerminal(int fd);

// The process's controlling terminal (/dev/tty) opened for writing, for a program whose standard
// output goes elsewhere: a descriptor the caller owns and closes with CloseControllingTerminal, closed
// on exec; -1 when the process has no controlling terminal or it cannot be opened.
int OpenControllingTerminal();
void CloseControllingTerminal(int fd);

// A terminal's size in character cells and, where the terminal reports it, in pixels.
struct TerminalSize {
  int columns = 0, rows = 0;
  int pixel_width = 0, pixel_height = 0;  // 0 when not reported (as inside a multiplexer)
  bool operator==(const TerminalSize&) const = default;
};

// The current size of terminal fd. When fd is not a terminal or its size cannot be read, every field
// is 0; a terminal may also report 0 for any field itself.
TerminalSize QueryTerminalSize(int fd);

// Longest enter string InstallScreenHooks accepts.
inline constexpr size_t kMaxScreenEnterBytes = 64;

// Installs the hooks of a full-screen picture on out_fd: a resize of the terminal and a resume after
// a stop set the redraw-wanted flag; a stop (Ctrl+Z, unless the process was started with it ignored)
// first restores the terminal (RestoreTerminal, terminal_restore.h), then stops the process, and on
// resuming puts back the modes standard input had before the stop, writes enter_bytes to out_fd and
// sets the flag. Returns true when the hooks are in place: installed now, or already installed (a
// second call changes nothing, the first fd and bytes stay). Returns false, installing nothing, when
// enter_bytes is longer than kMaxScreenEnterBytes.
bool InstallScreenHooks(int out_fd, std::string_view enter_bytes);

// Puts back the handlers that were in place before InstallScreenHooks; does nothing when the hooks
// are not installed. The redraw-wanted flag is left as it is.
void RemoveScreenHooks();

// Returns whether a redraw was wanted since the last call, and clears the flag.
bool TakeRedrawWanted();

// Clears the redraw-wanted flag (a fresh screen is drawn anyway).
void ClearRedrawWanted();

}  // namespace platform

#endif  // PLATFORM_TERMINAL_SCREEN_H_
