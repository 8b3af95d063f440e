// The catalogue scan and the name tables; see catalogue.h.
#include "mapdupe/catalogue.h"

#include <string>

#include "mapdupe/map_format.h"
#include "mapdupe/map_trailer.h"
#include "mapdupe/number_parse.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"

namespace mapdupe {

const std::array<std::string_view, 4> kResolutionNames = {"Unk ", "EGA ", "VGA ", "SVGA"};
const std::array<std::string_view, 4> kProjectionNames = {"EquiRec", "Polar  ", "Ortho  ", "EquiAz "};

namespace {

constexpr std::string_view kPattern = "map*.ega";
constexpr size_t kPrefixLength = 3;  // "MAP"
constexpr size_t kSuffixLength = 4;  // ".EGA"

// True when the search delivered an entry, false when none is left; any other result is a failure
// to read the directory and stops the program.
bool Delivered(platform::DosError err) {
  if (err == platform::kOk) return true;
  if (err == platform::kNoMoreFiles || err == platform::kFileNotFound) return false;
  platform::Stop(err, "ScanCatalogue: directory search");
}

}  // namespace

bool HasCanonicalNumber(const MapEntry& entry) {
  return entry.number_text == std::to_string(entry.map_number);
}

void ScanCatalogue(MapCatalogue* catalogue, ScanProgress* progress) {
  using platform::Check;
  catalogue->Clear();
  platform::DirectorySearch search;
  platform::DosError search_result = search.FindFirst(kPattern, platform::kAttrAll);
  progress->Begin();
  for (; Delivered(search_result); search_result = search.FindNext()) {
    const platform::FoundFile& found = search.found();
    if (found.name.size() < kPrefixLength + kSuffixLength) continue;
    const std::string number_text =
        found.name.substr(kPrefixLength, found.name.size() - kPrefixLength - kSuffixLength);
    const std::optional<int32_t> number = ParseInteger(number_text);
    if (!number) continue;
    progress->Show(static_cast<int64_t>(catalogue->count()), *number);

    platform::File file;
    Check(file.Open(found.disk_name, 1), "ScanCatalogue: open");
    MapEntry entry;
    Check(file.GetTime(&entry.file_time), "ScanCatalogue: file time");
    uint8_t header[4];
    Check(file.Read(header, sizeof header), "ScanCatalogue: header read");
    int64_t size = 0;
    Check(file.Size(&size), "ScanCatalogue: file size");
    Check(file.Seek(size - static_cast<int64_t>(kTrailerSize)), "ScanCatalogue: seek");
    MapTrailer trailer{};
    uint32_t got = 0;
    Check(file.Read(trailer.data(), kTrailerSize, &got), "ScanCatalogue: trailer read");
    Check(file.Close(), "ScanCatalogue: close");

    if (got < kTrailerSize) continue;
    const uint16_t header_word = static_cast<uint16_t>(header[0] | (header[1] << 8));
    if (!InterpretTrailer(trailer, header_word, &entry)) continue;
    if (*number < 0 || *number > 65535) continue;
    entry.map_number = static_cast<uint16_t>(*number);
    entry.found_name = found.disk_name;
    entry.number_text = number_text;
    catalogue->Add(std::move(entry));
  }
}

}  // namespace mapdupe
