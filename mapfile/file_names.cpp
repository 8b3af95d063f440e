// The names of the programs' files; see file_names.h.
#include "mapfile/file_names.h"

#include <string>

#include "platform/files.h"

namespace mapfile {

namespace {

constexpr std::string_view kMapExtension = "EGA";
constexpr std::string_view kDataFileExtension = "DAT";

}  // namespace

std::optional<FileName> ParseFileName(std::string_view name) {
  constexpr size_t kPrefixLength = 3;
  if (name.size() < kPrefixLength) return std::nullopt;
  const std::string_view prefix = name.substr(0, kPrefixLength);
  const bool map = platform::EqualIgnoringCase(prefix, "MAP");
  if (!map && !platform::EqualIgnoringCase(prefix, "SOL")) return std::nullopt;
  // The last dot splits the name, so "MAP1.2.EGA" has the number text "1.2". A dot straight after
  // the prefix, as in "MAP.EGA", gives an empty number text, and the name still counts as ours.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < kPrefixLength) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  FileName result;
  // A view into the caller's characters, not a copy: the result must not outlive the text that
  // name refers to.
  result.number_text = name.substr(kPrefixLength, dot - kPrefixLength);
  // The extension must belong to the prefix. "SOL3.EGA" fails here, goes on to the retirement test
  // and is refused there, since "EGA" is neither "OLD" nor three digits.
  if (platform::EqualIgnoringCase(extension, map ? kMapExtension : kDataFileExtension)) {
    result.kind = map ? FileKind::kMap : FileKind::kDataFile;
    return result;
  }
  result.retirement = RetirementCandidate(extension);
  if (result.retirement < 0) return std::nullopt;
  result.kind = map ? FileKind::kRetiredMap : FileKind::kRetiredDataFile;
  return result;
}

bool IsMapOrDataName(std::string_view name) { return ParseFileName(name).has_value(); }

std::string NumberText(std::string_view name) {
  const std::optional<FileName> parsed = ParseFileName(name);
  return parsed ? platform::ToUpperAscii(parsed->number_text) : std::string();
}

// Candidates from 1 are the counter as three digits with leading zeros: the last three digits of
// counter + 1000.
std::string RetirementExtension(int candidate) {
  // Holds for 0 to 999: 42 gives 1042 and so "042", but 1000 would give "000", which
  // RetirementCandidate refuses.
  return candidate == 0 ? "old" : std::to_string(candidate + 1000).substr(1);
}

// Three digits bound the value at 999, so the sum cannot overflow; "042" runs through 0, 4 and 42.
// Zero is refused because candidate 0 is spelt "old".
int RetirementCandidate(std::string_view extension) {
  if (platform::EqualIgnoringCase(extension, "OLD")) return 0;
  if (extension.size() != 3) return -1;
  int value = 0;
  for (const char c : extension) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value == 0 ? -1 : value;
}

std::string MapFileName(uint32_t number) { return "MAP" + std::to_string(number) + ".EGA"; }

std::string DataFileName(uint32_t number) { return "SOL" + std::to_string(number) + ".DAT"; }

// The retirement is dropped, so "map12.old" and "map12.001" both give "MAP12.EGA".
std::string OriginalName(const FileName& name) {
  const std::string number = platform::ToUpperAscii(name.number_text);
  return name.is_map() ? "MAP" + number + ".EGA" : "SOL" + number + ".DAT";
}

std::string PngFileName(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  // A dot in first place does not count as an extension, so ".EGA" becomes ".EGA.png" and not a
  // bare ".png".
  const bool ega = dot != std::string_view::npos && dot > 0 &&
                   platform::EqualIgnoringCase(file_name.substr(dot + 1), kMapExtension);
  return std::string(ega ? file_name.substr(0, dot) : file_name) + ".png";
}

std::string ShownRetiredMapName(std::string_view number_text) {
  return "map" + std::string(number_text) + ".ega";
}

std::string ShownRetiredDataFileName(std::string_view number_text) {
  return "sol" + std::string(number_text) + ".dat";
}

std::string ShownDeletedMapName(std::string_view number_text) {
  return "MAP" + std::string(number_text) + ".ega";
}

std::string ShownMapNumber(std::string_view number_text) { return "MAP" + std::string(number_text); }

}  // namespace mapfile
