// The mode and palette layer of the display unit, and the viewer's key wait.
#include "display/display_unit.h"

#include "display/adapter.h"
#include "display/frame_backend.h"
#include "display/video_bios.h"
#include "platform/console.h"
#include "platform/key_decoder.h"

namespace display {

// Turns a mode number into dimensions, row offsets, adapter registers and a palette, and hands
// frames to a backend. SelectDisplayMode changes only the unit's own numbers; EnterGraphicsMode
// applies them to the adapter through the BIOS and to the backend. Both mode switches set
// palette_stale_, and LoadPalette clears it once hardware and current_palette_ agree.
const PaletteTable kMapPalette = {0x3C, 0x09, 0x02, 0x12, 0x00, 0x3E, 0x00, 0x3F, 0x3C,
                                  0x09, 0x02, 0x12, 0x00, 0x3E, 0x00, 0x3F, 0x00};
const PaletteTable kMapPaletteE = {0x00, 0x01, 0x10, 0x02, 0x3A, 0x06, 0x3E, 0x14, 0x38,
                                   0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
const PaletteTable kInitialPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x38,
                                      0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};

DisplayUnit::DisplayUnit(std::unique_ptr<FrameBackend> backend, platform::Console* console)
    : adapter_(std::make_unique<Adapter>()),
      bios_(std::make_unique<VideoBios>(adapter_.get())),
      backend_(std::move(backend)),
      console_(console),
      largest_free_block_(platform::LargestFreeBlock),
      current_palette_(kInitialPalette) {
  if (backend_ == nullptr) backend_ = std::make_unique<NoFrameBackend>();
}

DisplayUnit::~DisplayUnit() = default;

void DisplayUnit::InitDisplay() {
  SelectDisplayMode(0);
  BiosRegisters regs;
  // Function 1130h with 02h in BH asks for the 8x14 font, whose address comes back in ES:BP.
  regs.ax = 0x1130;
  regs.bx = 0x0200;
  bios_->Int10(regs);
  font_ = regs.es_bp;
}

void DisplayUnit::ResetDisplayDefaults() {
  // current_palette_ keeps its bytes, but the next LoadPalette reaches the BIOS even if they
  // match. Row offsets are also left alone; EnterGraphicsMode rebuilds them.
  palette_stale_ = true;
  current_mode_ = 0;
  screen_max_x_ = kModeDimensions[0].max_x;
  screen_max_y_ = kModeDimensions[0].max_y;
  background_color = 0;
  foreground_color = 15;
}

void DisplayUnit::SelectDisplayMode(uint8_t mode) {
  if (mode > max_display_mode_) mode = max_display_mode_;
  if (mode >= kModeDimensions.size()) mode = kModeDimensions.size() - 1;  // a max_display_mode above 2
  screen_max_x_ = kModeDimensions[mode].max_x;
  screen_max_y_ = kModeDimensions[mode].max_y;
  BuildRowOffsets();
  current_mode_ = mode;
}

void DisplayUnit::BuildRowOffsets() {
  // Eight pixels share a byte in each plane: 800 columns give a stride of 100, and row 599 starts
  // at 59900, which still fits 16 bits.
  const uint16_t stride = (screen_max_x_ + 1) / 8;
  for (int row = 0; row <= screen_max_y_ && row < kMaxRows; ++row) {
    row_offset_[row] = static_cast<uint16_t>(stride * row);
  }
}

void DisplayUnit::EnterGraphicsMode() {
  // Selecting again applies a maximum lowered since the last select, before current_mode_ indexes
  // the record and the dimensions.
  SelectDisplayMode(current_mode_);
  const ModeRegisters record = mode_registers_[current_mode_];
  BiosRegisters regs;
  regs.ax = record.ax;
  regs.bx = record.bx;
  regs.cx = record.cx;
  regs.dx = record.dx;
  regs.bp = record.bp;
  regs.si = record.si;
  regs.di = record.di;
  regs.ds = record.ds;
  regs.es = record.es;
  const ModeDimensions& dims = kModeDimensions[current_mode_];
  bios_->SetModeFromRecord(regs, Geometry{dims.width, dims.height});
  backend_->EnterGraphics(dims.width, dims.height);
  texts_.clear();
  caption_.clear();
  // The mode set puts the BIOS default palette in the registers. Without this flag LoadPalette
  // would compare current_palette_ with itself and skip the reload.
  palette_stale_ = true;
  LoadPalette(current_palette_);
  ResetGraphicsRegisters();
}

void DisplayUnit::SetGc(uint8_t index, uint8_t value) {
  adapter_->OutW(kGraphicsIndexPort, static_cast<uint16_t>(index | (value << 8)));
}

void DisplayUnit::ResetGraphicsRegisters() {
  SetGc(kGcSetReset, 0x0F);
  SetGc(kGcEnableSetReset, 0x0F);
  SetGc(kGcBitMask, 0xFF);
  adapter_->OutW(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | (0x0F << 8)));
  // Zero also clears the function bits, so a leftover XOR no longer combines writes with the
  // latches.
  SetGc(kGcDataRotate, 0x00);
  SetGc(kGcMode, 0x00);
  background_color = 0;
  foreground_color = 15;
}

void DisplayUnit::ReturnToTextMode() {
  BiosRegisters regs;
  regs.ax = 0x0003;
  bios_->Int10(regs);
  backend_->ReturnToText();  // a window or alternate screen gives the terminal back first
  // A screen on which no frame was shown keeps its notice saying why (FrameBackend::ShowsFrames).
  if (console_ != nullptr && (backend_->ShowsFrames() || !console_->output_is_terminal())) {
    console_->ClearScreen();
  }
  palette_stale_ = true;
  texts_.clear();
  caption_.clear();
}

void DisplayUnit::LoadPalette(const PaletteTable& palette) {
  const bool changed = palette_stale_ || palette != current_palette_;
  if (changed) {
    current_palette_ = palette;
    BiosRegisters regs;
    regs.ax = 0x1002;
    regs.es_dx = current_palette_.data();
    bios_->Int10(regs);
  }
  palette_stale_ = false;
}

uint8_t DisplayUnit::WaitForKey() {
  if (adapter_->graphics()) {
    Frame frame = CaptureFrame(*adapter_);
    frame.texts = texts_;
    frame.caption = caption_;
    backend_->Present(frame);
  }
  auto wait = [](auto& keys) {
    // Waiting until a key is waiting: when none is, the blocking read of the first key is that wait.
    keys.KeyWaiting();
    uint8_t code = keys.ReadKey();
    while (keys.KeyWaiting()) code = keys.ReadKey();
    return code;
  };
  if (backend_->ProvidesKeys()) return wait(*backend_);
  if (console_ == nullptr) return platform::kKeyEscape;
  // With no frame shown a person at a terminal would wait for nothing they can see; keys from a
  // pipe or file are read as ever, so a script's keys stay where they belong.
  if (!backend_->ShowsFrames() && console_->input_is_terminal()) return platform::kKeyEscape;
  return wait(*console_);
}

}  // namespace display
