// Trailer and header-word interpretation; see map_trailer.h.
#include "mapdupe/map_trailer.h"

#include <algorithm>

#include "mapdupe/number_parse.h"

namespace mapdupe {
namespace {

// Turns length-prefixed text fields and a header word into the fields of a map entry.
// InterpretTrailer drives the rest and alone writes to the entry; the helpers share no state. The
// projection has to be decoded first, because its code selects which trailer fields hold the
// parameters.
constexpr size_t kFieldChars = kTrailerFieldSize - 1;
constexpr size_t kMapNameCapacity = 21;
constexpr size_t kFlagsCapacity = 7;

}  // namespace

std::string TrailerFieldText(const MapTrailer& trailer, int field) {
  // Field 5, with eight bytes to a field, has its length byte at 40 and its characters at 41 to
  // 47. The field number is not checked here.
  const size_t start = static_cast<size_t>(field) * kTrailerFieldSize;
  const size_t length = std::min<size_t>(trailer[start], kFieldChars);
  return std::string(reinterpret_cast<const char*>(trailer.data()) + start + 1, length);
}

// The code is used as a row of kParameterFields, so it must stay within 0 to 3. An unknown keyword
// is not rejected: it reads the parameters by row 0.
uint8_t ProjectionFromKeyword(std::string_view keyword) {
  if (keyword == "POLAR") return 1;
  if (keyword == "ORTHO") return 2;
  if (keyword == "EQAZ") return 3;
  return 0;
}

uint8_t ResolutionFromHeaderWord(uint16_t header_word) {
  switch (header_word) {
    case kPlaneSizeEga:
      return 1;
    case kPlaneSizeVga:
      return 2;
    case kPlaneSizeSvga:
      return 3;
    default:
      return 0;
  }
}

// AreDuplicates compares flags as plain strings, so the same letters in another order or repeated
// must give one result: "EB5E" gives "BE".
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
    // 256 lies above every byte value, so it is left only when no higher code remains.
    if (next == 256) break;
    if (next >= 'A' && next <= 'Z') flags.push_back(static_cast<char>(next));
    // Moves on past codes that were not kept as well; otherwise the same one would be found
    // forever.
    previous = next;
  }
  return flags;
}

bool InterpretTrailer(const MapTrailer& trailer, uint16_t header_word, MapEntry* entry) {
  bool accepted = true;
  entry->projection = ProjectionFromKeyword(TrailerFieldText(trailer, kFieldProjection));
  for (size_t i = 0; i < 4; ++i) {
    const auto real = ParseReal(TrailerFieldText(trailer, kParameterFields[entry->projection][i]));
    const auto tenths = real ? TenthsOf(*real) : std::nullopt;
    if (tenths) {
      entry->params[i] = *tenths;
    } else {
      // The loop goes on, so later parameters are still filled; this one keeps the value it had
      // before the call.
      accepted = false;
    }
  }
  entry->resolution = ResolutionFromHeaderWord(header_word);
  if (entry->resolution == 0) accepted = false;
  entry->map_name = TrailerFieldText(trailer, kFieldName1) + TrailerFieldText(trailer, kFieldName1 + 1) +
                    TrailerFieldText(trailer, kFieldName1 + 2);
  if (entry->map_name.size() > kMapNameCapacity) entry->map_name.resize(kMapNameCapacity);
  entry->flags = FlagsFromOptionText(TrailerFieldText(trailer, kFieldOptions));
  return accepted;
}

}  // namespace mapdupe
