// Helpers for MAPDUPE's unit tests; see test_support.h.
#include "mapdupe/test_support.h"

#include "platform/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace mapdupe::testing {

void TempDirTest::WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << name;
}

// Clears the write bits of owner, group and others and keeps the rest. A missing file throws, as
// no error_code is passed.
void TempDirTest::MakeReadOnly(const std::string& name) {
  std::filesystem::permissions(name,
                               std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

// Looks at the name itself without following a link, so a dangling symbolic link counts as
// present. A lookup error gives false instead of throwing.
bool TempDirTest::Exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(name, ec));
}

std::vector<std::string> TempDirTest::Listing() {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(".")) names.push_back(item.path().filename());
  // Directory iteration has no fixed order, so tests could not compare the result without the
  // sort.
  std::sort(names.begin(), names.end());
  return names;
}

mapfile::MapTrailer MakeTrailer(std::initializer_list<std::pair<int, std::string_view>> fields) {
  mapfile::MapTrailer trailer{};
  for (const auto& [field, text] : fields) {
    const size_t start = static_cast<size_t>(field) * mapfile::kTrailerFieldSize;
    // One of the field's eight bytes is the length, which leaves seven for text; longer text is
    // cut. "Europe" in field 13 puts 6 at byte 104 and its letters at 105 to 110.
    const size_t length = std::min<size_t>(text.size(), mapfile::kTrailerFieldSize - 1);
    trailer[start] = static_cast<uint8_t>(length);
    std::copy_n(text.begin(), length, trailer.begin() + static_cast<std::ptrdiff_t>(start) + 1);
  }
  return trailer;
}

mapfile::MapTrailer PolarTrailer(std::string_view options, std::string_view name) {
  return MakeTrailer({{0, "POLAR"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {12, options}, {13, name}});
}

std::string MapFileBytes(uint16_t header_word, const mapfile::MapTrailer& trailer, size_t body_size) {
  // At least four bytes, so the two header writes below stay in range whatever body_size is. The
  // word goes low byte first: 28000 (0x6D60) is stored as 0x60, 0x6D.
  std::string bytes(std::max<size_t>(body_size, 4), '\0');
  bytes[0] = static_cast<char>(header_word & 0xFF);
  bytes[1] = static_cast<char>(header_word >> 8);
  bytes.append(reinterpret_cast<const char*>(trailer.data()), trailer.size());
  return bytes;
}

MapEntry MakeEntry(uint16_t number, uint8_t resolution, uint32_t file_time) {
  MapEntry entry;
  entry.map_number = number;
  entry.resolution = resolution;
  entry.file_time = file_time;
  entry.found_name = "MAP" + std::to_string(number) + ".EGA";
  entry.map_name = "Map" + std::to_string(number);
  return entry;
}

MapEntry AsScanned(MapEntry entry) {
  // The name MakeEntry gives is relative to the working directory, so write the file there before
  // calling this.
  entry.identity = platform::IdentityOf(entry.found_name).value_or(platform::FileIdentity{});
  return entry;
}

}  // namespace mapdupe::testing
