// Xvfb start-up through -displayfd (Xvfb picks a free display and writes its number to a pipe) and an
// Xlib client for the window tests.
#include "tests/screen/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

// Starts a virtual X server as a child process and drives a program's windows on it over a
// separate client connection. The server side learns its display name by reading a pipe until a
// newline arrives; that name is what the client opens. Most client calls are either one request or
// a loop that repeats a request and sleeps until it holds or time runs out, since the program
// under test acts in its own time. Failed X requests do not stop the process: they show up as zero
// returns, empty titles or empty pictures. Check ok() first, because the other client methods use
// the connection without testing it.
extern char** environ;

namespace screen_test {
namespace {

using Clock = std::chrono::steady_clock;

// Tries each PATH directory in turn for an executable file of that name, skipping empty entries;
// an unset PATH falls back to two usual directories.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    rest.erase(0, colon + 1);
  }
  return false;
}

// The name of a window (UTF-8 _NET_WM_NAME or WM_NAME).
std::string WindowTitle(Display* display, Window window) {
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units, so 1024 reads up to 4096 bytes of title.
  if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &items, &after,
                         &data) == Success &&
      data != nullptr) {
    // The property may hold another type or format than the one asked for, so both are checked
    // before the bytes are taken as text.
    if (type == utf8 && format == 8) title.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
    // An empty or unusable _NET_WM_NAME falls through to the older WM_NAME.
    if (!title.empty()) return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

// A mapped window among the root's children (or one level below) with the title.
Window FindMapped(Display* display, const std::string& title) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  // Children come in stacking order, bottom first, so of several viewable windows with the same
  // title the lowest is returned.
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (WindowTitle(display, children[i]) != title) continue;
    // A window can vanish after the tree was read; the call then returns 0 and the window is
    // passed over. IsViewable also demands that its ancestors are mapped.
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Xlib's default handler prints the error and exits the process. Returning instead lets the failed
// call report through its own result.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool XvfbServer::Available() { return OnPath("Xvfb"); }

// Blocks until Xvfb reports its display or about 20 seconds pass. If Xvfb started but named no
// display, pid_ stays set, so the destructor still ends it.
XvfbServer::XvfbServer(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = std::strerror(errno);
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The child inherits the write end under the same number, so that number can be passed as text.
  // This relies on pipe() not setting close-on-exec.
  const std::string fd_text = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-screen", "0",
                                   screen, "-nolisten",  "tcp",   "-noreset"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy closed, an Xvfb that dies early gives end of file at once instead of
  // using up the full wait.
  close(fds[1]);
  if (spawned != 0) {
    // pid_ is not specified after a failed spawn; -1 keeps the destructor from signalling some
    // other process.
    pid_ = -1;
    close(fds[0]);
    // posix_spawnp returns the error number itself and does not promise to set errno.
    error_ = std::string("cannot start Xvfb: ") + std::strerror(spawned);
    return;
  }
  // Xvfb writes the display number and a newline once it accepts connections.
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  // The number may arrive in pieces, so reading goes on until the newline shows it is complete.
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    // Short polls let the loop look at the deadline even when nothing arrives.
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty()) {
    error_ = "Xvfb named no display";
    return;
  }
  display_ = ":" + number;
}

// Asks politely first, then kills after 5 seconds. Both ways reap the child, so no zombie is left.
XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // With WNOHANG, 0 means still running; the pid or an error ends the loop.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

XClient::XClient(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  // The handler is global to the process, not tied to this connection.
  if (display_ != nullptr) XSetErrorHandler(IgnoreErrors);  // windows of the program may go any time
}

XClient::~XClient() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

// Searches at least once, even with a zero timeout. The same holds for the other waits in this
// class.
unsigned long XClient::WaitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    const Window window = FindMapped(display_, title);
    if (window != 0) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return 0;
}

// Succeeds at once if the window has not appeared yet, so wait for it to show before waiting for
// it to go.
bool XClient::WaitForNoWindow(const std::string& title, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    if (FindMapped(display_, title) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return false;
}

std::string XClient::Title(unsigned long window) { return WindowTitle(display_, window); }

bool XClient::WaitForTitle(unsigned long window, const std::string& title,
                           std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    if (WindowTitle(display_, window) == title) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return false;
}

bool XClient::Size(unsigned long window, int* width, int* height) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool XClient::WaitForSize(unsigned long window, int width, int height, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    int w = 0, h = 0;
    // A failed Size leaves w and h unset by the call, so its result is tested first.
    if (Size(window, &w, &h) && w == width && h == height) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return false;
}

// Returns a 0 x 0 picture when the window has gone or cannot be read; callers must test the size
// before at().
Picture XClient::Capture(unsigned long window) {
  Picture picture;
  int width = 0, height = 0;
  if (!Size(window, &width, &height)) return picture;
  // X refuses this request unless the window is viewable and lies fully on the screen. Resize
  // helps by moving the window to 0, 0.
  XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(static_cast<size_t>(width) * height * 3);
  // A 24-bit TrueColor visual: the masks say where each channel is.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    // Without this, the shift loop below would never end for an empty mask.
    if (mask == 0) return uint8_t{0};
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long max = mask >> shift;
    // Scales a channel of any width to 0..255. Mask 0xFF00 on pixel 0x336699 gives shift 8 and
    // value 102, which stays 102; a 5-bit channel at 31 becomes 255.
    return static_cast<uint8_t>(value * 255 / max);
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Three bytes a pixel, row after row: in a picture 100 wide, x 5, y 2 starts at (2 * 100 +
      // 5) * 3 = 615.
      uint8_t* out = &picture.rgb[(static_cast<size_t>(y) * width + x) * 3];
      out[0] = channel(pixel, image->red_mask);
      out[1] = channel(pixel, image->green_mask);
      out[2] = channel(pixel, image->blue_mask);
    }
  }
  // Frees the image and its pixel data; picture holds its own copy.
  XDestroyImage(image);
  return picture;
}

bool XClient::WaitUntilShows(unsigned long window, int x, int y, std::array<uint8_t, 3> colour,
                             std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    const Picture picture = Capture(window);
    // Also rejects a failed capture, whose size is 0 x 0. x and y must not be negative.
    if (x < picture.width && y < picture.height) {
      const std::array<uint8_t, 3> seen = picture.at(x, y);
      bool near = true;
      // The bytes are promoted to int, so the difference may go below zero before abs. Against
      // 200, 208 still matches and 209 does not.
      for (int i = 0; i < 3; ++i) near = near && std::abs(seen[i] - colour[i]) <= 8;
      if (near) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return false;
}

void XClient::PressKey(unsigned long window, unsigned long keysym, unsigned long modifier) {
  // XTEST events go to whichever window has the focus, so focus is set first, and XSync waits
  // until the server has handled it.
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  XSync(display_, False);
  // A keysym maps to a physical key without its shift state, so a capital letter needs a Shift
  // keysym as modifier.
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  const KeyCode mod = modifier != 0 ? XKeysymToKeycode(display_, modifier) : 0;
  if (mod != 0) XTestFakeKeyEvent(display_, mod, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  // Released after the key, so the modifier is down for the whole stroke and does not stay held
  // for the next one.
  if (mod != 0) XTestFakeKeyEvent(display_, mod, False, CurrentTime);
  XSync(display_, False);
}

void XClient::Watch(unsigned long window) {
  XSelectInput(display_, window, StructureNotifyMask);
  // Makes sure the server has taken the selection before the caller triggers an unmap; an earlier
  // one would send no event.
  XSync(display_, False);
}

bool XClient::WaitForUnmap(unsigned long window, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    // Discards other events while looking. It stops at the first matching unmap and leaves later
    // ones queued, so each call answers for one unmap.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == UnmapNotify && event.xunmap.window == window) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return false;
}

void XClient::RequestClose(unsigned long window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  // Format 32 means the payload is read as longs, which is why data.l is filled.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. This is only a
  // request: the program decides when to close.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

void XClient::Resize(unsigned long window, int width, int height) {
  XMoveResizeWindow(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // The server has handled the request on return, but the program redraws later; use WaitForSize
  // or WaitUntilShows to see the result.
  XSync(display_, False);
}

}  // namespace screen_test
