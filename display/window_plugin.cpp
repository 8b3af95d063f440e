// libsolmark-window.so: the window backend (present_sdl.h) as a plug-in (backend_plugin.h).
#include "display/backend_plugin.h"
#include "display/present_sdl.h"

extern "C" {
extern const char solmark_frame_backend_version[];
const char solmark_frame_backend_version[] = SOLMARK_VERSION;

display::DeviceFrameBackend* solmark_frame_backend_create(platform::Console* console, int /*out_fd*/) {
  return new display::SdlFrameBackend(*console);
}
}
