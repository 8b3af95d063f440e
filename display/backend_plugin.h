// The window and terminal backends as plug-ins (platform/plugin.h): each lives in a shared library of
// its own that links its graphics library (libsolmark-window.so with SDL2, libsolmark-terminal.so
// with libchafa), so the programs themselves never load those libraries. A PluginFrameBackend stands
// in for the backend and loads its plug-in on the first Start; from then on every call goes to the
// backend the plug-in made. A plug-in that is missing, cannot be loaded (a library it needs is not
// installed) or is of another version is a device that does not start, with the reason, so the
// fallback of frame_backend.h and its one notice line apply as for any other device.
#ifndef DISPLAY_BACKEND_PLUGIN_H_
#define DISPLAY_BACKEND_PLUGIN_H_

#include <memory>
#include <string>
#include <string_view>

#include "display/frame_backend.h"

// What every backend plug-in exports (C linkage, so the names are plain):
//   solmark_frame_backend_version: the version of the package it was built with, a C string;
//   solmark_frame_backend_create(console, out_fd): a new backend (owned by the caller) that takes the
//   program's console (never null; it outlives the backend) and draws on out_fd where it draws on a
//   file descriptor; nullptr when it cannot make one.
namespace platform {
class Console;
}
extern "C" {
using SolmarkFrameBackendCreate = display::DeviceFrameBackend* (*)(platform::Console* console, int out_fd);
}
#define SOLMARK_FRAME_BACKEND_VERSION_SYMBOL "solmark_frame_backend_version"
#define SOLMARK_FRAME_BACKEND_CREATE_SYMBOL "solmark_frame_backend_create"

namespace display {

// The plug-ins' file names (the build names the libraries so).
inline constexpr char kWindowPluginFile[] = "libsolmark-window.so";
inline constexpr char kTerminalPluginFile[] = "libsolmark-terminal.so";

// The package version the host and its plug-ins must share.
std::string_view BackendPluginVersion();

class PluginFrameBackend : public DeviceFrameBackend {
 public:
  // The backend called device ("window", "terminal") in the plug-in file_name, with console (which
  // must outlive it) and drawing on out_fd.
  PluginFrameBackend(std::string device, std::string file_name, platform::Console& console, int out_fd);
  ~PluginFrameBackend() override;

  std::string_view name() const override { return device_; }
  std::string_view device() const override { return device_; }

  // Loads the plug-in and makes its backend (once), then starts that backend. On failure returns
  // false with the reason; a backend once made is kept, and a later call starts it again.
  bool Start(std::string* reason) override;
  void EnterGraphics(uint16_t width, uint16_t height) override;
  void ReturnToText() override;
  void Present(const Frame& frame) override;
  bool ProvidesKeys() const override;
  bool KeyWaiting() override;
  uint8_t ReadKey() override;

  // The backend the plug-in made, nullptr before.
  DeviceFrameBackend* loaded() const { return backend_.get(); }

 private:
  std::string device_;
  std::string file_name_;
  platform::Console& console_;
  int out_fd_;
  std::unique_ptr<DeviceFrameBackend> backend_;
};

}  // namespace display

#endif  // DISPLAY_BACKEND_PLUGIN_H_
