// Trailer and header-word interpretation; see map_trailer.h.
#include "mapfile/map_trailer.h"

#include <algorithm>

#include "mapfile/number_parse.h"
#include "mapfile/resolution.h"

namespace mapfile {
namespace {

constexpr size_t kFieldChars = kTrailerFieldSize - 1;
constexpr size_t kMapNameCapacity = 21;
constexpr size_t kFlagsCapacity = 7;

}  // namespace

std::string TrailerFieldText(const MapTrailer& trailer, int field) {
  const size_t start = static_cast<size_t>(field) * kTrailerFieldSize;
  const size_t length = std::min<size_t>(trailer[start], kFieldChars);
  return std::string(reinterpret_cast<const char*>(trailer.data()) + start + 1, length);
}

uint8_t ProjectionFromKeyword(std::string_view keyword) {
  if (keyword == "POLAR") return 1;
  if (keyword == "ORTHO") return 2;
  if (keyword == "EQAZ") return 3;
  return 0;
}

std::string FlagsFromOptionText(std::string_view text) {
  // Walk the codes present in the text upwards: each step takes the smallest code above the previous
  // one, and keeps it when it is a capital letter.
  std::string flags;
  int previous = -1;
  while (flags.size() < kFlagsCapacity) {
    int next = 256;
    for (const char c : text) {
      const int code = static_cast<unsigned char>(c);
      if (code > previous && code < next) next = code;
    }
    if (next == 256) break;
    if (next >= 'A' && next <= 'Z') flags.push_back(static_cast<char>(next));
    previous = next;
  }
  return flags;
}

bool InterpretTrailer(const MapTrailer& trailer, uint16_t header_word, MapInfo* info) {
  bool accepted = true;
  info->projection = ProjectionFromKeyword(TrailerFieldText(trailer, kFieldProjection));
  for (size_t i = 0; i < 4; ++i) {
    const auto real = ParseReal(TrailerFieldText(trailer, kParameterFields[info->projection][i]));
    const auto tenths = real ? TenthsOf(*real) : std::nullopt;
    if (tenths) {
      info->params[i] = *tenths;
    } else {
      accepted = false;
    }
  }
  info->resolution = ClassCode(ResolutionOfHeaderWord(header_word));
  if (info->resolution == 0) accepted = false;
  info->map_name = TrailerFieldText(trailer, kFieldName1) + TrailerFieldText(trailer, kFieldName1 + 1) +
                   TrailerFieldText(trailer, kFieldName1 + 2);
  if (info->map_name.size() > kMapNameCapacity) info->map_name.resize(kMapNameCapacity);
  info->flags = FlagsFromOptionText(TrailerFieldText(trailer, kFieldOptions));
  return accepted;
}

}  // namespace mapfile
