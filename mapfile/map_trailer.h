// Interpretation of a map file's 128-byte trailer and header word into a MapInfo: projection, the
// four key parameters in tenths, resolution, name and option letters. Pure functions; the layout
// comes from map_format.h, the parameter rules from number_parse.h, the resolution from resolution.h.
#ifndef MAPFILE_MAP_TRAILER_H_
#define MAPFILE_MAP_TRAILER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "mapfile/inline_text.h"
#include "mapfile/map_format.h"

namespace mapfile {

// What a map file's header word and trailer say about the map.
struct MapInfo {
  // The four key parameters in tenths, rounded half to even. Held at full width: tenths outside 16
  // bits are kept, never wrapped.
  std::array<int64_t, 4> params{};
  InlineText<kMaxNameText> map_name;  // at most 21 characters
  InlineText<kMaxFieldText> flags;    // at most 7 distinct capitals, ascending
  uint8_t resolution = 0;             // class code 1-3 (resolution.h), 0 for an unknown header word
  uint8_t projection = 0;             // Projection 0-3
};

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

// The field 0 keyword of each Projection code: "" (EquiRec), "POLAR", "ORTHO", "EQAZ"; the one table
// both ways.
inline constexpr std::array<std::string_view, 4> kProjectionKeywords = {"", "POLAR", "ORTHO", "EQAZ"};
// Projection code of a keyword: exactly "POLAR" 1, "ORTHO" 2, "EQAZ" 3; any other text 0.
uint8_t ProjectionFromKeyword(std::string_view keyword);
// The keyword of a code; a code above 3 has the keyword of 0.
constexpr std::string_view ProjectionKeyword(uint8_t code) {
  return kProjectionKeywords[code < kProjectionKeywords.size() ? code : 0];
}

// The name of each Projection code, as the dialogue shows it padded to 7 characters: "EquiRec",
// "Polar  ", "Ortho  ", "EquiAz ". A code above 3 has the name of 0, as the trailer reads it.
inline constexpr std::array<std::string_view, 4> kPaddedProjectionNames = {"EquiRec", "Polar  ", "Ortho  ",
                                                                           "EquiAz "};
constexpr std::string_view PaddedProjectionName(uint8_t projection) {
  return kPaddedProjectionNames[projection < kPaddedProjectionNames.size() ? projection : 0];
}
// The same name without its padding: "EquiRec", "Polar", "Ortho", "EquiAz".
constexpr std::string_view ProjectionName(uint8_t projection) {
  const std::string_view padded = PaddedProjectionName(projection);
  return padded.substr(0, padded.find_last_not_of(' ') + 1);
}

// The distinct capitals A-Z of text, ascending, at most 7 of them.
InlineText<kMaxFieldText> FlagsFromOptionText(std::string_view text);

// Fills *info from the trailer and the header word. Returns true when the map is acceptable: all four
// parameters converted to tenths and the header word names a resolution. On false every field is filled all
// the same except the parameters that did not convert (resolution is then 0 for an unknown header word).
bool InterpretTrailer(const MapTrailer& trailer, uint16_t header_word, MapInfo* info);

}  // namespace mapfile

#endif  // MAPFILE_MAP_TRAILER_H_
