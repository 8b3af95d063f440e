// The map catalogue: one MapEntry per accepted map file MAPn.EGA of the current directory, in the
// order the directory search delivered them, indexed from 1. Filled once by ScanCatalogue; afterwards
// only the handled mark (Resolution = 255) changes. There is no fixed capacity.
#ifndef MAPDUPE_CATALOGUE_H_
#define MAPDUPE_CATALOGUE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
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
  std::string map_name;  // at most 21 characters
  std::string flags;     // at most 7 distinct capitals, ascending
  uint8_t resolution = 0;  // ResolutionClass 1-3, kHandled once handled
  uint8_t projection = 0;  // Projection 0-3
  uint16_t map_number = 0;
  uint32_t file_time = 0;  // DOS packed date (high 16) and time (low 16)
  std::string found_name;  // the on-disk name the scan read, for acting on this very file
  std::string number_text; // the text between MAP and .EGA as found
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

 private:
  std::vector<MapEntry> entries_;
};

// Scans the current directory for "map*.ega" (every attribute) and fills catalogue. Unexpected file
// errors stop the program (platform::RuntimeStop).
void ScanCatalogue(MapCatalogue* catalogue, ScanProgress* progress);

}  // namespace mapdupe

#endif  // MAPDUPE_CATALOGUE_H_
