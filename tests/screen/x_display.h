// A private X server for window tests and a small X client that looks at and types into a program's
// window. XvfbServer owns the Xvfb process (started on a free display number, ended when destroyed);
// XClient owns one connection to it. Relies on Xlib and the XTEST extension.
#ifndef TESTS_SCREEN_X_DISPLAY_H_
#define TESTS_SCREEN_X_DISPLAY_H_

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display

namespace screen_test {

// An Xvfb server with one 24-bit screen, listening on no TCP port.
class XvfbServer {
 public:
  // Starts Xvfb (found on PATH) and waits until it names its display. On failure display() is empty
  // and error() says why.
  XvfbServer(int width, int height);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  const std::string& error() const { return error_; }

  // True when an Xvfb program is on PATH.
  static bool Available();

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

// An RGB picture, rows top to bottom.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::array<uint8_t, 3> at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

class XClient {
 public:
  // Connects to display; ok() tells whether it worked.
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  bool ok() const { return display_ != nullptr; }

  // The top-level window titled title that is mapped (viewable), waiting up to timeout; 0 if none.
  unsigned long WaitForWindow(const std::string& title, std::chrono::milliseconds timeout);
  // Waits until no mapped top-level window is titled title; false on timeout.
  bool WaitForNoWindow(const std::string& title, std::chrono::milliseconds timeout);
  // The title of window (UTF-8), "" when it has none or has gone.
  std::string Title(unsigned long window);
  // Waits until window is titled title; false on timeout.
  bool WaitForTitle(unsigned long window, const std::string& title, std::chrono::milliseconds timeout);
  // Size of window; false when it has gone.
  bool Size(unsigned long window, int* width, int* height);
  // Waits until window has the size; false on timeout.
  bool WaitForSize(unsigned long window, int width, int height, std::chrono::milliseconds timeout);
  // The window's pixels as the screen shows them.
  Picture Capture(unsigned long window);
  // Waits until the window's pixel at x, y is within 8 of colour in each channel; false on timeout.
  bool WaitUntilShows(unsigned long window, int x, int y, std::array<uint8_t, 3> colour,
                      std::chrono::milliseconds timeout);
  // Gives window the keyboard focus and presses and releases the key with X keysym keysym, holding
  // the modifier keysym modifier (0 for none) around it.
  void PressKey(unsigned long window, unsigned long keysym, unsigned long modifier = 0);
  // Starts recording the window's unmaps, so that even a brief one is seen by WaitForUnmap.
  void Watch(unsigned long window);
  // Waits until the watched window is unmapped (once per unmap since Watch); false on timeout.
  bool WaitForUnmap(unsigned long window, std::chrono::milliseconds timeout);
  // Asks window to close as a window manager does (WM_DELETE_WINDOW).
  void RequestClose(unsigned long window);
  void Resize(unsigned long window, int width, int height);

 private:
  ::_XDisplay* display_ = nullptr;
};

}  // namespace screen_test

#endif  // TESTS_SCREEN_X_DISPLAY_H_
