// The choice of frame backend: which optional backends this build has, what the default choice
// looks at, and the factory that makes the backend the MAPDUPE_DISPLAY setting names. Above the
// backends (frame_backend.h, present_png.h, backend_plugin.h), which know nothing of it.
#ifndef DISPLAY_BACKEND_CHOICE_H_
#define DISPLAY_BACKEND_CHOICE_H_

#include <memory>
#include <string_view>

#include "display/frame_backend.h"

namespace platform {
class Console;
}

namespace display {

// What the default choice looks at. Which terminal is there (standard output or the controlling
// terminal), and whether it shows colours, the terminal backend finds when it starts.
struct DisplayEnvironment {
  bool graphical_display = false;  // DISPLAY or WAYLAND_DISPLAY is set and not empty
};
DisplayEnvironment CurrentDisplayEnvironment();

// Which optional backends this build has.
bool HaveWindowBackend();
bool HaveTerminalBackend();

// The backend the setting names:
// - "none" gives NoFrameBackend, "png:DIR" a PngFrameBackend writing into DIR;
// - "window" the window, falling back to the terminal, then none; "terminal" the terminal, then none;
// - "" (unset): the window when env has a graphical display (and the build has it), then the
//   terminal, with the same fallback; so viewing where neither can show a map says why on standard
//   error (a terminal this build lacks among the reasons).
// Anything else writes a one-line notice on standard error and gives NoFrameBackend. The window and
// terminal take their keys from console, which must outlive the backend.
std::unique_ptr<FrameBackend> MakeFrameBackend(std::string_view setting, const DisplayEnvironment& env,
                                               platform::Console& console);
// The same for the environment this process runs in.
std::unique_ptr<FrameBackend> MakeFrameBackend(std::string_view setting, platform::Console& console);

}  // namespace display

#endif  // DISPLAY_BACKEND_CHOICE_H_
