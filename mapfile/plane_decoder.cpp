// The decode buffer sizing and decoding into memory; see plane_decoder.h.
#include "mapfile/plane_decoder.h"

#include <cstring>

namespace mapfile {
namespace {

// Stores into memory, dropping what lies past its end.
struct MemorySink {
  std::span<uint8_t> plane;
  void Fill(uint32_t at, uint8_t value, uint32_t count) {
    if (at >= plane.size()) return;
    count = static_cast<uint32_t>(std::min<size_t>(count, plane.size() - at));
    if (count <= 8) {
      for (uint32_t i = 0; i < count; ++i) plane[at + i] = value;
    } else {
      std::memset(plane.data() + at, value, count);
    }
  }
  void Span(uint32_t at, const uint8_t* data, uint32_t count) {
    if (at >= plane.size()) return;
    count = static_cast<uint32_t>(std::min<size_t>(count, plane.size() - at));
    if (count <= 8) {  // most literal stretches are a byte or two: no call for them
      for (uint32_t i = 0; i < count; ++i) plane[at + i] = data[i];
    } else {
      std::memcpy(plane.data() + at, data, count);
    }
  }
};

}  // namespace

uint16_t DecodeBufferSize(uint64_t m) {
  if (m > 64000) return 64000;
  if (m > 4000) return static_cast<uint16_t>((m - 1024) & ~uint64_t{15});
  return 0;
}

uint32_t DecodePlane(const uint8_t* block, uint32_t length, uint32_t unpacked, std::span<uint8_t> plane) {
  MemorySink sink{plane};
  return DecodeRuns(block, length, unpacked, sink);
}

}  // namespace mapfile
