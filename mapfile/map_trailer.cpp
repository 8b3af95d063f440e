// Trailer and header-word interpretation; see map_trailer.h.
#include "mapfile/map_trailer.h"

#include <algorithm>
#include <bit>

#include "mapfile/number_parse.h"
#include "mapfile/resolution.h"

namespace mapfile {
namespace {

constexpr size_t kFieldChars = kMaxFieldText;
constexpr size_t kMapNameCapacity = kMaxNameText;
constexpr size_t kFlagsCapacity = kMaxFieldText;

// The characters of a field, in place in the trailer.
std::string_view FieldView(const MapTrailer& trailer, int field) {
  const size_t start = static_cast<size_t>(field) * kTrailerFieldSize;
  const size_t length = std::min<size_t>(trailer[start], kFieldChars);
  return std::string_view(reinterpret_cast<const char*>(trailer.data()) + start + 1, length);
}

}  // namespace

std::string TrailerFieldText(const MapTrailer& trailer, int field) {
  return std::string(FieldView(trailer, field));
}

uint8_t ProjectionFromKeyword(std::string_view keyword) {
  for (uint8_t code = 1; code < kProjectionKeywords.size(); ++code) {
    if (keyword == kProjectionKeywords[code]) return code;
  }
  return 0;
}

InlineText<kFlagsCapacity> FlagsFromOptionText(std::string_view text) {
  // The distinct capitals present, in ascending order, at most kFlagsCapacity of them (the walk of
  // the codes present upwards, keeping the capitals, comes to the same).
  uint32_t present = 0;
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') present |= uint32_t{1} << (c - 'A');
  }
  std::array<char, kFlagsCapacity> flags{};
  size_t count = 0;
  for (; present != 0 && count < kFlagsCapacity; present &= present - 1) {
    flags[count++] = static_cast<char>('A' + std::countr_zero(present));
  }
  return InlineText<kFlagsCapacity>(std::string_view(flags.data(), count));
}

bool InterpretTrailer(const MapTrailer& trailer, uint16_t header_word, MapInfo* info) {
  bool accepted = true;
  info->projection = ProjectionFromKeyword(FieldView(trailer, kFieldProjection));
  for (size_t i = 0; i < 4; ++i) {
    const auto tenths = TenthsOfText(FieldView(trailer, kParameterFields[info->projection][i]));
    if (tenths) {
      info->params[i] = *tenths;
    } else {
      accepted = false;
    }
  }
  info->resolution = ClassCode(ResolutionOfHeaderWord(header_word));
  if (info->resolution == 0) accepted = false;
  // The three name fields hold at most 21 characters together, the name's whole capacity.
  static_assert(3 * kFieldChars == kMapNameCapacity);
  std::array<char, kMapNameCapacity> name{};
  size_t name_size = 0;
  for (int f = kFieldName1; f < kFieldName1 + 3; ++f) {
    for (const char c : FieldView(trailer, f)) name[name_size++] = c;
  }
  info->map_name.assign(std::string_view(name.data(), name_size));
  info->flags = FlagsFromOptionText(FieldView(trailer, kFieldOptions));
  return accepted;
}

}  // namespace mapfile
