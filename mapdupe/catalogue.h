// The map catalogue: one MapEntry per accepted map file MAPn.EGA of the current directory, in the
// order the directory search delivered them, indexed from 1. Filled once by ScanCatalogue; afterwards
// only the handled mark (Resolution = 255) changes. There is no fixed capacity. Relies on the platform
// file services (platform/files.h) and the trailer rules of map_trailer.h.
#ifndef MAPDUPE_CATALOGUE_H_
#define MAPDUPE_CATALOGUE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mapdupe {

inline constexpr uint8_t kHandled = 255;

// ResolutionClass names, index 0 (Unk) to 3 (SVGA), each 4 characters.
extern const std::array<std::string_view, 4> kResolutionNames;
// Projection names, index 0 (EquiRec) to 3 (EquiAz), each 7 characters.
extern const std::array<std::string_view, 4> kProjectionNames;

struct MapEntry {
  // The four key parameters in tenths, rounded half to even. Held at full width: tenths outside 16
  // bits are kept, never wrapped.
  std::array<int64_t, 4> params{};
  std::string map_name;    // at most 21 characters
  std::string flags;       // at most 7 distinct capitals, ascending
  uint8_t resolution = 0;  // ResolutionClass 1-3, kHandled once handled
  uint8_t projection = 0;  // Projection 0-3
  uint16_t map_number = 0;
  uint32_t file_time = 0;   // DOS packed date (high 16) and time (low 16)
  std::string found_name;   // the on-disk name the scan read, for acting on this very file
  std::string number_text;  // the text between MAP and .EGA of the capitalised found name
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
  const MapEntry& entry(size_t index) const { return entries_[index - 1]; }
  MapEntry& entry(size_t index) { return entries_[index - 1]; }
  size_t count() const { return entries_.size(); }
  void Add(MapEntry entry) { entries_.push_back(std::move(entry)); }
  void Clear() { entries_.clear(); }

 private:
  std::vector<MapEntry> entries_;
};

// True when the entry's number text is the plain decimal form of its map number (no sign, no leading
// zero, not hexadecimal), so that "MAP" + number + ".EGA" names the very file the scan read.
bool HasCanonicalNumber(const MapEntry& entry);

// Scans the current directory for "map*.ega" (every attribute) and fills catalogue, which is emptied
// first. A name whose number text does not convert is passed over without a show; every other
// candidate gets progress->Show(count, number) before it is opened. A file shorter than 128 bytes, a
// parameter that does not convert, an unknown header word or a number outside 0..65535 leaves the
// map out. On success the catalogue holds the accepted maps in search order. Any other file failure
// stops the program (platform::RuntimeStop with the DOS error number; 100 for a file under 4 bytes),
// leaving the maps accepted so far in the catalogue.
void ScanCatalogue(MapCatalogue* catalogue, ScanProgress* progress);

}  // namespace mapdupe

#endif  // MAPDUPE_CATALOGUE_H_
