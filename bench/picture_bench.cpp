// picture_bench: the cost of the picture check against the decoding it cannot avoid. Makes COUNT map
// files of varied pictures (rectangles of the 16 colours at all three resolutions; one in fifty a
// re-titled copy of an earlier map under another view) in a new temporary directory, then times on
// the same threads (a) decoding each map once as the viewer does and (b) signing every map and
// cross-matching them all. Prints one goal line: (b) within 1.5 times (a). Removes its directory.
// Relies on the map-file writer and maptool's picture check.
//
// Usage: picture_bench [COUNT [THREADS]]   (default 10000 maps, one thread per core). Exit status 0,
// or 1 when the maps cannot be made or the goal is missed.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mapfile/map_writer.h"
#include "tools/maptool/map_picture.h"
#include "tools/maptool/picture_check.h"

namespace {

using mapfile::PixelImage;
using mapfile::Resolution;

PixelImage RandomPicture(std::mt19937& rng) {
  static const Resolution kResolutions[] = {Resolution::kEga, Resolution::kVga, Resolution::kSvga};
  PixelImage image = PixelImage::Filled(kResolutions[rng() % 3], static_cast<uint8_t>(rng() % 16));
  for (int r = 0; r < 10; ++r) {
    const int x0 = static_cast<int>(rng() % static_cast<unsigned>(image.width));
    const int y0 = static_cast<int>(rng() % static_cast<unsigned>(image.height));
    const int x1 = std::min(image.width, x0 + image.width / 10 + static_cast<int>(rng() % 200));
    const int y1 = std::min(image.height, y0 + image.height / 10 + static_cast<int>(rng() % 150));
    const auto colour = static_cast<uint8_t>(rng() % 16);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) image.at(x, y) = colour;
    }
  }
  return image;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))
                                    : std::thread::hardware_concurrency();
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("picture_bench." + std::to_string(::getpid()));
  std::error_code ec;
  if (!fs::create_directory(dir, ec)) {
    std::fprintf(stderr, "picture_bench: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  std::mt19937 rng(1);
  std::vector<std::string> names;
  std::vector<mapfile::MapDescription> recent;
  for (size_t i = 0; i < count; ++i) {
    mapfile::MapDescription map;
    if (i % 50 == 49 && !recent.empty()) {
      map = recent[rng() % recent.size()];
      map.trailer.name = "Copy";
    } else {
      map.image = RandomPicture(rng);
      map.trailer.name = "Map " + std::to_string(i);
    }
    map.trailer.field(1) = std::to_string(i % 3600 / 10) + "." + std::to_string(i % 10);
    map.trailer.field(2) = "0";
    map.trailer.field(3) = "90";
    map.trailer.field(4) = "60";
    if (recent.size() < 64)
      recent.push_back(map);
    else
      recent[rng() % recent.size()] = map;
    std::vector<uint8_t> bytes;
    std::string error;
    names.push_back("MAP" + std::to_string(i + 1) + ".EGA");
    if (!mapfile::BuildMapFile(map, &bytes, &error) || !mapfile::WriteNewFile(names.back(), bytes, &error)) {
      std::fprintf(stderr, "picture_bench: %s\n", error.c_str());
      fs::current_path(previous);
      fs::remove_all(dir, ec);
      return 1;
    }
  }

  // (a) Every map decoded once, as the viewer shows it, on the same threads.
  auto start = std::chrono::steady_clock::now();
  std::atomic<size_t> next{0};
  std::atomic<size_t> decoded{0};
  auto decode = [&] {
    for (size_t i = next++; i < names.size(); i = next++) {
      maptool::RgbImage image;
      std::string error;
      if (maptool::RenderMapFile(names[i], false, &image, &error)) ++decoded;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(decode);
  decode();
  for (std::thread& thread : pool) thread.join();
  const double decode_seconds = Seconds(std::chrono::steady_clock::now() - start);

  // (b) Signed and cross-matched.
  start = std::chrono::steady_clock::now();
  const std::vector<maptool::picture::SignedMap> maps =
      maptool::picture::SignMaps(names, {.threads = threads});
  const auto signed_at = std::chrono::steady_clock::now();
  std::vector<size_t> view_of(maps.size());
  for (size_t i = 0; i < view_of.size(); ++i) view_of[i] = i;
  const std::vector<maptool::picture::PicturePair> pairs =
      maptool::picture::SamePictureDifferentView(maps, view_of);
  const auto end = std::chrono::steady_clock::now();
  const double check_seconds = Seconds(end - start);

  fs::current_path(previous);
  fs::remove_all(dir, ec);
  const double ratio = check_seconds / decode_seconds;
  std::printf(
      "| picture check, %zu maps, %u threads | decode once %.3f s (%zu maps) | sign %.3f s + match %.3f s "
      "(%zu pairs) | %.2fx | goal <= 1.5x: %s |\n",
      count, threads, decode_seconds, decoded.load(), Seconds(signed_at - start), Seconds(end - signed_at),
      pairs.size(), ratio, ratio <= 1.5 ? "met" : "MISSED");
  return ratio <= 1.5 ? 0 : 1;
}
