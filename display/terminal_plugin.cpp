// libsolmark-terminal.so: the terminal backend (present_terminal.h) as a plug-in (backend_plugin.h).
#include "display/backend_plugin.h"
#include "display/present_terminal.h"

extern "C" {
extern const char solmark_frame_backend_version[];
const char solmark_frame_backend_version[] = SOLMARK_VERSION;

display::DeviceFrameBackend* solmark_frame_backend_create(platform::Console* console, int out_fd) {
  return new display::TerminalFrameBackend(*console, out_fd);
}
}
