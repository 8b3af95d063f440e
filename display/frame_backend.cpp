// Frame capture from the adapter and the choice of backend.
#include "display/frame_backend.h"

#include <cstdio>
#include <string>

#include "display/adapter.h"
#include "display/present_png.h"

namespace display {

Frame CaptureFrame(const Adapter& adapter) {
  Frame frame;
  const Geometry geometry = adapter.geometry();
  frame.width = geometry.width;
  frame.stride = geometry.stride();
  // Never let a frame reach past the 64 KiB planes.
  const uint32_t rows_in_plane = frame.stride == 0 ? 0 : Adapter::kPlaneSize / frame.stride;
  frame.height = static_cast<uint16_t>(geometry.height < rows_in_plane ? geometry.height : rows_in_plane);
  for (int n = 0; n < 4; ++n) frame.planes[n] = adapter.plane(n);
  frame.palette = adapter.palette().registers;
  frame.overscan = adapter.palette().overscan;
  return frame;
}

std::unique_ptr<FrameBackend> MakeFrameBackend(std::string_view setting) {
  constexpr std::string_view kPngPrefix = "png:";
  if (setting.empty() || setting == "none") return std::make_unique<NoFrameBackend>();
  if (setting.substr(0, kPngPrefix.size()) == kPngPrefix && setting.size() > kPngPrefix.size()) {
    return std::make_unique<PngFrameBackend>(std::string(setting.substr(kPngPrefix.size())));
  }
  // The setting is shown with its control and non-ASCII bytes as '?', so it cannot drive the terminal.
  std::string shown(setting);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  std::fprintf(stderr, "MAPDUPE_DISPLAY=%s is not known (none, png:DIR); frames are not shown.\n",
               shown.c_str());
  return std::make_unique<NoFrameBackend>();
}

}  // namespace display
