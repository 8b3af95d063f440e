// The map image loader: a map file decoded plane by plane straight into video memory.
#include "display/map_loader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "display/adapter.h"
#include "display/display_unit.h"
#include "mapfile/map_format.h"
#include "mapfile/resolution.h"
#include "platform/dos_error.h"
#include "platform/runtime_stop.h"

namespace display {
namespace {

constexpr uint32_t kRecord = mapfile::kRecordSize;

uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

std::string PlanePlace(int plane) { return "LoadMapImage plane " + std::to_string(plane); }

// The decoder over a sink: Fill(at, value, count) and Span(at, data, count), each dropping what lies
// past the end of the plane. Inlined into both paths below.
template <typename Sink>
uint32_t Decode(const uint8_t* block, uint32_t length, uint32_t unpacked, Sink& sink) {
  const uint8_t* p = block + 4;
  const uint8_t* const end = block + std::max<uint32_t>(length, 4);
  uint32_t out = 0;
  while (p < end) {
    const uint8_t code = *p++;
    if (code == 0x00 || code == 0xFF) {
      if (p == end) break;  // the count would lie past the block's data
      // Runs of one value that follow one another make one fill, as far as the codes the loop would
      // take anyway: up to the run that brings the output to U, and only runs whose count is there.
      uint32_t count = *p++;
      while (out + count < unpacked && end - p >= 2 && p[0] == code) {
        count += p[1];
        p += 2;
      }
      sink.Fill(out, code, count);
      out += count;
    } else {
      // A stretch of literals in one span, up to the output still wanted (at least this one code).
      const uint8_t* const start = p - 1;
      const uint32_t wanted = out < unpacked ? unpacked - out : 1;
      const uint8_t* const limit = start + std::min<size_t>(wanted, end - start);
      while (p < limit && *p != 0x00 && *p != 0xFF) ++p;
      const uint32_t count = static_cast<uint32_t>(p - start);
      sink.Span(out, start, count);
      out += count;
    }
    if (out >= unpacked) break;
  }
  return out;
}

// Stores straight into one plane (the register state makes CPU writes plain stores into it).
struct PlaneSink {
  uint8_t* plane;
  void Fill(uint32_t at, uint8_t value, uint32_t count) {
    if (at >= Adapter::kPlaneSize) return;
    count = std::min(count, Adapter::kPlaneSize - at);
    if (count <= 8) {
      for (uint32_t i = 0; i < count; ++i) plane[at + i] = value;
    } else {
      std::memset(plane + at, value, count);
    }
  }
  void Span(uint32_t at, const uint8_t* data, uint32_t count) {
    if (at >= Adapter::kPlaneSize) return;
    count = std::min(count, Adapter::kPlaneSize - at);
    if (count <= 8) {  // most literal stretches are a byte or two: no call for them
      for (uint32_t i = 0; i < count; ++i) plane[at + i] = data[i];
    } else {
      std::memcpy(plane + at, data, count);
    }
  }
};

// CPU writes under whatever register state is in force.
struct AdapterSink {
  Adapter& adapter;
  void Fill(uint32_t at, uint8_t value, uint32_t count) { adapter.FillPlanes(at, value, count); }
  void Span(uint32_t at, const uint8_t* data, uint32_t count) { adapter.WriteSpan(at, data, count); }
};

}  // namespace

uint16_t DecodeBufferSize(uint64_t m) {
  if (m > 64000) return 64000;
  if (m > 4000) return static_cast<uint16_t>((m - 1024) & ~uint64_t{15});
  return 0;
}

uint32_t DecodePlaneBlock(const uint8_t* block, uint32_t length, uint32_t unpacked, Adapter& adapter) {
  if (uint8_t* plane = adapter.SinglePlaneStoreTarget()) {
    PlaneSink sink{plane};
    return Decode(block, length, unpacked, sink);
  }
  AdapterSink sink{adapter};
  return Decode(block, length, unpacked, sink);
}

void DisplayUnit::LoadMapImage(platform::File& file, std::array<uint8_t, 128>* trailer) {
  // 1. The map's mode from the first word; the file is then read again from its start.
  uint8_t first[2];
  platform::Check(file.Seek(0), "LoadMapImage");
  platform::Check(file.Read(first, sizeof first), "LoadMapImage");
  platform::Check(file.Seek(0), "LoadMapImage");
  const uint8_t map_mode = mapfile::DisplayModeOf(mapfile::ResolutionOfHeaderWord(Word(first)));

  // 2. Switch modes only when the map's differs; otherwise video memory keeps what U doesn't cover.
  if (map_mode != current_mode_) {
    SelectDisplayMode(map_mode);
    EnterGraphicsMode();
  }

  // 3. The decode buffer, sized once for this load.
  const uint16_t size = DecodeBufferSize(largest_free_block_());
  std::unique_ptr<uint8_t[]> buffer;
  if (size != 0) {
    buffer.reset(new (std::nothrow) uint8_t[size]);
    if (buffer == nullptr) platform::Stop(platform::kHeapOverflow, "LoadMapImage buffer");
  }

  // 4. The four plane blocks.
  for (int plane = 0; plane < 4; ++plane) {
    SetGc(kGcMode, 0x00);
    SetGc(kGcEnableSetReset, 0x00);
    SetGc(kGcBitMask, 0xFF);
    adapter_->OutW(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | (0x08 << 8)));
    SetGc(kGcReadMapSelect, 3);
    if (size == 0) platform::Stop(platform::kHeapOverflow, PlanePlace(plane));

    platform::Check(file.Read(buffer.get(), kRecord), PlanePlace(plane));
    const uint16_t unpacked = Word(buffer.get());
    const uint16_t length = Word(buffer.get() + 2);
    const uint32_t records = mapfile::BlockRecords(length);
    if (records > size / kRecord) platform::Stop(platform::kHeapOverflow, PlanePlace(plane));
    if (records > 1) {
      platform::Check(file.Read(buffer.get() + kRecord, (records - 1) * kRecord), PlanePlace(plane));
    }

    SetGc(kGcMode, 0x00);
    SetGc(kGcEnableSetReset, 0x00);
    SetGc(kGcBitMask, 0xFF);
    adapter_->OutW(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | ((1 << plane) << 8)));
    DecodePlaneBlock(buffer.get(), length, unpacked, *adapter_);

    // The stamp row: read map select is 3 and the map mask 08h, so only plane 3 is cleared.
    if (plane == 3 && mapfile::IsStampLength(adapter_->Read(0))) {
      adapter_->FillPlanes(0, 0x00, mapfile::kStampRowBytes);
    }
  }

  // 5. The trailer record.
  std::array<uint8_t, 128> record;
  platform::Check(file.Read(record.data(), kRecord), "LoadMapImage trailer");
  if (trailer != nullptr) *trailer = record;
}

}  // namespace display
