// The map image loader's adapter side: one plane block decoded (mapfile/plane_decoder.h) straight
// into the adapter. DisplayUnit::LoadMapImage (map_loader.cpp) runs it over a map file, with the
// library's buffer sizing and block walking; the file format is mapfile/map_format.h.
#ifndef DISPLAY_MAP_LOADER_H_
#define DISPLAY_MAP_LOADER_H_

#include <cstdint>

namespace display {

class Adapter;

// Decodes one plane block as mapfile::DecodeRuns does into video memory from offset 0, with the
// effect of CPU writes under the adapter's current register state (stores straight into the plane
// when those writes are plain stores into one plane, block fills otherwise). Writes past the end of
// the planes are dropped. Returns the number of bytes produced.
uint32_t DecodePlaneBlock(const uint8_t* block, uint32_t length, uint32_t unpacked, Adapter& adapter);

}  // namespace display

#endif  // DISPLAY_MAP_LOADER_H_
