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

// Looks at the name itself without following a symbolic link, so a dangling link still counts as
// existing.
bool TempDirTest::Exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(name, ec));
}

std::vector<std::string> TempDirTest::Listing() {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(".")) names.push_back(item.path().filename());
  // The directory iterator gives no fixed order; sorting makes listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

mapfile::MapTrailer PolarTrailer(std::string_view options, std::string_view name) {
  return MakeTrailer({{0, "POLAR"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {12, options}, {13, name}});
}

std::string MapFileBytes(uint16_t header_word, const mapfile::MapTrailer& trailer, size_t body_size) {
  // At least 4 bytes, even for a smaller body_size, so the header word fits.
  std::string bytes(std::max<size_t>(body_size, 4), '\0');
  // The low byte goes first: 0x1234 is stored as 34 12.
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
  // The number is not padded and the extension is .EGA for every resolution: 7 gives MAP7.EGA.
  entry.found_name = "MAP" + std::to_string(number) + ".EGA";
  entry.map_name = "Map" + std::to_string(number);
  return entry;
}

MapEntry AsScanned(MapEntry entry) {
  // Reads the disk at the time of the call, so the file must be written first. The entry is a
  // copy; the caller has to store the result.
  entry.identity = platform::IdentityOf(entry.found_name).value_or(platform::FileIdentity{});
  return entry;
}

}  // namespace mapdupe::testing
