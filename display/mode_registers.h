// The register records with which the display unit enters its three DisplayModes. A plain value
// type with no code behind it, so the configuration reader can hold and change the records without
// the display unit (display_unit.h applies them).
#ifndef DISPLAY_MODE_REGISTERS_H_
#define DISPLAY_MODE_REGISTERS_H_

#include <array>
#include <cstdint>

namespace display {

// Register set of the video BIOS call that enters one DisplayMode. Flags is never an input.
struct ModeRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
};

// The records a run starts with: BIOS mode 10h, BIOS mode 12h, VESA mode 102h.
inline constexpr std::array<ModeRegisters, 3> kDefaultModeRegisters = {
    ModeRegisters{.ax = 0x0010}, ModeRegisters{.ax = 0x0012}, ModeRegisters{.ax = 0x4F02, .bx = 0x0102}};

// The DisplayMode a run starts with as its highest.
inline constexpr uint8_t kDefaultMaxDisplayMode = 2;

}  // namespace display

#endif  // DISPLAY_MODE_REGISTERS_H_
