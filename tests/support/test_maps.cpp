// Test support: map-file pieces; see test_maps.h.
#include "tests/support/test_maps.h"

#include <algorithm>
#include <cstddef>

namespace test_support {

mapfile::MapTrailer MakeTrailer(std::initializer_list<std::pair<int, std::string_view>> fields) {
  mapfile::MapTrailer trailer{};
  for (const auto& [field, text] : fields) {
    // Each field is a length byte followed by its text, hence the "- 1" in the capacity and the "+
    // 1" in the copy. field must be a valid index; it is not checked.
    const size_t start = static_cast<size_t>(field) * mapfile::kTrailerFieldSize;
    const size_t length = std::min<size_t>(text.size(), mapfile::kTrailerFieldSize - 1);
    trailer[start] = static_cast<uint8_t>(length);
    std::copy_n(text.begin(), length, trailer.begin() + static_cast<std::ptrdiff_t>(start) + 1);
  }
  return trailer;
}

}  // namespace test_support
