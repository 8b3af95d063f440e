// The emulated EGA/VGA adapter: register decoding and the CPU data path of video memory.
#include "display/adapter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace display {
namespace {

// count comes from rotate_count(), so it is 0 to 7. Bits shifted out on the right come back at the
// top through the left shift, and the cast drops what lies above bit 7: 81h rotated by 1 gives 40h
// | 80h = C0h.
constexpr uint8_t RotateRight(uint8_t value, uint8_t count) {
  return count == 0 ? value : static_cast<uint8_t>((value >> count) | (value << (8 - count)));
}

// The ALU of the graphics controller: function select against the plane's latch.
constexpr uint8_t ApplyFunction(uint8_t function, uint8_t value, uint8_t latch) {
  // function() yields two bits, so the default case is function 0, replace, where the latch plays
  // no part.
  switch (function) {
    case 1:
      return value & latch;
    case 2:
      return value | latch;
    case 3:
      return value ^ latch;
    default:
      return value;
  }
}

// Widens one plane's bit of a 4-bit colour to a whole byte, so eight pixels are handled at once:
// bits 0101b give FFh for planes 0 and 2, 00h for planes 1 and 3.
constexpr uint8_t Spread(uint8_t bits, int n) { return (bits >> n) & 1 ? 0xFF : 0x00; }

}  // namespace

// The block comes from calloc, so it must go back through free; the default deleter of unique_ptr
// would call delete on it.
void Adapter::FreePlanes::operator()(Planes* planes) const { std::free(planes); }

// calloc, not a zero-filling constructor: a block this large is fresh pages from the system, zero
// already, which calloc leaves unwritten.
Adapter::Adapter() : planes_(static_cast<Planes*>(std::calloc(1, sizeof(Planes)))) {
  if (planes_ == nullptr) throw std::bad_alloc();
  ResetRegisters();
}

void Adapter::OutB(uint16_t port, uint8_t value) {
  switch (port) {
    case kSequencerIndexPort:
      sequencer_.index = value;
      break;
    case kSequencerDataPort:
      // Only the map mask is decoded; the other sequencer registers keep no state here.
      if ((sequencer_.index & 0x07) == kSeqMapMask) sequencer_.map_mask = value & 0x0F;
      break;
    case kGraphicsIndexPort:
      gc_.index = value;
      break;
    case kGraphicsDataPort:
      switch (gc_.index & 0x0F) {
        case kGcSetReset:
          gc_.set_reset = value & 0x0F;
          break;
        case kGcEnableSetReset:
          gc_.enable_set_reset = value & 0x0F;
          break;
        case kGcColorCompare:
          gc_.color_compare = value & 0x0F;
          break;
        case kGcDataRotate:
          gc_.data_rotate = value & 0x1F;
          break;
        case kGcReadMapSelect:
          gc_.read_map_select = value & 0x03;
          break;
        case kGcMode:
          // The mask drops bits 7 and 2, so they read back as 0.
          gc_.mode = value & 0x7B;  // bits 1-0 write mode, 3 read mode, 4-6 stored only
          break;
        case kGcMisc:
          gc_.misc = value & 0x0F;
          break;
        case kGcColorDontCare:
          gc_.color_dont_care = value & 0x0F;
          break;
        case kGcBitMask:
          gc_.bit_mask = value;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

void Adapter::OutW(uint16_t port, uint16_t value) {
  // The low byte goes first because the data port acts on whichever index is current: OutW(3CEh,
  // FF08h) selects index 8, then stores FFh in the bit mask.
  OutB(port, static_cast<uint8_t>(value & 0xFF));
  OutB(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t Adapter::InB(uint16_t port) const {
  switch (port) {
    case kSequencerIndexPort:
      return sequencer_.index;
    case kSequencerDataPort:
      // The same low index bits select the register as in OutB, so an index with higher bits set
      // still reaches it; the index port itself returns every bit written.
      return (sequencer_.index & 0x07) == kSeqMapMask ? sequencer_.map_mask : 0x00;
    case kGraphicsIndexPort:
      return gc_.index;
    case kGraphicsDataPort:
      switch (gc_.index & 0x0F) {
        case kGcSetReset:
          return gc_.set_reset;
        case kGcEnableSetReset:
          return gc_.enable_set_reset;
        case kGcColorCompare:
          return gc_.color_compare;
        case kGcDataRotate:
          return gc_.data_rotate;
        case kGcReadMapSelect:
          return gc_.read_map_select;
        case kGcMode:
          return gc_.mode;
        case kGcMisc:
          return gc_.misc;
        case kGcColorDontCare:
          return gc_.color_dont_care;
        case kGcBitMask:
          return gc_.bit_mask;
        default:
          return 0x00;
      }
    default:
      return 0xFF;
  }
}

uint8_t Adapter::Read(uint32_t offset) {
  if (offset >= kPlaneSize) return 0x00;
  // All four latches load in either read mode, since a later Write blends with them or, in write
  // mode 1, copies them.
  for (int n = 0; n < kPlanes; ++n) latches_[n] = (*planes_)[n][offset];
  if (gc_.read_mode() == 0) return latches_[gc_.read_map_select & 3];
  // Read mode 1: a bit is set where every plane that color don't care selects matches color compare.
  uint8_t result = 0xFF;
  // XOR leaves 1 where a plane's bit differs from the compare colour, and the inversion turns that
  // into a match. With compare 0101b and all planes selected, only pixels of colour 5 keep their
  // bit; with no plane selected the result stays FFh.
  for (int n = 0; n < kPlanes; ++n) {
    if ((gc_.color_dont_care >> n) & 1)
      result &= static_cast<uint8_t>(~(latches_[n] ^ Spread(gc_.color_compare, n)));
  }
  return result;
}

uint8_t Adapter::PlaneValue(int n, uint8_t rotated, uint8_t cpu) const {
  switch (gc_.write_mode()) {
    case 0:
      return (gc_.enable_set_reset >> n) & 1 ? Spread(gc_.set_reset, n) : rotated;
    case 2:
      // Write mode 2 takes the CPU byte as a colour, one bit for each plane, so it needs the
      // unrotated byte and ignores enable set/reset.
      return Spread(cpu, n);
    default:  // write mode 3 stores the set/reset colour; write mode 1 does not get here
      return Spread(gc_.set_reset, n);
  }
}

void Adapter::Write(uint32_t offset, uint8_t value) {
  if (offset >= kPlaneSize) return;
  const uint8_t map_mask = sequencer_.map_mask;
  if (gc_.write_mode() == 1) {  // the latches are written back unchanged
    // One Read followed by one Write here copies eight pixels in all selected planes; the CPU
    // byte, function select and bit mask have no effect.
    for (int n = 0; n < kPlanes; ++n) {
      if ((map_mask >> n) & 1) (*planes_)[n][offset] = latches_[n];
    }
    return;
  }
  const uint8_t rotated = RotateRight(value, gc_.rotate_count());
  // Write mode 3 masks with the rotated CPU byte as well as the bit mask.
  const uint8_t mask = gc_.write_mode() == 3 ? (rotated & gc_.bit_mask) : gc_.bit_mask;
  for (int n = 0; n < kPlanes; ++n) {
    if (((map_mask >> n) & 1) == 0) continue;
    // The kept bits come from the latch, not from memory at offset, so a partial write preserves
    // its neighbours only after a Read of the same offset. With mask F0h, a new value of ABh and a
    // latch of 12h, A2h is stored.
    const uint8_t latch = latches_[n];
    const uint8_t alu = ApplyFunction(gc_.function(), PlaneValue(n, rotated, value), latch);
    (*planes_)[n][offset] = static_cast<uint8_t>((alu & mask) | (latch & ~mask));
  }
}

bool Adapter::PlainStores() const {
  // data_rotate == 0 covers both the rotate count and the function bits. With the mask at FFh no
  // latch bit survives, which is what lets callers skip Write.
  return gc_.write_mode() == 0 && gc_.data_rotate == 0 && gc_.bit_mask == 0xFF;
}

uint8_t* Adapter::SinglePlaneStoreTarget() {
  if (!PlainStores()) return nullptr;
  const uint8_t mask = sequencer_.map_mask;
  // mask & (mask - 1) clears the lowest set bit, so anything left means several planes: 6 & 5 = 4
  // is refused, while 4 & 3 = 0 passes.
  if (mask == 0 || (mask & (mask - 1)) != 0 || (gc_.enable_set_reset & mask) != 0) return nullptr;
  const int plane = mask == 1 ? 0 : mask == 2 ? 1 : mask == 4 ? 2 : 3;
  return (*planes_)[plane].data();
}

void Adapter::FillPlanes(uint32_t offset, uint8_t value, uint32_t count) {
  if (offset >= kPlaneSize) return;
  // The early return keeps this subtraction from wrapping. At offset FFFEh a count of 8 becomes 2.
  count = std::min(count, kPlaneSize - offset);
  if (!PlainStores()) {
    // Write never reloads the latches, so the whole run blends with what the last Read left.
    for (uint32_t i = 0; i < count; ++i) Write(offset + i, value);
    return;
  }
  for (int n = 0; n < kPlanes; ++n) {
    if (((sequencer_.map_mask >> n) & 1) == 0) continue;
    const uint8_t stored = (gc_.enable_set_reset >> n) & 1 ? Spread(gc_.set_reset, n) : value;
    std::memset((*planes_)[n].data() + offset, stored, count);
  }
}

void Adapter::WriteSpan(uint32_t offset, const uint8_t* data, uint32_t count) {
  if (offset >= kPlaneSize) return;
  count = std::min(count, kPlaneSize - offset);
  if (!PlainStores()) {
    for (uint32_t i = 0; i < count; ++i) Write(offset + i, data[i]);
    return;
  }
  for (int n = 0; n < kPlanes; ++n) {
    // Skipped planes keep their old bytes, as they would under Write.
    if (((sequencer_.map_mask >> n) & 1) == 0) continue;
    if ((gc_.enable_set_reset >> n) & 1) {
      std::memset((*planes_)[n].data() + offset, Spread(gc_.set_reset, n), count);
    } else {
      std::memcpy((*planes_)[n].data() + offset, data, count);
    }
  }
}

void Adapter::SetGraphicsMode(Geometry geometry) {
  graphics_ = true;
  geometry_ = geometry;
}

void Adapter::SetTextMode() {
  graphics_ = false;
  geometry_ = Geometry{};
}

void Adapter::ClearMemory() {
  // Goes straight to the planes, so the map mask does not limit it and the latches keep their old
  // bytes.
  for (auto& plane : *planes_) plane.fill(0x00);
}

void Adapter::ResetRegisters() {
  // The defaults in the structs leave all planes enabled and the bit mask at FFh, so plain stores
  // apply afterwards. Memory, palette and geometry are untouched.
  sequencer_ = Sequencer{};
  gc_ = GraphicsController{};
  latches_.fill(0x00);
}

}  // namespace display
