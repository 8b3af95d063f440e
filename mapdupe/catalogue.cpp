// The catalogue scan and the name tables; see catalogue.h.
#include "mapdupe/catalogue.h"

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "mapfile/file_names.h"
#include "mapfile/map_format.h"
#include "mapfile/map_trailer.h"
#include "mapfile/number_parse.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"

namespace mapdupe {

namespace {

// True when the search delivered an entry, false when none is left ("no more files", also the
// answer to a search that matches nothing); any other result, "file not found" included, is a
// failure to read the directory and stops the program, so a partial scan never passes for a whole.
bool Delivered(platform::DosError err) {
  if (err == platform::kOk) return true;
  if (err == platform::kNoMoreFiles) return false;
  platform::Stop(err, "searching the directory for MAP*.EGA");
}

}  // namespace

bool HasCanonicalNumber(const MapEntry& entry) {
  return mapfile::NumberText(entry.found_name) == std::to_string(entry.map_number);
}

namespace {

// One reading of a map file as the scan makes it (open with record size 1, the date, the first 4
// bytes, the last 128, close), kept apart from its interpretation: the scan reads a batch of files
// with nothing but their system calls in between, then interprets the batch. What the kernel does
// for each call leaves the caches and branch predictors cold for the work between two calls; done
// in one stretch, the interpretation runs warm.
struct MapFileReading {
  platform::DosError error = platform::kOk;  // of the step that failed
  std::string_view step;                     // that step ("opening "), empty when every step succeeded
  int64_t mtime_seconds = 0;
  platform::FileIdentity identity;
  int64_t size = 0;
  std::array<uint8_t, 4> header{};
  uint32_t got = 0;  // trailer bytes read
  mapfile::MapTrailer trailer{};
};

void ReadMapFile(const std::string& disk_name, MapFileReading* reading) {
  using Step = platform::File::EndsStep;
  platform::File::Ends ends;
  Step failed = Step::kOpen;
  reading->trailer = mapfile::MapTrailer{};
  reading->error = platform::File().ReadEnds(disk_name, reading->header.data(), 4, reading->trailer.data(),
                                             mapfile::kTrailerSize, &ends, &failed);
  reading->step = {};
  if (reading->error != platform::kOk) {
    static constexpr std::string_view kSteps[] = {"opening ",
                                                  "reading the date of ",
                                                  "reading the header of ",
                                                  "reading the size of ",
                                                  "seeking the trailer of ",
                                                  "reading the trailer of ",
                                                  "closing "};
    static_assert(std::size(kSteps) == static_cast<size_t>(Step::kClose) + 1,
                  "a text for each step, in order");
    reading->step = kSteps[static_cast<size_t>(failed)];
    return;
  }
  reading->mtime_seconds = ends.mtime_seconds;
  reading->identity = ends.identity;
  reading->size = ends.size;
  reading->got = ends.tail_got;
}

// ReadCatalogueEntry's interpretation of a reading, with *entry filled as that function says.
std::optional<LeftOutMap> InterpretReading(std::string_view disk_name, const MapFileReading& reading,
                                           MapEntry* entry) {
  // Made only for a file left out: most files are accepted, and the record is large.
  std::optional<LeftOutMap> left_out;
  const auto leave = [&](LeftOutReason reason) -> LeftOutMap& {
    left_out.emplace();
    left_out->found_name = std::string(disk_name);
    left_out->reason = reason;
    return *left_out;
  };
  if (!reading.step.empty()) {
    // Reported with the place the program-wide stop names, put together only for the failure.
    LeftOutMap& map = leave(LeftOutReason::kUnreadable);
    map.error = reading.error;
    map.place = std::string(reading.step) + std::string(disk_name);
    return left_out;
  }
  entry->file_time = platform::PackDosTime(reading.mtime_seconds);
  entry->identity = reading.identity;
  if (reading.got < mapfile::kTrailerSize) {
    leave(LeftOutReason::kShortFile).size = reading.size;
    return left_out;
  }
  const uint16_t header_word = static_cast<uint16_t>(reading.header[0] | (reading.header[1] << 8));
  if (mapfile::InterpretTrailer(reading.trailer, header_word, entry)) return std::nullopt;
  if (entry->resolution == 0) {
    leave(LeftOutReason::kBadHeader).header_word = header_word;
    return left_out;
  }
  // The header word is good, so a parameter failed: name the first one.
  LeftOutMap& bad = leave(LeftOutReason::kBadParameter);
  for (int i = 0; i < 4; ++i) {
    const int field = mapfile::kParameterFields[entry->projection][static_cast<size_t>(i)];
    const std::string text = mapfile::TrailerFieldText(reading.trailer, field);
    if (!mapfile::TenthsOfText(text)) {
      bad.parameter = i + 1;
      bad.field = field;
      bad.field_text = text;
      break;
    }
  }
  return left_out;
}

// A name the search delivered, and its reading when its number converts.
struct Candidate {
  std::string disk_name;
  std::string number_text;  // of the capitalised name
  std::optional<int32_t> number;
  MapFileReading reading;
};

}  // namespace

std::optional<LeftOutMap> ReadCatalogueEntry(std::string_view disk_name, MapEntry* entry,
                                             mapfile::MapTrailer* trailer) {
  MapFileReading reading;
  ReadMapFile(std::string(disk_name), &reading);
  *trailer = reading.trailer;
  return InterpretReading(disk_name, reading, entry);
}

void ScanCatalogue(MapCatalogue* catalogue, ScanProgress* progress, ScanObserver* observer) {
  ScanObserver ignore_all;
  if (observer == nullptr) observer = &ignore_all;
  catalogue->Clear();
  const platform::TimeZoneHold zone;  // one reading of TZ for all the file dates of the scan
  platform::DirectorySearch search;
  platform::DosError search_result = search.FindFirst(mapfile::kMapPattern, platform::kAttrAll);
  progress->Begin();
  bool more = Delivered(search_result);
  // Up to kBatch candidates are taken from the search, then read, then interpreted in search order:
  // every show, acceptance and stop comes in the order and with the output of one file at a time. A search
  // that fails stops the program once the candidates delivered before the failure are done.
  constexpr size_t kBatch = 64;
  std::vector<Candidate> batch;  // grown to kBatch as candidates come: an empty directory makes none
  batch.reserve(kBatch);
  while (more) {
    size_t count = 0;
    for (; count < kBatch && more; ++count) {
      const platform::FoundFile& found = search.found();
      if (count == batch.size()) batch.emplace_back();
      Candidate& candidate = batch[count];
      candidate.disk_name = found.disk_name;
      // The capitalised name's number text.
      const std::optional<mapfile::FileName> parsed = mapfile::ParseFileName(found.name);
      candidate.number_text.assign(parsed ? parsed->number_text : std::string_view());
      candidate.number = mapfile::ParseInteger(candidate.number_text);
      search_result = search.FindNext();
      if (search_result != platform::kOk) more = false;
    }
    for (size_t i = 0; i < count; ++i) {
      if (batch[i].number) ReadMapFile(batch[i].disk_name, &batch[i].reading);
    }
    for (size_t i = 0; i < count; ++i) {
      Candidate& candidate = batch[i];
      if (!candidate.number) {
        LeftOutMap left_out;
        left_out.found_name = candidate.disk_name;
        left_out.number_text = candidate.number_text;
        observer->LeftOut(left_out);
        continue;
      }
      const int32_t number = *candidate.number;
      progress->Show(static_cast<int64_t>(catalogue->count()), number);
      MapEntry entry;
      std::optional<LeftOutMap> left_out = InterpretReading(candidate.disk_name, candidate.reading, &entry);
      if (!left_out && (number < 0 || number > 65535)) {
        left_out.emplace();
        left_out->found_name = candidate.disk_name;
        left_out->reason = LeftOutReason::kNumberOutOfRange;
        left_out->number = number;
      }
      if (left_out) {
        if (left_out->reason == LeftOutReason::kUnreadable && !observer->ContinuePastFailures()) {
          platform::Stop(left_out->error, left_out->place);
        }
        left_out->number_text = candidate.number_text;
        observer->LeftOut(*left_out);
        continue;
      }
      entry.map_number = static_cast<uint16_t>(number);
      entry.found_name = std::move(candidate.disk_name);
      observer->Accepted(entry, candidate.reading.trailer);
      catalogue->Add(std::move(entry));
    }
  }
  Delivered(search_result);  // stops on a failed search
}

}  // namespace mapdupe
