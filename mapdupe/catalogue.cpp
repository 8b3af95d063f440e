// The catalogue scan and the name tables; see catalogue.h.
#include "mapdupe/catalogue.h"

#include <array>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "mapfile/file_names.h"
#include "mapfile/map_format.h"
#include "mapfile/map_trailer.h"
#include "mapfile/number_parse.h"
#include "platform/ascii.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"

namespace mapdupe {

bool HasCanonicalNumber(const MapEntry& entry) {
  return mapfile::NumberText(entry.found_name) == std::to_string(entry.map_number);
}

namespace {

// The scan's reading of a map file's ends (open with record size 1, the date, the first 4 bytes, the
// last 128, close) is kept apart from its interpretation: the scan reads a batch of files with
// nothing but their system calls in between, then interprets the batch. What the kernel does for
// each call leaves the caches and branch predictors cold for the work between two calls; done in one
// stretch, the interpretation runs warm.
static_assert(platform::kEndsTailSize == mapfile::kTrailerSize, "the tail read is the trailer");
static_assert(std::is_same_v<decltype(platform::EndsJob::tail), mapfile::MapTrailer>);

// The place of a failed step, as the program-wide stop names it.
std::string FailedStepPlace(const platform::EndsJob& reading) {
  using Step = platform::File::EndsStep;
  static constexpr std::string_view kSteps[] = {"opening ",
                                                "reading the date of ",
                                                "reading the header of ",
                                                "reading the size of ",
                                                "seeking the trailer of ",
                                                "reading the trailer of ",
                                                "closing "};
  static_assert(std::size(kSteps) == static_cast<size_t>(Step::kClose) + 1, "a text for each step, in order");
  return std::string(kSteps[static_cast<size_t>(reading.failed)]) + reading.disk_name;
}

// ReadCatalogueEntry's interpretation of a reading, with *entry filled as that function says.
std::optional<LeftOutMap> InterpretReading(const platform::EndsJob& reading, MapEntry* entry) {
  // Made only for a file left out: most files are accepted, and the record is large.
  std::optional<LeftOutMap> left_out;
  const auto leave = [&](LeftOutReason reason) -> LeftOutMap& {
    left_out.emplace();
    left_out->found_name = reading.disk_name;
    left_out->reason = reason;
    return *left_out;
  };
  if (reading.error != platform::kOk) {
    // Reported with the place the program-wide stop names, put together only for the failure.
    LeftOutMap& map = leave(LeftOutReason::kUnreadable);
    map.error = reading.error;
    map.place = FailedStepPlace(reading);
    return left_out;
  }
  entry->file_time = platform::PackDosTime(reading.ends.mtime_seconds);
  entry->identity = reading.ends.identity;
  if (reading.ends.tail_got < mapfile::kTrailerSize) {
    leave(LeftOutReason::kShortFile).size = reading.ends.size;
    return left_out;
  }
  const uint16_t header_word = static_cast<uint16_t>(reading.head[0] | (reading.head[1] << 8));
  if (mapfile::InterpretTrailer(reading.tail, header_word, entry)) return std::nullopt;
  if (entry->resolution == 0) {
    leave(LeftOutReason::kBadHeader).header_word = header_word;
    return left_out;
  }
  // The header word is good, so a parameter failed: name the first one.
  LeftOutMap& bad = leave(LeftOutReason::kBadParameter);
  for (int i = 0; i < 4; ++i) {
    const int field = mapfile::kParameterFields[entry->projection][static_cast<size_t>(i)];
    const std::string text = mapfile::TrailerFieldText(reading.tail, field);
    if (!mapfile::TenthsOfText(text)) {
      bad.parameter = i + 1;
      bad.field = field;
      bad.field_text = text;
      break;
    }
  }
  return left_out;
}

// A name the search delivered: when its number converts, its reading is job jobs[job] of the batch,
// which holds its name; otherwise the name is kept here.
struct Candidate {
  std::string unnumbered_name;
  std::string number_text;  // of the capitalised name
  std::optional<int32_t> number;
  size_t job = 0;
};

// Candidates taken from the search together, and the reading of their files.
struct Batch {
  std::vector<Candidate> candidates;  // grown as candidates come: an empty directory makes none
  std::vector<platform::EndsJob> jobs;
  size_t count = 0;                                // candidates in this batch
  std::unique_ptr<platform::EndsReading> reading;  // destroyed first: it reads into jobs
};

}  // namespace

std::optional<LeftOutMap> ReadCatalogueEntry(std::string_view disk_name, MapEntry* entry,
                                             mapfile::MapTrailer* trailer, platform::Directory& directory) {
  platform::EndsJob reading;
  reading.disk_name = std::string(disk_name);
  directory.ReadEnds(std::span(&reading, 1));
  *trailer = reading.tail;
  return InterpretReading(reading, entry);
}

void ScanCatalogue(MapCatalogue* catalogue, ScanProgress* progress, ScanObserver* observer,
                   platform::Directory& directory) {
  ScanObserver ignore_all;
  if (observer == nullptr) observer = &ignore_all;
  catalogue->Clear();
  const platform::TimeZoneHold zone;  // one reading of TZ for all the file dates of the scan
  const std::unique_ptr<platform::DirectoryListing> search = directory.NewListing();
  platform::DosError search_result = search->FindFirst(mapfile::kMapPattern, platform::kAttrAll);
  progress->Begin();
  bool more = search_result == platform::kOk;
  // The candidates go through a ring of batches: each batch is taken from the search and its
  // reading started (the directory reads it in the background where it can), and the batches are
  // interpreted in the order they were taken, each candidate in search order once its reading is
  // done, so every show, acceptance and stop comes in the order and with the output of one file at a
  // time. A batch interpreted is taken again from the search and started anew. A search that fails
  // stops the program once the candidates delivered before the failure are done. At a stop, the
  // files being read are read to their end and left.
  constexpr size_t kBatch = 256;
  constexpr size_t kBatches = 4;
  std::array<Batch, kBatches> ring;
  const auto take = [&](Batch& batch) {
    size_t count = 0, job_count = 0;
    for (; count < kBatch && more; ++count) {
      const platform::FoundFile& found = search->found();
      if (count == batch.candidates.size()) batch.candidates.emplace_back();
      Candidate& candidate = batch.candidates[count];
      // The capitalised name's number text.
      const std::optional<mapfile::FileName> parsed = mapfile::ParseFileName(found.name);
      candidate.number_text.assign(parsed ? parsed->number_text : std::string_view());
      candidate.number = mapfile::ParseInteger(candidate.number_text);
      if (candidate.number) {
        if (job_count == batch.jobs.size()) batch.jobs.emplace_back();
        candidate.job = job_count;
        batch.jobs[job_count++].disk_name = found.disk_name;
      } else {
        candidate.unnumbered_name = found.disk_name;
      }
      search_result = search->FindNext();
      if (search_result != platform::kOk) more = false;
    }
    batch.count = count;
    if (count > 0) batch.reading = directory.StartReadingEnds(std::span(batch.jobs.data(), job_count));
  };
  for (Batch& batch : ring) take(batch);
  for (size_t turn = 0; ring[turn].count > 0; turn = (turn + 1) % kBatches) {
    Batch& batch = ring[turn];
    for (size_t i = 0; i < batch.count; ++i) {
      Candidate& candidate = batch.candidates[i];
      if (!candidate.number) {
        LeftOutMap left_out;
        left_out.found_name = candidate.unnumbered_name;
        left_out.number_text = candidate.number_text;
        observer->LeftOut(left_out);
        continue;
      }
      batch.reading->Wait(candidate.job);
      platform::EndsJob& reading = batch.jobs[candidate.job];
      const int32_t number = *candidate.number;
      progress->Show(static_cast<int64_t>(catalogue->count()), number);
      MapEntry entry;
      std::optional<LeftOutMap> left_out = InterpretReading(reading, &entry);
      if (!left_out && (number < 0 || number > 65535)) {
        left_out.emplace();
        left_out->found_name = reading.disk_name;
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
      entry.found_name = std::move(reading.disk_name);
      observer->Accepted(entry, reading.tail);
      catalogue->Add(std::move(entry));
    }
    batch.reading.reset();
    batch.count = 0;
    take(batch);
  }
  // No entry left ends the scan; any other result stops it, "file not found" included, so a partial
  // scan never passes for a whole.
  if (const platform::DosError failed = platform::SearchEnd(search_result))
    platform::Stop(failed, "searching the directory for MAP*.EGA");
}

}  // namespace mapdupe
