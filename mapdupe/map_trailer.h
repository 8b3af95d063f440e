// Interpretation of a map file's 128-byte trailer and header word into the descriptive fields of a
// MapEntry: projection, the four key parameters in tenths, resolution, name and option letters.
// Pure functions; the layout comes from map_format.h, the parsing rules from number_parse.h.
#ifndef MAPDUPE_MAP_TRAILER_H_
#define MAPDUPE_MAP_TRAILER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "mapdupe/catalogue.h"
#include "mapdupe/map_format.h"

namespace mapdupe {

// The trailer field of each key parameter, row = Projection code, column = parameter 1-4.
inline constexpr std::array<std::array<int, 4>, 4> kParameterFields = {{
    {1, 2, 3, 4},   // EquiRec
    {1, 2, 3, 4},   // Polar
    {5, 6, 7, 10},  // Ortho
    {5, 6, 5, 6},   // EquiAz
}};

// The characters of trailer field 0..15. A length byte above 7 counts as 7, since the field holds
// only seven characters; the text is never read beyond its own field.
std::string TrailerFieldText(const MapTrailer& trailer, int field);

// Projection code of a keyword: exactly "POLAR" 1, "ORTHO" 2, "EQAZ" 3; any other text 0.
uint8_t ProjectionFromKeyword(std::string_view keyword);

// ResolutionClass of the file's first word: 28000 gives 1, 38400 gives 2, 60000 gives 3, any other
// word 0 (not a valid map).
uint8_t ResolutionFromHeaderWord(uint16_t header_word);

// The distinct capitals A-Z of text, ascending, at most 7 of them.
std::string FlagsFromOptionText(std::string_view text);

// Fills projection, params, resolution, map_name and flags of *entry from the trailer and the header
// word. Returns true when the map is acceptable: all four parameters converted to tenths and the
// header word names a resolution. On false every field is filled all the same except the parameters
// that did not convert (resolution is then 0 for an unknown header word).
bool InterpretTrailer(const MapTrailer& trailer, uint16_t header_word, MapEntry* entry);

}  // namespace mapdupe

#endif  // MAPDUPE_MAP_TRAILER_H_
