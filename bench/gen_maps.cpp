// gen_maps: makes a map archive for the scale benchmark: COUNT slots, each a one-colour map MAPn.EGA
// with its data file SOLn.DAT, or (one in twenty) an orphan SOLn.DAT. One map in five repeats an
// earlier view, one in two hundred joins one popular view (a group growing with the archive). Slots
// above 65535 get a leading zero (MAP012.EGA): more maps than 16-bit numbers. Deterministic per seed.
// Relies on the map-file writer (mapfile/map_writer.h).
//
// Usage: gen_maps DIR COUNT [SEED]. DIR must not exist. Prints one summary line. Exit status 0, or 1
// with a message on standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/fresh_file.h"
#include "mapfile/map_writer.h"

namespace {

constexpr uint32_t kMaxCanonicalNumber = 65535;
constexpr int kOrphanOneIn = 20;
constexpr int kDuplicateOneIn = 5;
constexpr int kPopularOneIn = 200;
constexpr int64_t kEarliestTime = 1262304000;  // 2010-01-01
constexpr int64_t kTimeSpan = 15LL * 365 * 24 * 3600;

struct View {
  std::string projection;
  std::array<std::string, 4> parameters;
  std::string options;
};

// The number text of slot i (from 1): i itself up to 65535, then "0" followed by i - 65535.
std::string NumberText(uint32_t slot) {
  if (slot <= kMaxCanonicalNumber) return std::to_string(slot);
  return "0" + std::to_string(slot - kMaxCanonicalNumber);
}

View RandomView(std::mt19937_64& rng) {
  static const char* const kProjections[] = {"", "POLAR", "ORTHO", "EQAZ"};
  static const char* const kOptions[] = {"", "", "", "E", "B", "EB", "G"};
  View view;
  view.projection = kProjections[rng() % 4];
  for (std::string& p : view.parameters) {
    const int64_t tenths = static_cast<int64_t>(rng() % 36000) - 18000;
    p = std::to_string(tenths / 10) + "." + std::to_string(std::llabs(tenths % 10));
  }
  view.options = kOptions[rng() % 7];
  return view;
}

bool Fail(const std::string& message) {
  std::fprintf(stderr, "gen_maps: %s\n", message.c_str());
  return false;
}

bool WriteFresh(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  return bench::WriteFresh(path, bytes, &error) || Fail(error);
}

bool SetTime(const std::string& path, int64_t seconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return Fail(path + ": " + std::strerror(errno));
  return true;
}

bool Generate(const std::string& dir, uint32_t count, uint64_t seed) {
  if (mkdir(dir.c_str(), 0755) != 0) return Fail(dir + ": " + std::strerror(errno));
  std::mt19937_64 rng(seed);
  std::string error;

  // One file per resolution; each map is that file with its own trailer in the last 128 bytes.
  std::array<std::vector<uint8_t>, 3> bodies;
  for (int r = 0; r < 3; ++r) {
    mapfile::TrailerFields fields;
    if (!mapfile::BuildPlainMapFile(static_cast<mapfile::Resolution>(r + 1), static_cast<uint8_t>(r + 1),
                                    fields, &bodies[static_cast<size_t>(r)], &error)) {
      return Fail(error);
    }
  }

  const View popular = RandomView(rng);
  std::vector<View> views;
  uint32_t maps = 0, orphans = 0, repeats = 0;
  for (uint32_t slot = 1; slot <= count; ++slot) {
    const std::string number = NumberText(slot);
    const std::string data_path = dir + "/SOL" + number + ".DAT";  // its content is never read: empty
    const int data_fd = open(data_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (data_fd < 0 || close(data_fd) != 0) return Fail(data_path + ": " + std::strerror(errno));
    if (rng() % kOrphanOneIn == 0) {
      ++orphans;
      continue;
    }
    View view;
    if (rng() % kPopularOneIn == 0) {
      view = popular;
      ++repeats;
    } else if (!views.empty() && rng() % kDuplicateOneIn == 0) {
      // Mostly a recent view: archives gather copies of the same region over a while.
      const size_t back = std::min<size_t>(views.size(), 1 + rng() % 64);
      view = views[views.size() - back];
      ++repeats;
    } else {
      view = RandomView(rng);
      views.push_back(view);
    }
    mapfile::TrailerFields fields;
    fields.projection = view.projection;
    mapfile::PlaceKeyParameters(view.parameters, &fields);
    fields.options = view.options;
    fields.name = "Region " + std::to_string(slot % 100000);
    mapfile::MapTrailer trailer;
    if (!mapfile::BuildTrailer(fields, &trailer, &error)) return Fail(error);
    std::vector<uint8_t> bytes = bodies[rng() % 3];
    std::copy(trailer.begin(), trailer.end(), bytes.end() - static_cast<long>(trailer.size()));
    const std::string map_path = dir + "/MAP" + number + ".EGA";
    if (!WriteFresh(map_path, bytes)) return false;
    if (!SetTime(map_path, kEarliestTime + static_cast<int64_t>(rng() % kTimeSpan))) return false;
    ++maps;
  }
  std::printf("%s: %u maps (%u repeat an earlier view), %u orphan data files\n", dir.c_str(), maps, repeats,
              orphans);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: gen_maps DIR COUNT [SEED]\n");
    return 1;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long count = std::strtoull(argv[2], &end, 10);
  if (errno != 0 || *end != '\0' || count == 0 || count > 10'000'000) {
    std::fprintf(stderr, "gen_maps: COUNT must be 1 to 10000000\n");
    return 1;
  }
  const uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1994;
  return Generate(argv[1], static_cast<uint32_t>(count), seed) ? 0 : 1;
}
