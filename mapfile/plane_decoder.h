// The plane decoder: how a reader walks a map file's plane blocks and turns their run-length codes
// into decoded bytes, and how large a buffer it decodes from. Pure functions over bytes in memory;
// no file access, no state. Where the decoded bytes go is the caller's: DecodeRuns writes through
// any sink, DecodePlane into memory. The layout is map_format.h.
#ifndef MAPFILE_PLANE_DECODER_H_
#define MAPFILE_PLANE_DECODER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "mapfile/map_format.h"

namespace mapfile {

// The decode buffer size S for a largest free heap block of m bytes: 64000 when m is above 64000,
// else m - 1024 rounded down to a multiple of 16 when m is above 4000, else 0 (no buffer).
uint16_t DecodeBufferSize(uint64_t m);

// The 16-bit little-endian word at bytes[0..1] (the first word, U and L).
constexpr uint16_t ReadWord(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The head of a plane block, its first four bytes.
struct BlockHeader {
  uint16_t unpacked;  // U
  uint16_t length;    // L
};
constexpr BlockHeader ReadBlockHeader(const uint8_t* block) { return {ReadWord(block), ReadWord(block + 2)}; }

// True when the block of length L, in its whole records (BlockRecords), fits a buffer of size bytes.
constexpr bool BlockFitsBuffer(uint16_t length, uint16_t buffer_size) {
  return BlockRecords(length) <= buffer_size / kRecordSize;
}

// Decodes the codes of one plane block, block[4] up to block[length - 1]: a code 00h or FFh
// followed by a count c stands for c copies of the code, any other code for itself. Decoding ends
// after the first code that brings the output to unpacked bytes or more (a final run is produced in
// full; at least one code is taken), or when the codes reach length first, never reading
// block[length] or beyond; a run whose count would lie at block[length] is not produced. Returns the
// number of bytes produced.
//
// The output goes to sink as sink.Fill(at, value, count) and sink.Span(at, data, count), at the
// offsets 0, 1, ... in order; runs of one value that follow one another may come as one fill, and a
// stretch of literals as one span. The sink drops whatever it cannot hold.
template <typename Sink>
uint32_t DecodeRuns(const uint8_t* block, uint32_t length, uint32_t unpacked, Sink& sink) {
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

// DecodeRuns into plane from offset 0; bytes past the end of plane are dropped (the count returned
// still includes them).
uint32_t DecodePlane(const uint8_t* block, uint32_t length, uint32_t unpacked, std::span<uint8_t> plane);

}  // namespace mapfile

#endif  // MAPFILE_PLANE_DECODER_H_
