// The picture check: signatures, distances, the kept-copy check and the banded lookup across views.
#include "tools/maptool/picture_check.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "display/present_png.h"

namespace maptool::picture {
namespace {

constexpr uint16_t kBandMask = (1u << kHashWidth) - 1;

bool HashBit(const Signature& s, int bit) {
  return (s.hash[static_cast<size_t>(bit / 64)] >> (bit % 64)) & 1;
}

// The 16 bits of hash row `band`.
uint16_t Band(const Signature& s, int band) {
  uint16_t bits = 0;
  for (int i = 0; i < kHashWidth; ++i) {
    if (HashBit(s, band * kHashWidth + i)) bits = static_cast<uint16_t>(bits | (1u << i));
  }
  return bits;
}

// FNV-1a over the grid: the key of the set of maps with this very grid.
uint64_t GridKey(const Signature& s) {
  uint64_t h = 1469598103934665603ull;
  for (const display::Rgb& c : s.grid) {
    for (const uint8_t byte : {c.r, c.g, c.b}) {
      h ^= byte;
      h *= 1099511628211ull;
    }
  }
  return h;
}

// The lookup keys of a signature: one per band whose bits are neither all clear nor all set (a band
// of one brightness says nothing), or, when every band is such, one key of the picture's mean colour
// in steps of 16 levels with the band pattern.
std::vector<uint64_t> LookupKeys(const Signature& s) {
  std::vector<uint64_t> keys;
  for (int band = 0; band < kHashHeight; ++band) {
    const uint16_t bits = Band(s, band);
    if (bits != 0 && bits != kBandMask) keys.push_back((uint64_t{1} << 40) | (uint64_t(band) << 16) | bits);
  }
  if (!keys.empty()) return keys;
  uint64_t r = 0, g = 0, b = 0;
  for (const display::Rgb& c : s.grid) {
    r += c.r;
    g += c.g;
    b += c.b;
  }
  const uint64_t n = kGridCells * 16;
  uint64_t pattern = 0;
  for (int band = 0; band < kHashHeight; ++band) pattern = (pattern << 1) | (Band(s, band) != 0 ? 1 : 0);
  keys.push_back((uint64_t{2} << 40) | ((r / n) << 28) | ((g / n) << 24) | ((b / n) << 20) | pattern);
  return keys;
}

long RoundedPercent(double percent) {
  long shown = std::lround(percent);
  if (shown == 0 && percent > 0) shown = 1;
  if (shown == 100 && percent < 100) shown = 99;
  return shown;
}

}  // namespace

uint8_t Luma(display::Rgb colour) {
  return static_cast<uint8_t>((299u * colour.r + 587u * colour.g + 114u * colour.b + 500u) / 1000u);
}

std::vector<display::Rgb> ReduceToGrid(const RgbImage& image, int width, int height) {
  if (width <= 0 || height <= 0 || image.width < static_cast<uint32_t>(width) ||
      image.height < static_cast<uint32_t>(height) ||
      image.rgb.size() < size_t{image.width} * image.height * 3) {
    return {};
  }
  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint32_t> sums(cells * 3, 0);
  std::vector<uint32_t> counts(cells, 0);
  std::vector<uint32_t> column_cell(image.width);
  for (uint32_t x = 0; x < image.width; ++x)
    column_cell[x] = static_cast<uint32_t>(uint64_t{x} * width / image.width);
  const uint8_t* pixel = image.rgb.data();
  for (uint32_t y = 0; y < image.height; ++y) {
    const size_t row = static_cast<size_t>(uint64_t{y} * height / image.height) * static_cast<size_t>(width);
    uint32_t* row_sums = sums.data() + row * 3;
    uint32_t* row_counts = counts.data() + row;
    for (uint32_t x = 0; x < image.width; ++x, pixel += 3) {
      const uint32_t c = column_cell[x];
      row_sums[c * 3] += pixel[0];
      row_sums[c * 3 + 1] += pixel[1];
      row_sums[c * 3 + 2] += pixel[2];
      ++row_counts[c];
    }
  }
  std::vector<display::Rgb> grid(cells);
  for (size_t i = 0; i < cells; ++i) {
    const uint32_t n = counts[i];
    auto mean = [n](uint32_t sum) { return static_cast<uint8_t>((sum + n / 2) / n); };
    grid[i] = display::Rgb{mean(sums[i * 3]), mean(sums[i * 3 + 1]), mean(sums[i * 3 + 2])};
  }
  return grid;
}

bool SignImage(const RgbImage& image, Signature* signature) {
  const std::vector<display::Rgb> grid = ReduceToGrid(image, kGridWidth, kGridHeight);
  if (grid.empty()) return false;
  Signature result;
  std::copy(grid.begin(), grid.end(), result.grid.begin());
  // Block luma: each block is 2 x 2 cells.
  std::array<uint32_t, size_t{kHashWidth} * kHashHeight> blocks{};
  uint64_t total = 0;
  for (int y = 0; y < kGridHeight; ++y) {
    for (int x = 0; x < kGridWidth; ++x) {
      const uint32_t luma = Luma(grid[static_cast<size_t>(y) * kGridWidth + x]);
      blocks[static_cast<size_t>(y / 2) * kHashWidth + x / 2] += luma;
      total += luma;
    }
  }
  // Brighter than the mean: block sum * cells > total * 4 (4 cells a block), in integers.
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (uint64_t{blocks[i]} * kGridCells > total * 4) result.hash[i / 64] |= uint64_t{1} << (i % 64);
  }
  *signature = result;
  return true;
}

double Distance(const Signature& a, const Signature& b) {
  double sum = 0;
  for (size_t i = 0; i < kGridCells; ++i) {
    const double dr = double(a.grid[i].r) - b.grid[i].r;
    const double dg = double(a.grid[i].g) - b.grid[i].g;
    const double db = double(a.grid[i].b) - b.grid[i].b;
    sum += std::min(1.0, std::sqrt(dr * dr + dg * dg + db * db) / kFullDifference);
  }
  return 100.0 * sum / kGridCells;
}

std::vector<uint8_t> ThumbnailPng(const RgbImage& image) {
  const std::vector<display::Rgb> pixels = ReduceToGrid(image, kThumbnailWidth, kThumbnailHeight);
  if (pixels.empty()) return {};
  std::vector<uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (const display::Rgb& p : pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
  std::vector<uint8_t> png;
  if (display::EncodePngToMemory(kThumbnailWidth, kThumbnailHeight, rgb.data(), &png) != 0) return {};
  return png;
}

std::vector<SignedMap> SignMaps(const std::vector<std::string>& names, const SignOptions& options) {
  std::vector<SignedMap> results(names.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < names.size(); i = next++) {
      SignedMap& result = results[i];
      result.name = names[i];
      try {
        RgbImage image;
        std::string error;
        if (!RenderMapFile(names[i], false, &image, &error)) {
          result.error = error;
          continue;
        }
        if (!SignImage(image, &result.signature)) {
          result.error = names[i] + ": the picture is too small to compare";
          continue;
        }
        if (options.thumbnails) result.thumbnail_png = ThumbnailPng(image);
        result.loaded = true;
      } catch (const std::exception& e) {
        result = SignedMap{names[i], false, names[i] + ": cannot be compared: " + e.what(), {}, {}};
      }
    }
  };
  unsigned threads =
      options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<size_t>(threads, names.size()));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  return results;
}

std::vector<DifferingMember> DifferencesFromKept(const std::vector<SignedMap>& maps,
                                                 std::span<const size_t> members, size_t kept,
                                                 double threshold) {
  std::vector<DifferingMember> differing;
  if (kept >= maps.size() || !maps[kept].loaded) return differing;
  for (const size_t member : members) {
    if (member == kept || member >= maps.size() || !maps[member].loaded) continue;
    const double percent = Distance(maps[member].signature, maps[kept].signature);
    if (percent > threshold) differing.push_back({member, percent});
  }
  return differing;
}

std::vector<PicturePair> SamePictureDifferentView(const std::vector<SignedMap>& maps,
                                                  std::span<const size_t> view_of, double threshold) {
  std::vector<PicturePair> pairs;
  if (view_of.size() != maps.size()) return pairs;
  // Sets of maps with the very same grid, in the order of their first maps.
  std::vector<std::vector<size_t>> sets;
  std::unordered_map<uint64_t, std::vector<size_t>> sets_by_key;  // grid key -> indices into sets
  for (size_t i = 0; i < maps.size(); ++i) {
    if (!maps[i].loaded) continue;
    std::vector<size_t>& candidates = sets_by_key[GridKey(maps[i].signature)];
    auto same = std::find_if(candidates.begin(), candidates.end(), [&](size_t set) {
      return maps[sets[set].front()].signature.grid == maps[i].signature.grid;
    });
    if (same != candidates.end()) {
      sets[*same].push_back(i);
    } else {
      candidates.push_back(sets.size());
      sets.push_back({i});
    }
  }
  // Within a set: the first map of every other view joins the set's first map.
  for (const std::vector<size_t>& set : sets) {
    std::unordered_set<size_t> views{view_of[set.front()]};
    for (const size_t map : set) {
      if (views.insert(view_of[map]).second) pairs.push_back({set.front(), map, 0.0});
    }
  }
  // Between sets: candidates share a band, verified by the distance.
  std::unordered_map<uint64_t, std::vector<size_t>> buckets;
  for (size_t s = 0; s < sets.size(); ++s) {
    for (const uint64_t key : LookupKeys(maps[sets[s].front()].signature)) buckets[key].push_back(s);
  }
  std::unordered_set<uint64_t> tried;
  for (const auto& [key, members] : buckets) {
    if (members.size() < 2 || members.size() > kMaxBucket) continue;
    for (size_t i = 0; i < members.size(); ++i) {
      for (size_t j = i + 1; j < members.size(); ++j) {
        const size_t s = members[i];
        const size_t t = members[j];
        if (!tried.insert(uint64_t{s} * sets.size() + t).second) continue;
        const double percent = Distance(maps[sets[s].front()].signature, maps[sets[t].front()].signature);
        if (percent > threshold) continue;
        // The first maps of the two sets with different views, if any: t's first map of another view
        // than s's first, else (all of t shares that view) s's first map of another view.
        const size_t first = sets[s].front();
        auto other = [&](const std::vector<size_t>& set, size_t view) {
          return std::find_if(set.begin(), set.end(), [&](size_t m) { return view_of[m] != view; });
        };
        size_t a = first, b = first;
        if (auto in_t = other(sets[t], view_of[first]); in_t != sets[t].end()) {
          b = *in_t;
        } else if (auto in_s = other(sets[s], view_of[first]); in_s != sets[s].end()) {
          a = *in_s;
          b = sets[t].front();
        } else {
          continue;
        }
        pairs.push_back({std::min(a, b), std::max(a, b), percent});
      }
    }
  }
  std::sort(pairs.begin(), pairs.end(),
            [](const PicturePair& x, const PicturePair& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
  return pairs;
}

std::string DifferenceNote(std::string_view member, std::string_view kept, double percent) {
  return std::string(member) + "'s picture differs from " + std::string(kept) +
         ", the copy kept: " + std::to_string(RoundedPercent(percent)) + "%";
}

std::string SamePictureNote(std::string_view a, std::string_view b, double percent) {
  return std::string(a) + " and " + std::string(b) + " show the same picture (" +
         std::to_string(RoundedPercent(percent)) + "%) but are not duplicates by view";
}

}  // namespace maptool::picture
