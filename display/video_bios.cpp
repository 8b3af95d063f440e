// The emulated video BIOS: interrupt 10h services over the adapter.
#include "display/video_bios.h"

#include "display/font8x14.h"

namespace display {
namespace {

// Decodes the AX of an interrupt 10h call and turns it into calls on the adapter, with results
// written back into the caller's registers. Both entry points count the call and then share one
// dispatcher, and every mode change ends in EnterMode. The VESA branch overwrites AX with its
// status, so whatever depends on the request has to be read before that.
constexpr Geometry k640x350{640, 350};
constexpr Geometry k640x480{640, 480};
constexpr Geometry k800x600{800, 600};

bool IsModeSet(const BiosRegisters& regs) { return (regs.ax >> 8) == 0x00 || regs.ax == 0x4F02; }

// The keep-memory bit of a mode set: bit 7 of AL, or bit 15 of BX for the VESA call.
bool KeepsMemory(const BiosRegisters& regs) {
  return regs.ax == 0x4F02 ? (regs.bx & 0x8000) != 0 : (regs.ax & 0x0080) != 0;
}

}  // namespace

// Counts before dispatching because a failed VESA call leaves 014Fh in AX, which IsModeSet no
// longer recognises. Unknown mode numbers count too.
VideoBios::ModeResult VideoBios::Int10(BiosRegisters& regs) {
  if (IsModeSet(regs)) ++counters_.mode_sets;
  return Dispatch(regs);
}

VideoBios::ModeResult VideoBios::Dispatch(BiosRegisters& regs) {
  const uint8_t ah = regs.ax >> 8;
  if (ah == 0x00) {
    const bool keep = KeepsMemory(regs);
    // The mask drops the keep bit: AL 92h selects mode 12h with memory kept.
    switch (regs.ax & 0x7F) {
      case kBiosModeText:
        EnterMode(false, Geometry{}, keep);
        return ModeResult::kText;
      case kBiosMode640x350:
        EnterMode(true, k640x350, keep);
        return ModeResult::kGraphics;
      case kBiosMode640x480:
        EnterMode(true, k640x480, keep);
        return ModeResult::kGraphics;
      case kBiosMode800x600:
        EnterMode(true, k800x600, keep);
        return ModeResult::kGraphics;
      default:
        return ModeResult::kNone;
    }
  }
  if (regs.ax == 0x4F02) {
    if ((regs.bx & 0x01FF) == kVesaMode800x600) {
      // KeepsMemory looks at AX to choose between BX and AL, so it must run before the status
      // replaces AX.
      EnterMode(true, k800x600, KeepsMemory(regs));
      regs.ax = 0x004F;
      return ModeResult::kGraphics;
    }
    regs.ax = 0x014F;  // function supported, call failed
    return ModeResult::kNone;
  }
  if (regs.ax == 0x1002) {
    ++counters_.palette_loads;
    if (regs.es_dx != nullptr) {
      AttributePalette palette;
      for (int i = 0; i < 16; ++i) palette.registers[i] = regs.es_dx[i];
      palette.overscan = regs.es_dx[16];
      adapter_->SetPalette(palette);
    }
    return ModeResult::kNone;
  }
  if (regs.ax == 0x1130) {
    ++counters_.font_queries;
    if ((regs.bx >> 8) == 0x02) {
      regs.es_bp = kFont8x14.data();
      regs.cx = kFontHeight;                                     // bytes per character
      // DH is preserved; 350 lines / 14 per character = 25 rows, hence 24.
      regs.dx = static_cast<uint16_t>((regs.dx & 0xFF00) | 24);  // rows on screen - 1
    } else {
      regs.es_bp = nullptr;
    }
  }
  return ModeResult::kNone;
}

void VideoBios::SetModeFromRecord(BiosRegisters& regs, Geometry fallback) {
  ++counters_.mode_sets;
  const bool keep = IsModeSet(regs) && KeepsMemory(regs);  // before the call replaces AX
  // A text mode set has already taken effect here, so the fallback below is a second mode change
  // on top of it.
  if (Dispatch(regs) == ModeResult::kGraphics) return;
  EnterMode(true, fallback, keep);
}

void VideoBios::EnterMode(bool graphics, Geometry geometry, bool keep_memory) {
  if (graphics) {
    adapter_->SetGraphicsMode(geometry);
  } else {
    adapter_->SetTextMode();
  }
  if (!keep_memory) adapter_->ClearMemory();
  adapter_->ResetRegisters();
  AttributePalette palette;
  palette.registers = kDefaultPaletteRegisters;
  palette.overscan = 0;
  adapter_->SetPalette(palette);
}

}  // namespace display
