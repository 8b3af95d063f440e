// The terminal frame backend: entering graphics mode switches the terminal to its alternate screen,
// and each frame is drawn there as LayOutTerminal places it: the frame's text lines printed on rows
// of their own in the terminal's font, and the whole picture, with the pixels under the text as they
// were before it was drawn (FramePictureToRgb), drawn with libchafa, centred and as large as the
// terminal allows with the shape of a 4:3 monitor (ShownAspectOf), in the best form the
// terminal offers (kitty, iTerm2 or sixel images where detected and not inside a multiplexer, else
// truecolour or 256-colour block symbols, or with 16 colours half blocks in the ANSI colours of the
// picture's own, SixteenColourCells). Returning to text mode leaves the alternate screen. Owns the
// alternate-screen state, the last frame (redrawn after a resize or a resumed stop) and, while in graphics
// mode, the screen hooks of platform/terminal_screen.h (resize, stop and resume). Keys come from the console
// it is given (platform/console.h), which it borrows; the reset string of platform/terminal_restore.h puts
// the terminal back on every way out.
#ifndef DISPLAY_PRESENT_TERMINAL_H_
#define DISPLAY_PRESENT_TERMINAL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/frame_backend.h"
#include "display/frame_rgb.h"

struct ChafaTermInfo;

namespace platform {
class Console;
struct TerminalSize;
}  // namespace platform

namespace display {

enum class TerminalPixels { kSymbols, kSixels, kKitty, kIterm2 };
enum class TerminalColours { kTrueColour, k256, k16 };

// What the terminal was found to understand.
struct TerminalFeatures {
  bool inside_multiplexer = false;  // tmux or screen: image protocols do not pass through
  bool kitty = false, iterm2 = false, sixels = false;
  bool direct_colour = false, colours_256 = false;
};

struct TerminalOutput {
  TerminalPixels pixels = TerminalPixels::kSymbols;
  TerminalColours colours = TerminalColours::k16;
  bool operator==(const TerminalOutput&) const = default;
};

// The best output for the features: kitty, then iTerm2, then sixels, symbols inside a multiplexer or
// when none is there; colours direct, then 256, then 16.
TerminalOutput ChooseTerminalOutput(const TerminalFeatures& features);

// The pixel size of one cell of a terminal of columns x rows cells and pixel_width x pixel_height
// pixels; 1:2 when a pixel size is 0 (as inside tmux) or the cells would have no size.
struct CellShape {
  int width = 1, height = 2;
  bool operator==(const CellShape&) const = default;
};
CellShape CellShapeOf(int columns, int rows, int pixel_width, int pixel_height);

// The ANSI colour (0-7 black, red, green, yellow, blue, magenta, cyan, white, 8-15 their bright forms)
// that shows an EGA colour on a terminal of 16 colours. The EGA's own 16 (palette values 0-5, 14h,
// 7, 38h-3Fh) are their ANSI colours one to one; every other of the 64 is bright when a component is
// at FFh (or all three at 55h), and has the components at AAh and above when bright, 55h and above
// when not. colour is one of PaletteValueToRgb's.
int AnsiColourOf(Rgb colour);

// One cell of a picture in 16 colours: the ANSI colours of its upper and lower half.
struct HalfCells {
  uint8_t top = 0, bottom = 0;
  bool operator==(const HalfCells&) const = default;
};
// The picture rgb (width x height pixels, 3 bytes each, as FrameToRgb writes them) in columns x rows
// cells, row by row: each half cell takes the ANSI colour most of the pixels it covers have (the
// first of equal counts), so every colour shown is one of the picture's own.
std::vector<HalfCells> SixteenColourCells(const uint8_t* rgb, int width, int height, int columns, int rows);

class TerminalFrameBackend : public DeviceFrameBackend {
 public:
  // Draws on out_fd (standard output in the program) when it is a terminal, else on the controlling
  // terminal, and reads keys from console (the person at that terminal); the backend owns neither
  // out_fd nor console, and console must outlive it.
  TerminalFrameBackend(platform::Console& console, int out_fd);
  // Leaves the alternate screen when still on it and closes the controlling terminal if it opened it.
  ~TerminalFrameBackend() override;
  TerminalFrameBackend(const TerminalFrameBackend&) = delete;
  TerminalFrameBackend& operator=(const TerminalFrameBackend&) = delete;

  std::string_view name() const override { return "terminal"; }
  std::string_view device() const override { return "terminal"; }

  // Fails when neither out_fd is a terminal nor the controlling terminal (platform/terminal_screen.h)
  // can be opened, or TERM is unset or dumb. Detects the terminal's features from the environment.
  bool Start(std::string* reason) override;
  // Switches to the alternate screen (once: later mode sets keep it), hides the cursor, registers the
  // reset string and installs the screen hooks.
  void EnterGraphics(uint16_t width, uint16_t height) override;
  // Leaves the alternate screen, shows the cursor, drops the reset string and the hooks.
  void ReturnToText() override;
  // Draws the frame when it differs from the one drawn or the screen needs redrawing (entered anew,
  // resized, resumed). On a write error the program stops (RuntimeStop) with kDiskWriteError.
  void Present(const Frame& frame) override;

  // While on the alternate screen the keys are the console's, read here so that a resize or a
  // resumed stop redraws the frame while the viewer waits.
  bool ProvidesKeys() const override { return on_alternate_screen_; }
  bool KeyWaiting() override;
  uint8_t ReadKey() override;

  // For tests.
  TerminalOutput output() const { return output_; }
  FitRect image_cells() const { return layout_.picture; }   // where the last frame's picture went, in cells
  const TerminalLayout& layout() const { return layout_; }  // where the last frame went
  int draws() const { return draws_; }

 private:
  void Draw();
  void AppendPicture(const TerminalLayout& layout, CellShape cell, const platform::TerminalSize& size,
                     std::string* out);
  void AppendSixteenColourPicture(const FitRect& cells, std::string* out) const;
  void RedrawIfNeeded();
  void WriteOut(std::string_view bytes);
  void LeaveAlternateScreen(bool may_stop);

  platform::Console& console_;
  int out_fd_;
  int fd_ = -1;                         // drawn on: out_fd_ or own_fd_
  int own_fd_ = -1;                     // the controlling terminal, opened by Start
  ChafaTermInfo* term_info_ = nullptr;  // owned reference
  bool started_ = false;
  bool on_alternate_screen_ = false;
  bool needs_draw_ = false;
  TerminalOutput output_;
  uint16_t frame_width_ = 0, frame_height_ = 0;
  std::vector<uint8_t> rgb_;      // the frame drawn last
  std::vector<FrameText> texts_;  // and its text lines
  std::vector<uint8_t> incoming_;
  TerminalLayout layout_;
  int draws_ = 0;
};

}  // namespace display

#endif  // DISPLAY_PRESENT_TERMINAL_H_
