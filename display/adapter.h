// The emulated EGA/VGA adapter, split as the hardware is: four 64 KiB memory planes (the A000h window)
// with their latches, the sequencer's map mask, the graphics controller, the attribute palette, and the
// geometry of the last mode set. It owns all of that state; the video BIOS (video_bios.h) sets modes and
// palettes over it, and the display unit drives it by port outputs and CPU reads and writes.
#ifndef DISPLAY_ADAPTER_H_
#define DISPLAY_ADAPTER_H_

#include <array>
#include <cstdint>
#include <memory>

namespace display {

// Register ports (index port, data port = index port + 1).
inline constexpr uint16_t kSequencerIndexPort = 0x3C4;
inline constexpr uint16_t kSequencerDataPort = 0x3C5;
inline constexpr uint16_t kGraphicsIndexPort = 0x3CE;
inline constexpr uint16_t kGraphicsDataPort = 0x3CF;

// Sequencer register index.
inline constexpr uint8_t kSeqMapMask = 0x02;

// Graphics controller register indices.
inline constexpr uint8_t kGcSetReset = 0x00;
inline constexpr uint8_t kGcEnableSetReset = 0x01;
inline constexpr uint8_t kGcColorCompare = 0x02;
inline constexpr uint8_t kGcDataRotate = 0x03;
inline constexpr uint8_t kGcReadMapSelect = 0x04;
inline constexpr uint8_t kGcMode = 0x05;
inline constexpr uint8_t kGcMisc = 0x06;
inline constexpr uint8_t kGcColorDontCare = 0x07;
inline constexpr uint8_t kGcBitMask = 0x08;

// Sequencer. Index register bits 2-0 select the register.
struct Sequencer {
  uint8_t index = 0;
  uint8_t map_mask = 0x0F;  // index 2, bits 3-0: bit n set lets CPU writes reach plane n
};

// Graphics controller. Index register bits 3-0 select the register; indices 9-15 are not decoded.
struct GraphicsController {
  uint8_t index = 0;
  uint8_t set_reset = 0;         // index 0, bits 3-0: colour stored where set/reset is enabled
  uint8_t enable_set_reset = 0;  // index 1, bits 3-0: bit n set, plane n takes the set/reset bit
  uint8_t color_compare = 0;     // index 2, bits 3-0: colour read mode 1 looks for
  uint8_t data_rotate = 0;       // index 3: bits 2-0 rotate count, bits 4-3 function
                                 //   (00 replace, 01 AND, 10 OR, 11 XOR with the latches)
  uint8_t read_map_select = 0;   // index 4, bits 1-0: plane a read returns in read mode 0
  uint8_t mode = 0;              // index 5: bits 1-0 write mode 0-3, bit 3 read mode 0/1
  uint8_t misc = 0;              // index 6: stored, not decoded (memory map is always A000h, 64 KiB)
  uint8_t color_dont_care = 0;   // index 7, bits 3-0: planes read mode 1 compares
  uint8_t bit_mask = 0xFF;       // index 8: bit set takes the new value, clear keeps the latch

  uint8_t rotate_count() const { return data_rotate & 0x07; }
  uint8_t function() const { return (data_rotate >> 3) & 0x03; }
  uint8_t write_mode() const { return mode & 0x03; }
  uint8_t read_mode() const { return (mode >> 3) & 0x01; }
};

// Attribute controller palette: 16 registers of 6-bit colour values and the overscan (border) colour.
// Loaded by the video BIOS; the values are stored as given, bits 7-6 included.
struct AttributePalette {
  std::array<uint8_t, 16> registers{};
  uint8_t overscan = 0;
};

// Display geometry chosen by the last mode set.
struct Geometry {
  uint16_t width = 0;                            // pixels
  uint16_t height = 0;                           // pixel rows
  uint16_t stride() const { return width / 8; }  // bytes per pixel row in one plane
};

class Adapter {
 public:
  static constexpr uint32_t kPlaneSize = 0x10000;  // the A000h window: 64 KiB per plane
  static constexpr int kPlanes = 4;

  Adapter();

  // Port output. OutB writes one byte to an index or data port; OutW writes the low byte to port and
  // the high byte to port + 1 (index in the low byte). Ports other than 3C4h/3C5h/3CEh/3CFh are ignored.
  void OutB(uint16_t port, uint8_t value);
  void OutW(uint16_t port, uint16_t value);
  // Port input of the index and data ports above (the register the index selects); FFh elsewhere.
  uint8_t InB(uint16_t port) const;

  // CPU read of video memory. At an offset inside the window, loads all four latches from the planes
  // and returns, in read mode 0, the byte of the plane read map select names, or in read mode 1 the
  // colour-compare result. Past the end of the window: returns 00h and leaves the latches unchanged.
  uint8_t Read(uint32_t offset);
  // CPU write of video memory, by the write mode in force (0-3), through function select, bit mask
  // and map mask. A write past the end of the window is dropped.
  void Write(uint32_t offset, uint8_t value);

  // Fast paths for block transfers: after either call video memory holds exactly what count CPU writes
  // (value, or data[0..count)) at offset, offset + 1, ... would have left, the part past the end of the
  // window dropped. With write mode 0, function replace, rotate 0 and bit mask FFh these are plain
  // stores into the planes the map mask selects (set/reset planes filled with their colour); any
  // other register state falls back to one CPU write per byte.
  void FillPlanes(uint32_t offset, uint8_t value, uint32_t count);
  void WriteSpan(uint32_t offset, const uint8_t* data, uint32_t count);
  // The plane (kPlaneSize bytes) that CPU writes store into unchanged, when the register state makes
  // every CPU write a plain store of its byte into exactly one plane (the FillPlanes conditions, map
  // mask naming one plane, set/reset not enabled for it); else null. Valid until the next port output.
  uint8_t* SinglePlaneStoreTarget();

  // Mode-set services of the video BIOS.
  void SetGraphicsMode(Geometry geometry);  // enters 16-colour planar graphics
  void SetTextMode();                       // enters 80x25 text (geometry 0x0)
  void ClearMemory();                       // all four planes 00h
  void ResetRegisters();                    // sequencer and graphics controller to power-on values
  void SetPalette(const AttributePalette& palette) { palette_ = palette; }

  bool graphics() const { return graphics_; }
  Geometry geometry() const { return geometry_; }
  const Sequencer& sequencer() const { return sequencer_; }
  const GraphicsController& graphics_controller() const { return gc_; }
  const AttributePalette& palette() const { return palette_; }
  const std::array<uint8_t, kPlanes>& latches() const { return latches_; }

  // Direct view of plane n (0-3), kPlaneSize bytes: for frame output and tests, not a CPU access.
  const uint8_t* plane(int n) const { return (*planes_)[n & 3].data(); }
  uint8_t* mutable_plane(int n) { return (*planes_)[n & 3].data(); }

 private:
  // The byte written to plane n for CPU data byte cpu, before the bit mask.
  uint8_t PlaneValue(int n, uint8_t rotated, uint8_t cpu) const;
  // True when CPU writes are plain stores into the selected planes (see FillPlanes).
  bool PlainStores() const;

  // Video memory comes from the system already zeroed, so a program that never draws (mapdupe go)
  // never touches its pages.
  using Planes = std::array<std::array<uint8_t, kPlaneSize>, kPlanes>;
  struct FreePlanes {
    void operator()(Planes* planes) const;
  };
  std::unique_ptr<Planes, FreePlanes> planes_;
  std::array<uint8_t, kPlanes> latches_{};
  Sequencer sequencer_;
  GraphicsController gc_;
  AttributePalette palette_;
  Geometry geometry_;
  bool graphics_ = false;
};

}  // namespace display

#endif  // DISPLAY_ADAPTER_H_
