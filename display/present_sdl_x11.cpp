// The one question the window backend asks the X server itself: whether a window manager runs. Kept
// apart from present_sdl.cpp so that Xlib's macros (None, Status, Bool) stay out of it.
// SOLMARK_HAVE_X11 tells whether Xlib is there; without it the answer is always false.
#include "display/present_sdl.h"

#include <SDL.h>

#if SOLMARK_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace display {

bool OnX11WithoutWindowManager(SDL_Window* window) {
#if SOLMARK_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  Display* display = info.info.x11.display;
  // A window manager that follows the desktop conventions names its check window on the root.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                        &type, &format, &items, &after, &data) == Success &&
                     data != nullptr && items == 1;
  if (data != nullptr) XFree(data);
  return !found;
#else
  (void)window;
  return false;
#endif
}

}  // namespace display
