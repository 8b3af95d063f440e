// The stand-in for a backend in a plug-in. SOLMARK_VERSION is the package version.
#include "display/backend_plugin.h"

#include <cstring>

#include "platform/plugin.h"
#include "platform/terminal_screen.h"

#ifndef SOLMARK_VERSION
#error "the build defines SOLMARK_VERSION"
#endif

namespace display {
namespace {

// A plug-in binds to the program's own code and links nothing of ours. The terminal's screen services
// (platform/terminal_screen.h) have no user in the program but the terminal plug-in, so this
// reference keeps them in it.
[[gnu::used]] const auto kScreenServicesForPlugins = &platform::QueryTerminalSize;

}  // namespace

// Puts a frame backend that lives in a shared library behind the ordinary backend interface. Start
// loads the library, compares version strings, has the create function make the backend and starts
// it; the remaining device calls pass through to it. Until backend_ is set, drawing and mode calls
// do nothing and no keys are offered.
std::string_view BackendPluginVersion() { return SOLMARK_VERSION; }

PluginFrameBackend::PluginFrameBackend(std::string device, std::string file_name, platform::Console& console,
                                       int out_fd)
    : device_(std::move(device)), file_name_(std::move(file_name)), console_(console), out_fd_(out_fd) {}

PluginFrameBackend::~PluginFrameBackend() = default;

bool PluginFrameBackend::Start(std::string* reason) {
  // Nothing is stored until a backend exists, so a Start that failed earlier goes through the
  // whole load again.
  if (backend_ == nullptr) {
    platform::Plugin* plugin = platform::Plugin::Load(file_name_, reason);
    if (plugin == nullptr) return false;
    // The plug-in exports a char array, so the symbol's address is already the string. It is
    // checked before create is even looked up.
    const auto* version =
        static_cast<const char*>(plugin->Symbol(SOLMARK_FRAME_BACKEND_VERSION_SYMBOL, reason));
    if (version == nullptr) return false;
    // A plug-in of another version may lay out the classes it shares with the program differently.
    if (BackendPluginVersion() != version) {
      *reason = file_name_ + " is of version " + std::string(version, strnlen(version, 40)) + ", not " +
                std::string(BackendPluginVersion());
      return false;
    }
    const auto create = reinterpret_cast<SolmarkFrameBackendCreate>(
        plugin->Symbol(SOLMARK_FRAME_BACKEND_CREATE_SYMBOL, reason));
    if (create == nullptr) return false;
    backend_.reset(create(&console_, out_fd_));
    if (backend_ == nullptr) {
      *reason = file_name_ + " made no " + device_ + " backend";
      return false;
    }
  }
  return backend_->Start(reason);
}

void PluginFrameBackend::EnterGraphics(uint16_t width, uint16_t height) {
  if (backend_ != nullptr) backend_->EnterGraphics(width, height);
}

void PluginFrameBackend::ReturnToText() {
  if (backend_ != nullptr) backend_->ReturnToText();
}

void PluginFrameBackend::Present(const Frame& frame) {
  if (backend_ != nullptr) backend_->Present(frame);
}

bool PluginFrameBackend::ProvidesKeys() const { return backend_ != nullptr && backend_->ProvidesKeys(); }

bool PluginFrameBackend::KeyWaiting() { return backend_ != nullptr && backend_->KeyWaiting(); }

// 27 is Escape, the same answer DisplayUnit::WaitForKey gives when it has no console.
uint8_t PluginFrameBackend::ReadKey() { return backend_ != nullptr ? backend_->ReadKey() : 27; }

}  // namespace display
