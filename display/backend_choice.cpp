// The choice of backend. SOLMARK_HAVE_SDL2 and SOLMARK_HAVE_CHAFA tell which optional backends were
// built; those are plug-ins (backend_plugin.h), loaded only when a device is first started.
#include "display/backend_choice.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/backend_plugin.h"
#include "display/present_png.h"
#include "platform/shown_text.h"
#include "platform/terminal_screen.h"

namespace display {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset, so DISPLAY= does not announce a graphical
  // display.
  return value != nullptr && value[0] != '\0';
}

std::unique_ptr<DeviceFrameBackend> MakeWindow([[maybe_unused]] platform::Console& console) {
#if SOLMARK_HAVE_SDL2
  return std::make_unique<PluginFrameBackend>("window", kWindowPluginFile, console,
                                              platform::kStandardOutputFd);
#else
  return std::make_unique<UnbuiltFrameBackend>("window");
#endif
}

std::unique_ptr<DeviceFrameBackend> MakeTerminal([[maybe_unused]] platform::Console& console) {
#if SOLMARK_HAVE_CHAFA
  return std::make_unique<PluginFrameBackend>("terminal", kTerminalPluginFile, console,
                                              platform::kStandardOutputFd);
#else
  return std::make_unique<UnbuiltFrameBackend>("terminal");
#endif
}

}  // namespace

DisplayEnvironment CurrentDisplayEnvironment() {
  DisplayEnvironment env;
  env.graphical_display = Set("DISPLAY") || Set("WAYLAND_DISPLAY");
  return env;
}

// The macro is used as an expression here, so the build must define it as a number even when the
// backend is left out.
bool HaveWindowBackend() { return SOLMARK_HAVE_SDL2 != 0; }
bool HaveTerminalBackend() { return SOLMARK_HAVE_CHAFA != 0; }

std::unique_ptr<FrameBackend> MakeFrameBackend(std::string_view setting, const DisplayEnvironment& env,
                                               platform::Console& console) {
  constexpr std::string_view kPngPrefix = "png:";
  std::vector<std::unique_ptr<DeviceFrameBackend>> candidates;
  if (setting == "none") return std::make_unique<NoFrameBackend>();
  // A bare "png:" names no directory, so the length test lets it fall through to the notice below.
  // substr is fine on a shorter setting, as it clamps the length.
  if (setting.substr(0, kPngPrefix.size()) == kPngPrefix && setting.size() > kPngPrefix.size()) {
    return std::make_unique<PngFrameBackend>(std::string(setting.substr(kPngPrefix.size())));
  }
  if (setting == "window") {
    candidates.push_back(MakeWindow(console));
    candidates.push_back(MakeTerminal(console));
  } else if (setting == "terminal") {
    candidates.push_back(MakeTerminal(console));
  } else if (setting.empty()) {
    // Here, by contrast, the window is left out when it has no display or was not built, while the
    // terminal is added regardless.
    if (env.graphical_display && HaveWindowBackend()) candidates.push_back(MakeWindow(console));
    candidates.push_back(MakeTerminal(console));
  } else {
    // The setting goes out in its shown form, so it cannot drive the terminal.
    std::fprintf(stderr,
                 "MAPDUPE_DISPLAY=%s is not known (none, png:DIR, window, terminal); frames are not shown.\n",
                 platform::ShownText(setting).c_str());
    return std::make_unique<NoFrameBackend>();
  }
  // Each branch that gets here has added at least one candidate, so the list is not empty.
  return std::make_unique<FallbackFrameBackend>(std::move(candidates));
}

std::unique_ptr<FrameBackend> MakeFrameBackend(std::string_view setting, platform::Console& console) {
  // Reads the environment afresh on each call; the other overload takes env as an argument, so its
  // choice can be made for a given environment.
  return MakeFrameBackend(setting, CurrentDisplayEnvironment(), console);
}

}  // namespace display
