// Frame output of the display unit: one interface for every place a finished frame can go (nothing,
// PNG files, a window, a terminal), the shape a frame is shown with, where a terminal puts a frame's
// picture and text (the factory that picks a backend is backend_choice.h). A Frame
// only borrows the adapter's planes, its text lines and caption for the duration of a Present call. Backends
// own their own output state (file numbering, windows, the alternate screen); a backend with its own keyboard
// offers its keys. The window and terminal backends start only when a graphics mode is first entered and fall
// back along window, terminal, none when they cannot.
#ifndef DISPLAY_FRAME_BACKEND_H_
#define DISPLAY_FRAME_BACKEND_H_

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Console;
}

namespace display {

class Adapter;

// One line of text drawn into a frame (its pixels are in the planes as well): where its first cell's
// top-left pixel is, how many pixel rows of the frame its cells cover, its CP437 characters, and the
// colour indices its cells covered before it was drawn: width() pixels of each of its rows, row by
// row, so that a backend printing the text apart can show the picture whole.
struct FrameText {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t rows = 0;
  std::string text;
  std::vector<uint8_t> under;
  // The pixel columns its cells cover in a frame of frame_width columns.
  uint16_t width(uint16_t frame_width) const;
  bool operator==(const FrameText&) const = default;
};

// One displayed frame: the mode's size, the four planes (each at least stride * height bytes, rows
// without gaps, bit 7 the leftmost pixel) and the attribute palette; the text lines drawn into it in
// the order drawn, and the caption of what it shows (CP437, empty when it has none). Backends that show
// pixels show the planes as they are; a terminal prints the text lines in its own font instead.
struct Frame {
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t stride = 0;  // bytes per pixel row in one plane, at least (width + 7) / 8
  std::array<const uint8_t*, 4> planes{};
  std::array<uint8_t, 16> palette{};  // 6-bit colour values of colour indices 0-15
  uint8_t overscan = 0;
  std::span<const FrameText> texts;
  std::string_view caption;
};

// The frame the adapter shows now (its geometry is 0x0 in text mode).
Frame CaptureFrame(const Adapter& adapter);

// ---- How a frame is shown ---------------------------------------------------------------------

// Width to height of a frame as a 4:3 monitor showed it: 640x350 fills the screen with tall pixels
// (each 48/35 as tall as wide), so it is 4:3; every other size has square pixels.
struct ShownAspect {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const ShownAspect&) const = default;
};
ShownAspect ShownAspectOf(uint16_t width, uint16_t height);

// A rectangle in the units of an output area (pixels, terminal cells), x and y from 0.
struct FitRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const FitRect&) const = default;
};

// The largest rectangle of the given aspect that fits an area of area_width x area_height units,
// centred (odd spare units go right and below), where one unit is unit_width wide and unit_height
// tall (1:1 for pixels; a terminal cell's pixel size, or 1:2 when unknown). Each side is rounded to
// the nearest unit and is at least 1 when the area is at least 1x1. An empty area or aspect, or a
// unit without size, gives an empty rectangle.
FitRect FitAspect(ShownAspect aspect, int area_width, int area_height, int unit_width = 1,
                  int unit_height = 1);

// The size a window opens with for a mode of width x height: the mode's width and the height that
// gives it its shown aspect (640x480 for 640x350, the mode's own size otherwise).
struct WindowSize {
  int width = 0, height = 0;
  bool operator==(const WindowSize&) const = default;
};
WindowSize WindowSizeFor(uint16_t width, uint16_t height);

// A text line of a frame placed on a terminal row of its own: row and column from 0, the characters
// that fit (CP437).
struct TextRow {
  int row = 0, column = 0;
  std::string text;
  bool operator==(const TextRow&) const = default;
};

// Where a frame of width x height with the text lines texts goes on a terminal of columns x rows
// cells, each cell unit_width x unit_height (as for FitAspect). Text lines whose middle lies in the
// upper half of the frame go on rows above the picture, in the order of their pixel rows, the others
// on rows below it; a line longer than the terminal is wide is wrapped at its last blank that fits (cut
// where it has none), and each row is centred on the column of the line's middle in the frame, moved
// left as far as it must to fit. The picture is the whole frame, as large as the rows left allow with
// its shown aspect (ShownAspectOf); with keep_last_row_free the terminal's last row stays unused when
// no line is below. Picture and text rows form one block, centred in the terminal. When the text rows
// take every row the picture is empty; text rows that do not fit are left out.
struct TerminalLayout {
  FitRect picture;            // in cells
  std::vector<TextRow> text;  // top to bottom
  bool operator==(const TerminalLayout&) const = default;
};
TerminalLayout LayOutTerminal(uint16_t width, uint16_t height, std::span<const FrameText> texts, int columns,
                              int rows, int unit_width, int unit_height, bool keep_last_row_free);

// ---- Backends ---------------------------------------------------------------------------------

class FrameBackend {
 public:
  virtual ~FrameBackend() = default;

  // A short name of the backend ("none", "png", "window", "terminal").
  virtual std::string_view name() const = 0;

  // The adapter has entered a graphics mode of width x height (on every mode set, also when it was in
  // graphics mode already). A backend with a screen of its own shows that screen now, or with the
  // mode's first frame. Never stops the
  // program: a backend that cannot show frames says so once on standard error and goes without.
  virtual void EnterGraphics(uint16_t /*width*/, uint16_t /*height*/) {}
  // The adapter has returned to text mode: a backend with a screen of its own gives the text console
  // back (hides its window, leaves the alternate screen) before the console clears the screen.
  virtual void ReturnToText() {}

  // Shows frame. On failure the program stops (RuntimeStop) with the DOS error number.
  virtual void Present(const Frame& frame) = 0;

  // A backend with its own keyboard (a window) returns true and answers KeyWaiting and ReadKey with
  // the DOS key codes (a key without a character code gives 0, then a second code); otherwise the
  // console's keyboard is used and these two are not called.
  virtual bool ProvidesKeys() const { return false; }
  virtual bool KeyWaiting() { return false; }
  virtual uint8_t ReadKey() { return 27; }

  // False once frames meant for a device are known to go nowhere (a fallback that found no device
  // that starts, which has said why): nothing shows the person a frame or that a key is awaited.
  virtual bool ShowsFrames() const { return true; }
};

// Keeps nothing: the frame stays in the emulated adapter only.
class NoFrameBackend : public FrameBackend {
 public:
  std::string_view name() const override { return "none"; }
  void Present(const Frame&) override {}
};

// A backend that needs a device that may be missing (a graphical display, a terminal).
class DeviceFrameBackend : public FrameBackend {
 public:
  // What the device is called in notices: "window", "terminal".
  virtual std::string_view device() const = 0;
  // Starts the device when it has not been started yet. On success (or when already started) returns
  // true. On failure returns false with a short one-line reason in *reason and leaves nothing open;
  // a later call tries again.
  virtual bool Start(std::string* reason) = 0;
};

// Tries its candidates in order when the first graphics mode is entered (or the first frame comes)
// and uses the first that starts; when none does, frames are not shown. A fallback writes one notice
// line on standard error, naming each device that failed and why, and what is used instead.
class FallbackFrameBackend : public FrameBackend {
 public:
  explicit FallbackFrameBackend(std::vector<std::unique_ptr<DeviceFrameBackend>> candidates);
  ~FallbackFrameBackend() override;

  // The first candidate's name until the choice is made, then the chosen one's ("none" if none).
  std::string_view name() const override;
  void EnterGraphics(uint16_t width, uint16_t height) override;
  void ReturnToText() override;
  void Present(const Frame& frame) override;
  bool ProvidesKeys() const override;
  bool KeyWaiting() override;
  uint8_t ReadKey() override;
  // True until the choice has found no device.
  bool ShowsFrames() const override { return !chosen_yet_ || chosen_ != nullptr; }

  // The backend in use after the choice, nullptr before it or when none started.
  DeviceFrameBackend* chosen() const { return chosen_; }

 private:
  void Choose();

  std::vector<std::unique_ptr<DeviceFrameBackend>> candidates_;
  bool chosen_yet_ = false;
  DeviceFrameBackend* chosen_ = nullptr;
};

// A placeholder for a device this build has no support for: it never starts.
class UnbuiltFrameBackend : public DeviceFrameBackend {
 public:
  explicit UnbuiltFrameBackend(std::string device) : device_(std::move(device)) {}
  std::string_view name() const override { return device_; }
  std::string_view device() const override { return device_; }
  bool Start(std::string* reason) override;
  void Present(const Frame&) override {}

 private:
  std::string device_;
};

// A library's message made fit for a notice line: its first max_length bytes (a character cut there
// is left out) in their shown form (platform/shown_text.h).
std::string PrintableText(std::string_view text, size_t max_length = 200);

}  // namespace display

#endif  // DISPLAY_FRAME_BACKEND_H_
