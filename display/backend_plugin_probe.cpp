// A backend plug-in of another version, for backend_plugin_test.cpp: the program must not use it.
#include "display/backend_plugin.h"

extern "C" {
extern const char solmark_frame_backend_version[];
const char solmark_frame_backend_version[] = "0.9-other";

display::DeviceFrameBackend* solmark_frame_backend_create(platform::Console*, int) { return nullptr; }
}
