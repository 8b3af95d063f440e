// report_scale: makes a map directory for the report at scale: COUNT map files, one in ten of them in
// a duplicate group (a view shown at two or three resolutions: the same picture), and two kinds of
// planted cases that only the picture check can tell: in one group in a hundred a member whose
// trailer is the group's but whose picture is another ("altered"), and for another group in a
// hundred a map of another view that shows that group's picture ("twin"). Every other map is a
// picture and a view of its own. Writes PLANTED, one line a case:
// "altered MAPn.EGA MAPk.EGA" (the member, the copy kept) or "twin MAPn.EGA MAPk.EGA" (the twin, the
// group's kept copy). Deterministic. Relies on the map-file writer (mapfile/map_writer.h).
//
// Usage: report_scale DIR COUNT PLANTED. DIR must not exist. Exit status 0, or 1 with a message.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/fresh_file.h"
#include "mapfile/map_writer.h"

namespace {

using mapfile::PixelImage;
using mapfile::Resolution;

// A picture: an 8 x 6 grid of blocks of the 16 colours, placed in fractions of the screen, so one
// scene at EGA, VGA and SVGA is one picture, and two scenes differ in most of their blocks.
constexpr int kColumns = 8, kRows = 6;
using Scene = std::array<uint8_t, kColumns * kRows>;

Scene RandomScene(std::mt19937& rng) {
  Scene scene;
  for (uint8_t& colour : scene) colour = static_cast<uint8_t>(rng() % 16);
  return scene;
}

PixelImage Render(const Scene& scene, Resolution resolution) {
  PixelImage image = PixelImage::Filled(resolution, 0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.at(x, y) =
          scene[static_cast<size_t>(y * kRows / image.height * kColumns + x * kColumns / image.width)];
    }
  }
  return image;
}

// A view of its own for number n: EquiRec with the number in its first parameter.
mapfile::TrailerFields View(uint32_t n, const std::string& title) {
  mapfile::TrailerFields trailer;
  mapfile::PlaceKeyParameters({std::to_string(n / 10) + "." + std::to_string(n % 10), "0.0", "90.0", "60.0"},
                              &trailer);
  trailer.name = title;
  return trailer;
}

std::string Name(uint32_t n) { return "MAP" + std::to_string(n) + ".EGA"; }

bool Write(uint32_t n, const Scene& scene, Resolution resolution, const mapfile::TrailerFields& trailer,
           std::string* error) {
  mapfile::MapDescription map{Render(scene, resolution), trailer, {}};
  std::vector<uint8_t> bytes;
  return mapfile::BuildMapFile(map, &bytes, error) && bench::WriteFresh(Name(n), bytes, error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: report_scale DIR COUNT PLANTED\n");
    return 1;
  }
  const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  std::ofstream planted(argv[3]);
  if (mkdir(argv[1], 0777) != 0 || chdir(argv[1]) != 0 || !planted) {
    std::fprintf(stderr, "report_scale: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::mt19937 rng(1994);
  std::string error;
  uint32_t n = 1;
  uint32_t group = 0;
  // The kept copy of each group is its VGA member (no smconfig.dat: mapdupe go assumes VGA).
  std::vector<std::pair<Scene, uint32_t>> twins_to_make;  // scene, the group's kept copy
  while (n <= count) {
    const bool grouped = n % 10 == 1 && n + 3 <= count;
    const Scene scene = RandomScene(rng);
    if (!grouped) {
      if (!Write(n, scene, Resolution::kVga, View(n, "Single"), &error)) break;
      ++n;
      continue;
    }
    ++group;
    const mapfile::TrailerFields view = View(n, "Group " + std::to_string(group));
    const uint32_t kept = n + 1;
    if (!Write(n, scene, Resolution::kSvga, view, &error) ||
        !Write(n + 1, scene, Resolution::kVga, view, &error) ||
        !Write(n + 2, scene, Resolution::kEga, view, &error)) {
      break;
    }
    n += 3;
    if (group % 100 == 1) {  // a member with the group's trailer and another picture
      if (!Write(n, RandomScene(rng), Resolution::kEga, view, &error)) break;
      planted << "altered " << Name(n) << " " << Name(kept) << "\n";
      ++n;
    }
    if (group % 100 == 51) twins_to_make.emplace_back(scene, kept);
    while (!twins_to_make.empty() && n <= count) {  // a map of its own view showing the group's picture
      if (!Write(n, twins_to_make.back().first, Resolution::kVga, View(n, "Retitled"), &error)) break;
      planted << "twin " << Name(n) << " " << Name(twins_to_make.back().second) << "\n";
      twins_to_make.pop_back();
      ++n;
    }
  }
  if (!error.empty()) {
    std::fprintf(stderr, "report_scale: %s\n", error.c_str());
    return 1;
  }
  std::printf("%u maps, %u groups\n", n - 1, group);
  return 0;
}
