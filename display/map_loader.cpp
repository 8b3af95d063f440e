// The map image loader: a map file decoded plane by plane straight into video memory, the decoding
// itself being mapfile/plane_decoder.h.
#include "display/map_loader.h"

#include <memory>
#include <new>
#include <string>

#include "display/adapter.h"
#include "display/display_unit.h"
#include "mapfile/map_format.h"
#include "mapfile/plane_decoder.h"
#include "mapfile/resolution.h"
#include "platform/dos_error.h"
#include "platform/runtime_stop.h"

namespace display {
namespace {

constexpr uint32_t kRecord = mapfile::kRecordSize;

std::string PlanePlace(int plane, std::string_view name) {
  return "reading plane " + std::to_string(plane) + " of " + std::string(name);
}

// CPU writes under whatever register state is in force.
struct AdapterSink {
  Adapter& adapter;
  void Fill(uint32_t at, uint8_t value, uint32_t count) { adapter.FillPlanes(at, value, count); }
  void Span(uint32_t at, const uint8_t* data, uint32_t count) { adapter.WriteSpan(at, data, count); }
};

}  // namespace

uint32_t DecodePlaneBlock(const uint8_t* block, uint32_t length, uint32_t unpacked, Adapter& adapter) {
  if (uint8_t* plane = adapter.SinglePlaneStoreTarget()) {
    return mapfile::DecodePlane(block, length, unpacked, {plane, Adapter::kPlaneSize});
  }
  AdapterSink sink{adapter};
  return mapfile::DecodeRuns(block, length, unpacked, sink);
}

void DisplayUnit::LoadMapImage(platform::File& file, std::string_view name,
                               std::array<uint8_t, 128>* trailer) {
  // 1. The map's mode from the first word; the file is then read again from its start.
  const std::string header_place = "reading the header of " + std::string(name);
  uint8_t first[2];
  platform::Check(file.Seek(0), header_place);
  platform::Check(file.Read(first, sizeof first), header_place);
  platform::Check(file.Seek(0), header_place);
  const uint8_t map_mode = mapfile::DisplayModeOf(mapfile::ResolutionOfHeaderWord(mapfile::ReadWord(first)));

  // 2. Switch modes only when the map's differs; otherwise video memory keeps what U doesn't cover.
  if (map_mode != current_mode_) {
    SelectDisplayMode(map_mode);
    EnterGraphicsMode();
  }

  // 3. The decode buffer, sized once for this load.
  const uint16_t size = mapfile::DecodeBufferSize(largest_free_block_());
  std::unique_ptr<uint8_t[]> buffer;
  if (size != 0) {
    buffer.reset(new (std::nothrow) uint8_t[size]);
    if (buffer == nullptr)
      platform::Stop(platform::kHeapOverflow, "making the decode buffer for " + std::string(name));
  }

  // 4. The four plane blocks.
  for (int plane = 0; plane < 4; ++plane) {
    SetGc(kGcMode, 0x00);
    SetGc(kGcEnableSetReset, 0x00);
    SetGc(kGcBitMask, 0xFF);
    adapter_->OutW(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | (0x08 << 8)));
    SetGc(kGcReadMapSelect, 3);
    if (size == 0) platform::Stop(platform::kHeapOverflow, PlanePlace(plane, name));

    platform::Check(file.Read(buffer.get(), kRecord), PlanePlace(plane, name));
    const auto [unpacked, length] = mapfile::ReadBlockHeader(buffer.get());
    if (!mapfile::BlockFitsBuffer(length, size))
      platform::Stop(platform::kHeapOverflow, PlanePlace(plane, name));
    const uint32_t records = mapfile::BlockRecords(length);
    if (records > 1) {
      platform::Check(file.Read(buffer.get() + kRecord, (records - 1) * kRecord), PlanePlace(plane, name));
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
  platform::Check(file.Read(record.data(), kRecord), "reading the trailer of " + std::string(name));
  if (trailer != nullptr) *trailer = record;
}

}  // namespace display
