// The catalogue scan and the name tables; see catalogue.h.
#include "mapdupe/catalogue.h"

#include <string>

#include "mapfile/map_format.h"
#include "mapfile/map_trailer.h"
#include "mapfile/number_parse.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"

namespace mapdupe {

namespace {

constexpr std::string_view kPattern = "map*.ega";
constexpr size_t kPrefixLength = 3;  // "MAP"
constexpr size_t kSuffixLength = 4;  // ".EGA"

// True when the search delivered an entry, false when none is left ("no more files", also the
// answer to a search that matches nothing); any other result, "file not found" included, is a
// failure to read the directory and stops the program, so a partial scan never passes for a whole.
bool Delivered(platform::DosError err) {
  if (err == platform::kOk) return true;
  if (err == platform::kNoMoreFiles) return false;
  platform::Stop(err, "searching the directory for MAP*.EGA");
}

}  // namespace

std::string NumberText(std::string_view found_name) {
  if (found_name.size() < kPrefixLength + kSuffixLength) return std::string();
  std::string text(found_name.substr(kPrefixLength, found_name.size() - kPrefixLength - kSuffixLength));
  for (char& c : text) c = platform::ToUpperAscii(c);
  return text;
}

bool HasCanonicalNumber(const MapEntry& entry) {
  return NumberText(entry.found_name) == std::to_string(entry.map_number);
}

std::optional<LeftOutMap> ReadCatalogueEntry(std::string_view disk_name, MapEntry* entry,
                                             mapfile::MapTrailer* trailer) {
  // Made only for a file left out: most files are accepted, and the record is large.
  std::optional<LeftOutMap> left_out;
  const auto leave = [&](LeftOutReason reason) -> LeftOutMap& {
    left_out.emplace();
    left_out->found_name = std::string(disk_name);
    left_out->reason = reason;
    return *left_out;
  };
  // Each step's failure is reported with the place the program-wide stop names; the place is put
  // together only when the step failed.
  const auto unreadable = [&](platform::DosError err, std::string_view step) {
    LeftOutMap& map = leave(LeftOutReason::kUnreadable);
    map.error = err;
    map.place = std::string(step) + std::string(disk_name);
    return true;
  };
  const auto failed = [&](platform::DosError err, std::string_view step) {
    return err != platform::kOk && unreadable(err, step);
  };
  platform::File file;
  if (failed(file.Open(disk_name, 1), "opening ")) return left_out;
  if (failed(file.GetTime(&entry->file_time), "reading the date of ")) return left_out;
  file.Identity(&entry->identity);
  uint8_t header[4];
  if (failed(file.Read(header, sizeof header), "reading the header of ")) return left_out;
  int64_t size = 0;
  if (failed(file.Size(&size), "reading the size of ")) return left_out;
  if (failed(file.Seek(size - static_cast<int64_t>(mapfile::kTrailerSize)), "seeking the trailer of "))
    return left_out;
  *trailer = mapfile::MapTrailer{};
  uint32_t got = 0;
  if (failed(file.Read(trailer->data(), mapfile::kTrailerSize, &got), "reading the trailer of "))
    return left_out;
  if (failed(file.Close(), "closing ")) return left_out;

  if (got < mapfile::kTrailerSize) {
    leave(LeftOutReason::kShortFile).size = size;
    return left_out;
  }
  const uint16_t header_word = static_cast<uint16_t>(header[0] | (header[1] << 8));
  if (mapfile::InterpretTrailer(*trailer, header_word, entry)) return std::nullopt;
  if (entry->resolution == 0) {
    leave(LeftOutReason::kBadHeader).header_word = header_word;
    return left_out;
  }
  // The header word is good, so a parameter failed: name the first one.
  LeftOutMap& bad = leave(LeftOutReason::kBadParameter);
  for (int i = 0; i < 4; ++i) {
    const int field = mapfile::kParameterFields[entry->projection][static_cast<size_t>(i)];
    const std::string text = mapfile::TrailerFieldText(*trailer, field);
    if (!mapfile::TenthsOfText(text)) {
      bad.parameter = i + 1;
      bad.field = field;
      bad.field_text = text;
      break;
    }
  }
  return left_out;
}

void ScanCatalogue(MapCatalogue* catalogue, ScanProgress* progress, ScanObserver* observer) {
  ScanObserver ignore_all;
  if (observer == nullptr) observer = &ignore_all;
  catalogue->Clear();
  const platform::TimeZoneHold zone;  // one reading of TZ for all the file dates of the scan
  platform::DirectorySearch search;
  platform::DosError search_result = search.FindFirst(kPattern, platform::kAttrAll);
  progress->Begin();
  for (; Delivered(search_result); search_result = search.FindNext()) {
    const platform::FoundFile& found = search.found();
    // The capitalised name's number text, read in place.
    const std::string_view number_text =
        found.name.size() < kPrefixLength + kSuffixLength
            ? std::string_view()
            : std::string_view(found.name)
                  .substr(kPrefixLength, found.name.size() - kPrefixLength - kSuffixLength);
    const std::optional<int32_t> number = mapfile::ParseInteger(number_text);
    if (!number) {
      LeftOutMap left_out;
      left_out.found_name = found.disk_name;
      left_out.number_text = number_text;
      observer->LeftOut(left_out);
      continue;
    }
    progress->Show(static_cast<int64_t>(catalogue->count()), *number);

    MapEntry entry;
    mapfile::MapTrailer trailer{};
    std::optional<LeftOutMap> left_out = ReadCatalogueEntry(found.disk_name, &entry, &trailer);
    if (!left_out && (*number < 0 || *number > 65535)) {
      left_out.emplace();
      left_out->found_name = found.disk_name;
      left_out->reason = LeftOutReason::kNumberOutOfRange;
      left_out->number = *number;
    }
    if (left_out) {
      if (left_out->reason == LeftOutReason::kUnreadable && !observer->ContinuePastFailures()) {
        platform::Stop(left_out->error, left_out->place);
      }
      left_out->number_text = number_text;
      observer->LeftOut(*left_out);
      continue;
    }
    entry.map_number = static_cast<uint16_t>(*number);
    entry.found_name = found.disk_name;
    observer->Accepted(entry, trailer);
    catalogue->Add(std::move(entry));
  }
}

}  // namespace mapdupe
