// The video BIOS (interrupt 10h, with the VESA mode call) of the emulated adapter: mode sets, the
// palette load and the 8x14 font pointer, each over the adapter's registers and memory. It owns
// nothing but its call counters, which tests read to see whether a call reached the hardware. Relies
// on adapter.h and the glyph table of font8x14.h.
#ifndef DISPLAY_VIDEO_BIOS_H_
#define DISPLAY_VIDEO_BIOS_H_

#include <array>
#include <cstdint>

#include "display/adapter.h"

namespace display {

// The processor registers of one interrupt 10h call. Far pointers are host pointers here: es_dx is the
// table a palette load reads (ES:DX), es_bp the table a font query returns (ES:BP).
struct BiosRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0;
  const uint8_t* es_dx = nullptr;
  const uint8_t* es_bp = nullptr;
};

// Palette registers every mode set loads (the adapter's power-on palette), overscan 0.
inline constexpr std::array<uint8_t, 16> kDefaultPaletteRegisters = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// BIOS mode numbers.
inline constexpr uint8_t kBiosModeText = 0x03;       // 80x25 colour text
inline constexpr uint8_t kBiosMode640x350 = 0x10;    // 16-colour planar
inline constexpr uint8_t kBiosMode640x480 = 0x12;    // 16-colour planar
inline constexpr uint8_t kBiosMode800x600 = 0x6A;    // 16-colour planar, the same as VESA 102h
inline constexpr uint16_t kVesaMode800x600 = 0x102;  // 16-colour planar

class VideoBios {
 public:
  // What one call did to the display mode.
  enum class ModeResult {
    kNone,      // the call was no mode set, or named a mode this BIOS doesn't have: nothing changed
    kText,      // text mode entered
    kGraphics,  // one of the 16-colour planar modes entered
  };

  struct Counters {
    int mode_sets = 0;      // mode-set calls: AH 00h, AX 4F02h, and each SetModeFromRecord
    int palette_loads = 0;  // AX 1002h calls
    int font_queries = 0;   // AX 1130h calls
  };

  // The adapter must outlive the BIOS.
  explicit VideoBios(Adapter* adapter) : adapter_(adapter) {}

  // Interrupt 10h. Handled calls:
  //   AH 00h  set mode AL (bits 6-0 the mode number; bit 7 set keeps video memory): 03h text, 10h
  //           640x350, 12h 640x480, 6Ah 800x600;
  //   AX 4F02h  VESA set mode BX (bits 8-0 the mode number; bit 15 set keeps video memory; the other
  //           bits are ignored): 102h 800x600; on success AX := 004Fh, otherwise AX := 014Fh;
  //   AX 1002h  load the 16 palette registers and the overscan register from the 17 bytes at es_dx
  //           (nothing happens when es_dx is null);
  //   AX 1130h  font information: BH 02h sets es_bp to the 8x14 glyph table, CX := 14, DL := 24;
  //           other BH values set es_bp to null.
  // A mode set loads the default palette, resets the sequencer and graphics controller and clears the
  // four planes unless its keep bit is set. Any other call, and a mode number not listed, changes
  // nothing. Returns what happened to the mode.
  ModeResult Int10(BiosRegisters& regs);

  // Interrupt 10h for a mode-set recipe, which is meant to enter a 16-colour planar graphics mode:
  // when the call does not enter one (an unknown mode number, text mode, a call that is no mode set),
  // the adapter still enters planar graphics, with the given geometry, the default palette and reset
  // registers, its memory cleared unless the call is a mode set (AH 00h or AX 4F02h) with its keep bit.
  // Counts as one mode set.
  void SetModeFromRecord(BiosRegisters& regs, Geometry fallback);

  const Counters& counters() const { return counters_; }

 private:
  // Int10 without counting.
  ModeResult Dispatch(BiosRegisters& regs);
  // Enters a mode (text when graphics is false), then the BIOS's own register and palette setup.
  void EnterMode(bool graphics, Geometry geometry, bool keep_memory);

  Adapter* adapter_;
  Counters counters_;
};

}  // namespace display

#endif  // DISPLAY_VIDEO_BIOS_H_
