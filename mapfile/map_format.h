// The map file format MAPn.EGA, in one place: 128-byte records, four run-length coded plane blocks
// (each headed by its unpacked length U and block length L, 16-bit little-endian), then the 128-byte
// trailer of 16 length-prefixed 8-byte fields. The file's first word names the resolution
// (resolution.h). Every reader and writer of map files takes its constants from here; constants only.
#ifndef MAPFILE_MAP_FORMAT_H_
#define MAPFILE_MAP_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace mapfile {

inline constexpr uint32_t kRecordSize = 128;
inline constexpr uint32_t kTrailerSize = 128;
inline constexpr int kTrailerFields = 16;
inline constexpr int kTrailerFieldSize = 8;
// The longest text a trailer field holds (after its length byte), and the longest name (its three
// fields); the option letters are one field.
inline constexpr size_t kMaxFieldText = kTrailerFieldSize - 1;
inline constexpr size_t kMaxNameText = 3 * kMaxFieldText;

// Unpacked plane sizes, which are also the file's first word.
inline constexpr uint16_t kPlaneSizeEga = 28000;   // 640 x 350
inline constexpr uint16_t kPlaneSizeVga = 38400;   // 640 x 480
inline constexpr uint16_t kPlaneSizeSvga = 60000;  // 800 x 600

// The first 80 decoded bytes of plane 3 may be a stamp row, stored exclusive-or this key; an
// unscrambled first byte of 2 to 19 marks a stamp row.
inline constexpr uint8_t kStampKey = 0x5A;
inline constexpr int kStampRowBytes = 80;
inline constexpr bool IsStampLength(uint8_t scrambled_first_byte) {
  const uint8_t length = scrambled_first_byte ^ kStampKey;
  return length >= 2 && length <= 19;
}

// Trailer field numbers.
inline constexpr int kFieldProjection = 0;
inline constexpr int kFieldOptions = 12;
inline constexpr int kFieldName1 = 13;

using MapTrailer = std::array<uint8_t, kTrailerSize>;

// Records occupied by a block of length L (16-bit arithmetic: L = 0 counts as 512 records).
inline constexpr uint32_t BlockRecords(uint16_t block_length) {
  return 1u + static_cast<uint16_t>(block_length - 1u) / kRecordSize;
}

}  // namespace mapfile

#endif  // MAPFILE_MAP_FORMAT_H_
