// libFuzzer target for the catalogue's reading of a map file: the header word (first two bytes of
// the input) and the 128-byte trailer (the next 128, zero-padded). Checks that every field of the
// map's description stays within its capacity and that acceptance means exactly: all four key parameters
// convert and the header word names a resolution.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mapfile/map_trailer.h"
#include "mapfile/number_parse.h"
#include "mapfile/resolution.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "map_trailer_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint16_t header_word = size >= 2 ? static_cast<uint16_t>(data[0] | (data[1] << 8)) : 0;
  mapfile::MapTrailer trailer{};
  if (size > 2) std::memcpy(trailer.data(), data + 2, std::min<size_t>(size - 2, trailer.size()));

  mapfile::MapInfo entry;
  const bool accepted = mapfile::InterpretTrailer(trailer, header_word, &entry);

  if (entry.projection > 3) Fail("projection out of range");
  if (entry.map_name.size() > 21) Fail("name above 21 characters");
  if (entry.flags.size() > 7) Fail("more than 7 flags");
  for (size_t i = 0; i < entry.flags.size(); ++i) {
    const char c = entry.flags[i];
    if (c < 'A' || c > 'Z' || (i > 0 && entry.flags[i - 1] >= c))
      Fail("flags not distinct ascending capitals");
  }
  for (int field = 0; field < mapfile::kTrailerFields; ++field) {
    if (mapfile::TrailerFieldText(trailer, field).size() > 7) Fail("field text above 7 characters");
  }
  bool all_parameters = true;
  for (int i = 0; i < 4; ++i) {
    const int field = mapfile::kParameterFields[entry.projection][static_cast<size_t>(i)];
    const auto real = mapfile::ParseReal(mapfile::TrailerFieldText(trailer, field));
    const auto tenths = real ? mapfile::TenthsOf(*real) : std::nullopt;
    if (!tenths) {
      all_parameters = false;
    } else if (accepted && entry.params[static_cast<size_t>(i)] != *tenths) {
      Fail("parameter differs from its field");
    }
  }
  const bool known_word = mapfile::ResolutionOfHeaderWord(header_word) != mapfile::Resolution::kUnknown;
  if (accepted != (all_parameters && known_word)) Fail("acceptance rule broken");
  if (accepted && (entry.resolution < 1 || entry.resolution > 3)) Fail("accepted without a resolution");
  return 0;
}
