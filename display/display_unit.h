// The planar display unit: modes and palettes, the map image loader and text drawing over the emulated
// adapter (adapter.h, video_bios.h). One DisplayUnit lives for the whole run and owns the adapter, the
// settings (ModeRegisters records, max_display_mode) and the state (current_mode, dimensions, RowOffset,
// colours, CurrentPalette, PaletteStale). Frames leave through a FrameBackend (frame_backend.h); keys
// come from the backend when it has its own, else from the console the unit was given
// (platform/console.h), which it borrows and never owns.
#ifndef DISPLAY_DISPLAY_UNIT_H_
#define DISPLAY_DISPLAY_UNIT_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/frame_backend.h"
#include "display/mode_registers.h"
#include "platform/files.h"

namespace platform {
class Console;
}

namespace display {

// 16 attribute-controller palette registers (6-bit values) and the overscan colour.
using PaletteTable = std::array<uint8_t, 17>;

extern const PaletteTable kMapPalette;
extern const PaletteTable kMapPaletteE;
// CurrentPalette at start.
extern const PaletteTable kInitialPalette;

// Pixels and highest column and row of each DisplayMode.
struct ModeDimensions {
  uint16_t width, height, max_x, max_y;
};
inline constexpr std::array<ModeDimensions, 3> kModeDimensions = {ModeDimensions{640, 350, 639, 349},
                                                                  ModeDimensions{640, 480, 639, 479},
                                                                  ModeDimensions{800, 600, 799, 599}};
inline constexpr int kMaxRows = 600;

class Adapter;
class VideoBios;

class DisplayUnit {
 public:
  // The backend receives every frame the viewer waits on; nullptr means none. The console is the one
  // the person sees: its screen is cleared on the return to text mode and its keys are waited on
  // when the backend has none; it must outlive the unit. nullptr means none (a unit that only draws,
  // as for an export): no screen is cleared and WaitForKey answers Escape, as at the end of input.
  explicit DisplayUnit(std::unique_ptr<FrameBackend> backend = nullptr, platform::Console* console = nullptr);
  ~DisplayUnit();
  DisplayUnit(const DisplayUnit&) = delete;
  DisplayUnit& operator=(const DisplayUnit&) = delete;

  // Program start, before any other operation: selects mode 0 and fetches the 8x14 font pointer.
  void InitDisplay();
  // Mode 0, its dimensions, colours 15 on 0 and PaletteStale back to their defaults; no hardware access.
  void ResetDisplayDefaults();
  // Clamps mode to max_display_mode (and to 2), makes it current_mode and sets the dimensions and
  // RowOffset for it; no hardware access.
  void SelectDisplayMode(uint8_t mode);
  // Switches the adapter into current_mode by its ModeRegisters record (the BIOS call is made every
  // time), tells the backend (FrameBackend::EnterGraphics), reloads CurrentPalette and resets the
  // graphics registers; afterwards colours are 15 on 0. Whatever the record enters, the unit's
  // dimensions are those of current_mode.
  void EnterGraphicsMode();
  // Switches the adapter to text mode, has the backend give the terminal back
  // (FrameBackend::ReturnToText), clears the console's screen (not a terminal's on which no frame was
  // shown, FrameBackend::ShowsFrames, so the notice saying why stays) and marks the palette stale.
  void ReturnToTextMode();
  // Makes the hardware palette equal to palette; reaches the BIOS only when the palette is stale or
  // any of the 17 bytes differs from CurrentPalette.
  void LoadPalette(const PaletteTable& palette);

  // Decodes the map file into video memory (map_loader.cpp); name is the file's, for the place of a
  // stop ("reading plane 2 of MAP3.EGA"). The file must be open with record size 1
  // (byte reads); it is rewound first and left open after the trailer record. On success the adapter
  // is in the map's DisplayMode (limited to max_display_mode) with the image in video memory, and
  // *trailer (when not null) holds the record after plane block 3. On failure the program stops
  // (RuntimeStop): 100 on a short read, 203 when the decode buffer is missing or too small for a
  // block, or the file operation's error number; the adapter keeps what was decoded so far.
  void LoadMapImage(platform::File& file, std::string_view name, std::array<uint8_t, 128>* trailer);

  // Draws text (CP437 codes) at pixel column x, row y (top of the 14-row cells) with the 8x14 font in
  // ForegroundColor on BackgroundColor, through the latches, set/reset and bit mask. Pixels beyond
  // ScreenMaxX or ScreenMaxY are not drawn; nothing is drawn before InitDisplay has fetched the font.
  // Text drawn in a graphics mode is also kept as a line of the frame (FrameText) until the next mode
  // set or the return to text mode.
  void DrawText(uint16_t x, uint16_t y, std::string_view text);
  // The caption frames carry until the next mode set or the return to text mode (a window's title).
  void set_caption(std::string_view caption) { caption_ = caption; }

  // The viewer's key wait: hands the current frame, with the text lines drawn into it and the caption,
  // to the backend (in a graphics mode), waits until a
  // key is waiting, then reads keys as long as any are waiting and returns the last code read. Keys
  // come from the backend when it provides them, else from the unit's console (27 without one, and 27
  // at once from a console whose input is a terminal when the backend shows no frames).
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

  // Further state, for the loader, the text drawer and tests.
  // RowOffset[row]; rows 0 to ScreenMaxY are valid for current_mode.
  uint16_t row_offset(int row) const { return row < 0 || row >= kMaxRows ? 0 : row_offset_[row]; }
  const PaletteTable& current_palette() const { return current_palette_; }
  bool palette_stale() const { return palette_stale_; }
  const uint8_t* font() const { return font_; }
  const std::vector<FrameText>& texts() const { return texts_; }
  const std::string& caption() const { return caption_; }

  Adapter& adapter() { return *adapter_; }
  const VideoBios& bios() const { return *bios_; }
  FrameBackend* backend() { return backend_.get(); }

  // The size in bytes of the largest block the heap can supply (the loader sizes its buffer by it);
  // platform::LargestFreeBlock unless replaced, e.g. by a test.
  void set_largest_free_block(std::function<uint64_t()> query) { largest_free_block_ = std::move(query); }

 private:
  void BuildRowOffsets();
  void ResetGraphicsRegisters();
  void ApplyDrawState();
  // One graphics-controller register as a 16-bit output to 3CEh (index low, value high).
  void SetGc(uint8_t index, uint8_t value);
  // Read-modify-write of video byte a with bit mask mask.
  void MaskedWrite(uint32_t a, uint8_t mask);

  std::unique_ptr<Adapter> adapter_;
  std::unique_ptr<VideoBios> bios_;
  std::unique_ptr<FrameBackend> backend_;
  platform::Console* console_;
  std::function<uint64_t()> largest_free_block_;
  std::array<ModeRegisters, 3> mode_registers_ = kDefaultModeRegisters;
  uint8_t max_display_mode_ = kDefaultMaxDisplayMode;
  uint8_t current_mode_ = 0;
  uint16_t screen_max_x_ = 639;
  uint16_t screen_max_y_ = 349;
  std::array<uint16_t, kMaxRows> row_offset_{};
  PaletteTable current_palette_;
  bool palette_stale_ = true;
  const uint8_t* font_ = nullptr;
  std::vector<FrameText> texts_;
  std::string caption_;
};

}  // namespace display

#endif  // DISPLAY_DISPLAY_UNIT_H_
