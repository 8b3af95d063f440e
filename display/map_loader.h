// The map image loader's pure parts: the decode buffer sizing rule and the run-length decoder that
// writes one plane block straight into the adapter. DisplayUnit::LoadMapImage (map_loader.cpp) runs
// them over a map file; the file format is mapfile/map_format.h.
#ifndef DISPLAY_MAP_LOADER_H_
#define DISPLAY_MAP_LOADER_H_

#include <cstdint>

namespace display {

class Adapter;

// The decode buffer size S for a largest free heap block of m bytes: 64000 when m is above 64000,
// else m - 1024 rounded down to a multiple of 16 when m is above 4000, else 0 (no buffer).
uint16_t DecodeBufferSize(uint64_t m);

// Decodes the codes of one plane block, block[4] up to block[length - 1], into video memory from
// offset 0 with the effect of CPU writes under the adapter's current register state (stores straight
// into the plane when those writes are plain stores into one plane, block fills otherwise): a code
// 00h or FFh followed by a count c writes c copies of the code, any other code is written once.
// Decoding ends after the first code that brings the output to unpacked bytes or more (a final run is
// written in full; at least one code is taken), or when the codes reach length first, never reading
// block[length] or beyond; a run whose count would lie at block[length] is not written. Writes past the
// end of the planes are dropped. Returns the number of bytes produced.
uint32_t DecodePlaneBlock(const uint8_t* block, uint32_t length, uint32_t unpacked, Adapter& adapter);

}  // namespace display

#endif  // DISPLAY_MAP_LOADER_H_
