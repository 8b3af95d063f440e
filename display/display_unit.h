// The planar display unit: the mode and palette layer, the map image loader and text drawing over an
// emulated EGA/VGA adapter (adapter.h, video_bios.h). One DisplayUnit lives for the whole run; it owns
// the adapter, the unit's settings (ModeRegisters records, MaxDisplayMode) and its state (CurrentMode,
// screen dimensions, RowOffset, colours, CurrentPalette, PaletteStale). Finished frames leave through
// a FrameBackend (frame_backend.h).
#ifndef DISPLAY_DISPLAY_UNIT_H_
#define DISPLAY_DISPLAY_UNIT_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files.h"

namespace display {

// Register set of the video BIOS call that enters one DisplayMode. Flags is never an input.
struct ModeRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
};

// 16 attribute-controller palette registers (6-bit values) and the overscan colour.
using PaletteTable = std::array<uint8_t, 17>;

extern const PaletteTable kMapPalette;
extern const PaletteTable kMapPaletteE;

class FrameBackend;
class Adapter;

class DisplayUnit {
 public:
  // The backend receives every frame the viewer shows; nullptr means none.
  explicit DisplayUnit(std::unique_ptr<FrameBackend> backend = nullptr);
  ~DisplayUnit();

  void InitDisplay();
  void ResetDisplayDefaults();
  void SelectDisplayMode(uint8_t mode);
  void EnterGraphicsMode();
  void ReturnToTextMode();
  void LoadPalette(const PaletteTable& palette);

  // Decodes the map file into video memory (see map_loader.cpp). Stops the program with run-time
  // error 100 on a short read, 203 when the decode buffer is missing or too small, or the file
  // operation's error number.
  void LoadMapImage(platform::File& file, std::array<uint8_t, 128>* trailer);

  // Draws text (CP437 codes) with the 8x14 font in ForegroundColor on BackgroundColor, clipped at
  // the screen edge.
  void DrawText(uint16_t x, uint16_t y, std::string_view text);

  // The viewer's key wait: hands the current frame to the backend, waits until a key is waiting,
  // then reads keys as long as any are waiting and returns the last code read.
  uint8_t WaitForKey();

  // Settings written by the configuration file.
  std::array<ModeRegisters, 3>& mode_registers() { return mode_registers_; }
  uint8_t max_display_mode() const { return max_display_mode_; }
  void set_max_display_mode(uint8_t mode) { max_display_mode_ = mode; }

  // State read and written by the viewer.
  uint8_t current_mode() const { return current_mode_; }
  uint16_t screen_max_x() const { return screen_max_x_; }
  uint16_t screen_max_y() const { return screen_max_y_; }
  uint8_t foreground_color = 15;
  uint8_t background_color = 0;

  Adapter& adapter() { return *adapter_; }
  // ... further members are the implementation's
 private:
  std::unique_ptr<Adapter> adapter_;
  std::unique_ptr<FrameBackend> backend_;
  std::array<ModeRegisters, 3> mode_registers_{};
  uint8_t max_display_mode_ = 2;
  uint8_t current_mode_ = 0;
  uint16_t screen_max_x_ = 639;
  uint16_t screen_max_y_ = 349;
};

}  // namespace display

#endif  // DISPLAY_DISPLAY_UNIT_H_
