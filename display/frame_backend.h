// Frame output of the display unit: one interface for every place a finished frame can go (nothing,
// PNG files, later a window or a terminal), and the factory that picks one from the MAPDUPE_DISPLAY
// setting. A Frame only borrows the adapter's planes for the duration of a Present call. Backends own
// their own output state (file numbering, windows); a backend with its own keyboard offers its keys.
#ifndef DISPLAY_FRAME_BACKEND_H_
#define DISPLAY_FRAME_BACKEND_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace display {

class Adapter;

// One displayed frame: the mode's size, the four planes (each at least stride * height bytes, rows
// without gaps, bit 7 the leftmost pixel) and the attribute palette.
struct Frame {
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t stride = 0;  // bytes per pixel row in one plane, at least (width + 7) / 8
  std::array<const uint8_t*, 4> planes{};
  std::array<uint8_t, 16> palette{};  // 6-bit colour values of colour indices 0-15
  uint8_t overscan = 0;
};

// The frame the adapter shows now (its geometry is 0x0 in text mode).
Frame CaptureFrame(const Adapter& adapter);

class FrameBackend {
 public:
  virtual ~FrameBackend() = default;

  // A short name of the backend ("none", "png").
  virtual std::string_view name() const = 0;

  // Shows frame. On failure the program stops (RuntimeStop) with the DOS error number.
  virtual void Present(const Frame& frame) = 0;

  // A backend with its own keyboard (a window) returns true and answers KeyWaiting and ReadKey with
  // the DOS key codes (a key without a character code gives 0, then a second code); otherwise the
  // console's keyboard is used and these two are not called.
  virtual bool ProvidesKeys() const { return false; }
  virtual bool KeyWaiting() { return false; }
  virtual uint8_t ReadKey() { return 27; }
};

// Keeps nothing: the frame stays in the emulated adapter only.
class NoFrameBackend : public FrameBackend {
 public:
  std::string_view name() const override { return "none"; }
  void Present(const Frame&) override {}
};

// The backend the setting names: "" (unset) and "none" give NoFrameBackend, "png:DIR" a PngFrameBackend
// writing into DIR. Anything else writes a one-line notice on standard error and gives NoFrameBackend.
std::unique_ptr<FrameBackend> MakeFrameBackend(std::string_view setting);

}  // namespace display

#endif  // DISPLAY_FRAME_BACKEND_H_
