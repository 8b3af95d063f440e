// The map catalogue: one MapEntry per accepted map file MAPn.EGA of the current directory, in the
// order the directory search delivered them, indexed from 1. Filled once by ScanCatalogue; afterwards
// only the handled mark (Resolution = 255) changes. There is no fixed capacity. The scan can also
// tell an observer about each map it accepts or leaves out, and why. Reads the directory through
// platform/directory.h (the current one unless told otherwise) and the maps by the trailer rules of
// mapfile/map_trailer.h.
#ifndef MAPDUPE_CATALOGUE_H_
#define MAPDUPE_CATALOGUE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapfile/map_format.h"
#include "mapfile/map_trailer.h"
#include "platform/directory.h"
#include "platform/dos_error.h"
#include "platform/files.h"

namespace mapdupe {

// What the map file says of itself (params, map_name, flags, resolution, projection: the trailer's
// interpretation, mapfile::MapInfo), and where the scan found it. resolution is the class code
// (mapfile::ClassCode) 1-3. Kept compact, since a catalogue may hold a hundred thousand: the name and the
// flags are held in place, and the number text is read from the found name when it is needed.
struct MapEntry : mapfile::MapInfo {
  uint16_t map_number = 0;
  uint32_t file_time = 0;           // DOS packed date (high 16) and time (low 16)
  std::string found_name;           // the on-disk name the scan read, for acting on this very file
  platform::FileIdentity identity;  // the file the scan read, as it read it
};

// Progress line callbacks offered by the driver to the scan.
class ScanProgress {
 public:
  virtual ~ScanProgress() = default;
  virtual void Begin() = 0;
  virtual void Show(int64_t count, int64_t number) = 0;
};

class MapCatalogue {
 public:
  // Entries 1..count().
  const MapEntry& entry(size_t index) const { return blocks_[(index - 1) / kBlock][(index - 1) % kBlock]; }
  MapEntry& entry(size_t index) { return blocks_[(index - 1) / kBlock][(index - 1) % kBlock]; }
  size_t count() const { return count_; }
  // Appends entry as count() + 1. References to earlier entries stay valid.
  void Add(MapEntry&& entry) {
    if (count_ % kBlock == 0) {
      if (count_ / kBlock == blocks_.size()) blocks_.emplace_back().reserve(kBlock);
    }
    blocks_[count_ / kBlock].push_back(std::move(entry));
    ++count_;
  }
  void Add(const MapEntry& entry) { Add(MapEntry(entry)); }
  void Clear() {
    blocks_.clear();
    count_ = 0;
  }

 private:
  // Blocks of kBlock entries, each allocated whole and never moved: no reallocation doubles the
  // memory of a large scan, and no entry pays for more than its own size.
  static constexpr size_t kBlock = 1024;
  std::vector<std::vector<MapEntry>> blocks_;
  size_t count_ = 0;
};

// Why a file that matches "map*.ega" is not in the catalogue.
enum class LeftOutReason {
  kNoNumber,          // the text between MAP and .EGA does not convert; the file is not opened
  kShortFile,         // fewer than 128 bytes: no trailer
  kBadHeader,         // the first word is not 28000, 38400 or 60000
  kBadParameter,      // a key parameter field does not convert
  kNumberOutOfRange,  // the number converts but lies outside 0..65535
  kUnreadable,        // the file cannot be opened or read (the scan stops unless told to go on)
};

// One file left out, with what the reason needs. The checks run in the order of the reasons above
// (after kNoNumber: the read, the size, the header word, the parameters, the number), and the first
// that fails is the reason.
struct LeftOutMap {
  std::string found_name;   // the on-disk name
  std::string number_text;  // the text between MAP and .EGA of the capitalised name
  LeftOutReason reason = LeftOutReason::kNoNumber;
  int64_t number = 0;            // kNumberOutOfRange: the converted number
  int64_t size = 0;              // kShortFile: the file's size in bytes
  uint16_t header_word = 0;      // kBadHeader
  int parameter = 0;             // kBadParameter: the first that fails, 1 to 4
  int field = 0;                 // kBadParameter: its trailer field
  std::string field_text;        // kBadParameter: that field's characters
  platform::DosError error = 0;  // kUnreadable: the DOS error number
  std::string place;             // kUnreadable: the step that failed, e.g. "opening MAP97.EGA"
};

// Told by the scan about every candidate file, in search order. The default observer ignores both.
class ScanObserver {
 public:
  virtual ~ScanObserver() = default;
  // An accepted map, as it is added to the catalogue, and the trailer it was read from.
  virtual void Accepted(const MapEntry& /*entry*/, const mapfile::MapTrailer& /*trailer*/) {}
  virtual void LeftOut(const LeftOutMap& /*map*/) {}
  // False (as mapdupe needs): a file that cannot be opened or read stops the program. True: it is
  // reported as kUnreadable and the scan goes on.
  virtual bool ContinuePastFailures() const { return false; }
};

// Reads one file of directory as the scan does (open with record size 1, the date, the first 4
// bytes, the last 128) and interprets its header word and trailer. Never stops the program.
// Accepted: returns nullopt with *entry filled except map_number and found_name, and *trailer
// holding the trailer. Otherwise returns the reason (kUnreadable, kShortFile, kBadHeader or
// kBadParameter; found_name set, number_text empty). For kBadParameter *entry is filled all the same
// apart from the failing parameters, and *trailer holds the trailer.
std::optional<LeftOutMap> ReadCatalogueEntry(std::string_view disk_name, MapEntry* entry,
                                             mapfile::MapTrailer* trailer,
                                             platform::Directory& directory = platform::CurrentDirectory());

// True when the entry's number text is the plain decimal form of its map number (no sign, no leading
// zero, not hexadecimal), so that "MAP" + number + ".EGA" names the very file the scan read.
bool HasCanonicalNumber(const MapEntry& entry);

// Scans directory for "map*.ega" (every attribute) and fills catalogue, which is emptied first. A
// name whose number text does not convert is passed over without a show; every other candidate gets
// progress->Show(count, number) before its reading is interpreted (files are read up to 1,024
// ahead of that, in batches of 256 through Directory::StartReadingEnds, on other threads where the
// directory can; every show, report and stop comes in search order as with one file at a time, and
// the files read ahead of a stop are left as a reading leaves them). A file
// shorter than 128 bytes, a parameter that does not convert, an unknown header word or a number
// outside 0..65535 leaves the map out. On success the catalogue holds the accepted maps in search
// order. Any other file failure stops the program (platform::RuntimeStop with the DOS error number;
// 100 for a file under 4 bytes), leaving the maps accepted so far in the catalogue, unless
// observer->ContinuePastFailures(). The observer, when given, hears of every accepted and every
// left-out file; it changes nothing else. A directory search that fails (any result but "no more
// files") always stops the program, at "searching the directory for MAP*.EGA", whatever the
// observer says.
void ScanCatalogue(MapCatalogue* catalogue, ScanProgress* progress, ScanObserver* observer = nullptr,
                   platform::Directory& directory = platform::CurrentDirectory());

}  // namespace mapdupe

#endif  // MAPDUPE_CATALOGUE_H_
