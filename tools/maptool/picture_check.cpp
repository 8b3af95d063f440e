// The picture check: signatures, distances, the kept-copy check and the banded lookup across views.
#include "tools/maptool/picture_check.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "display/present_png.h"
#include "platform/worker_pool.h"

namespace maptool::picture {
namespace {

constexpr int kBandWidth = static_cast<int>(kHashBits) / kBands;  // 16
constexpr uint16_t kBandMask = static_cast<uint16_t>((1u << kBandWidth) - 1);
static_assert(kBandWidth == 16);

bool HashBit(const Signature& s, int bit) {
  return (s.hash[static_cast<size_t>(bit / 64)] >> (bit % 64)) & 1;
}

// The hash bits of the bands: a fixed scattering of all 192 (a shuffle by a fixed generator), band k
// taking entries 16k to 16k + 15. Bits from all over the picture make a band's pattern about as
// likely as any other, so pictures that merely share a stretch of sea or land rarely share a band,
// while a picture that changed in a few blocks keeps most bands whole.
constexpr std::array<uint8_t, kHashBits> kBandBits = [] {
  std::array<uint8_t, kHashBits> bits{};
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i);
  uint32_t state = 12345;
  for (size_t i = bits.size() - 1; i > 0; --i) {
    state = state * 1103515245u + 12345u;
    const size_t j = (state >> 8) % (i + 1);
    const uint8_t t = bits[i];
    bits[i] = bits[j];
    bits[j] = t;
  }
  return bits;
}();

// The 16 bits of band `band`.
uint16_t Band(const Signature& s, int band) {
  uint16_t bits = 0;
  for (int i = 0; i < kBandWidth; ++i) {
    if (HashBit(s, kBandBits[static_cast<size_t>(band * kBandWidth + i)]))
      bits = static_cast<uint16_t>(bits | (1u << i));
  }
  return bits;
}

// FNV-1a over the grid: the key of the set of maps with this very grid.
uint64_t GridKey(const Signature& s) {
  static_assert(sizeof s.grid == kGridCells * 3 && sizeof s.grid % 8 == 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.grid.data());
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof s.grid; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    h = (h ^ word) * 1099511628211ull;
    h ^= h >> 29;
  }
  return h;
}

// The lookup keys of a signature: one per band whose bits are neither all clear nor all set (a band
// of one brightness says nothing), or, when every band is such, one key of the picture's mean colour
// in steps of 16 levels with the band pattern.
std::vector<uint64_t> LookupKeys(const Signature& s) {
  std::vector<uint64_t> keys;
  for (int band = 0; band < kBands; ++band) {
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
  for (int band = 0; band < kBands; ++band) pattern = (pattern << 1) | (Band(s, band) != 0 ? 1 : 0);
  keys.push_back((uint64_t{2} << 40) | ((r / n) << 28) | ((g / n) << 24) | ((b / n) << 20) | pattern);
  return keys;
}

unsigned Threads(unsigned asked) { return asked != 0 ? asked : platform::UsableProcessors(); }

}  // namespace

long RoundedPercent(double percent) {
  long shown = std::lround(percent);
  if (shown == 0 && percent > 0) shown = 1;
  if (shown == 100 && percent < 100) shown = 99;
  return shown;
}

uint8_t Luma(display::Rgb colour) {
  return static_cast<uint8_t>((299u * colour.r + 587u * colour.g + 114u * colour.b + 500u) / 1000u);
}

std::vector<display::Rgb> ReduceToGrid(const RgbImage& image, int width, int height) {
  if (width <= 0 || height <= 0 || image.width < static_cast<uint32_t>(width) ||
      image.height < static_cast<uint32_t>(height) ||
      image.rgb.size() < size_t{image.width} * image.height * 3) {
    return {};
  }
  // Pixel x lies in cell x * width / W, so cell c starts at the first x with x * width >= c * W.
  auto first_of = [](uint64_t cell, uint64_t cells, uint64_t pixels) {
    return static_cast<uint32_t>((cell * pixels + cells - 1) / cells);
  };
  const size_t row_bytes = size_t{image.width} * 3;
  std::vector<display::Rgb> grid(static_cast<size_t>(width) * static_cast<size_t>(height));
  // The rows of one band of cells are first summed column by column (a plain vector add the compiler
  // unrolls), in 16-bit sums emptied into 32-bit ones every 257 rows, then each cell's columns.
  std::vector<uint16_t> rows16(row_bytes);
  std::vector<uint32_t> rows32(row_bytes);
  for (int r = 0; r < height; ++r) {
    const uint32_t y0 = first_of(static_cast<uint64_t>(r), static_cast<uint64_t>(height), image.height);
    const uint32_t y1 = first_of(static_cast<uint64_t>(r) + 1, static_cast<uint64_t>(height), image.height);
    std::fill(rows32.begin(), rows32.end(), 0);
    for (uint32_t y = y0; y < y1;) {
      const uint32_t stop = std::min(y1, y + 257);
      std::fill(rows16.begin(), rows16.end(), 0);
      for (; y < stop; ++y) {
        const uint8_t* row = image.rgb.data() + y * row_bytes;
        uint16_t* sums = rows16.data();
        for (size_t i = 0; i < row_bytes; ++i) sums[i] = static_cast<uint16_t>(sums[i] + row[i]);
      }
      for (size_t i = 0; i < row_bytes; ++i) rows32[i] += rows16[i];
    }
    for (int c = 0; c < width; ++c) {
      const uint32_t x0 = first_of(static_cast<uint64_t>(c), static_cast<uint64_t>(width), image.width);
      const uint32_t x1 = first_of(static_cast<uint64_t>(c) + 1, static_cast<uint64_t>(width), image.width);
      uint64_t sum[3] = {0, 0, 0};
      for (uint32_t x = x0; x < x1; ++x) {
        for (int k = 0; k < 3; ++k) sum[k] += rows32[size_t{x} * 3 + static_cast<size_t>(k)];
      }
      const uint64_t n = uint64_t{x1 - x0} * (y1 - y0);
      auto mean = [n](uint64_t total) { return static_cast<uint8_t>((total + n / 2) / n); };
      grid[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)] =
          display::Rgb{mean(sum[0]), mean(sum[1]), mean(sum[2])};
    }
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

namespace {

// The distance, or some value above limit (percent) as soon as the distance is sure to exceed it.
double BoundedDistance(const Signature& a, const Signature& b, double limit) {
  const double stop = limit * kGridCells / 100.0;
  double sum = 0;
  for (size_t i = 0; i < kGridCells; ++i) {
    const int dr = a.grid[i].r - b.grid[i].r;
    const int dg = a.grid[i].g - b.grid[i].g;
    const int db = a.grid[i].b - b.grid[i].b;
    const int squared = dr * dr + dg * dg + db * db;
    if (squared == 0) continue;
    sum += squared >= 255 * 255 ? 1.0 : std::sqrt(double(squared)) / kFullDifference;
    if (sum > stop) return 100.0 * sum / kGridCells;
  }
  return 100.0 * sum / kGridCells;
}

}  // namespace

double Distance(const Signature& a, const Signature& b) { return BoundedDistance(a, b, 100.0); }

std::vector<uint8_t> ThumbnailPng(const RgbImage& image) {
  const std::vector<display::Rgb> pixels = ReduceToGrid(image, kThumbnailWidth, kThumbnailHeight);
  static_assert(sizeof(display::Rgb) == 3);
  std::vector<uint8_t> png;
  if (pixels.empty() ||
      display::EncodeSmallPngToMemory(kThumbnailWidth, kThumbnailHeight,
                                      reinterpret_cast<const uint8_t*>(pixels.data()), &png) != 0) {
    return {};
  }
  return png;
}

std::vector<uint8_t> ViewPng(const RgbImage& image) {
  std::vector<uint8_t> png;
  if (image.rgb.size() < size_t{image.width} * image.height * 3 ||
      display::EncodeSmallPngToMemory(image.width, image.height, image.rgb.data(), &png) != 0) {
    return {};
  }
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
        if (options.views) result.view_png = ViewPng(image);
        result.loaded = true;
      } catch (const std::exception& e) {
        result = SignedMap{names[i], false, names[i] + ": cannot be compared: " + e.what(), {}, {}, {}};
      }
    }
  };
  unsigned threads = Threads(options.threads);
  threads = static_cast<unsigned>(std::min<size_t>(threads, names.size()));
  platform::WorkerPool::Shared().Run(threads, [&](unsigned) { work(); });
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
                                                  std::span<const size_t> view_of, double threshold,
                                                  unsigned threads) {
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
  // Between sets: candidates share a lookup key, verified by the distance. The keys sorted make the
  // buckets; a pair is verified only in the bucket of the first key the two share, so never twice.
  std::vector<std::vector<uint64_t>> keys(sets.size());
  std::vector<std::pair<uint64_t, uint32_t>> entries;
  for (size_t set = 0; set < sets.size(); ++set) {
    keys[set] = LookupKeys(maps[sets[set].front()].signature);
    for (const uint64_t key : keys[set]) entries.emplace_back(key, static_cast<uint32_t>(set));
  }
  std::sort(entries.begin(), entries.end());
  std::vector<std::pair<size_t, size_t>> buckets;  // [begin, end) in entries, two to kMaxBucket long
  for (size_t begin = 0; begin < entries.size();) {
    size_t end = begin + 1;
    while (end < entries.size() && entries[end].first == entries[begin].first) ++end;
    if (end - begin >= 2 && end - begin <= kMaxBucket) buckets.emplace_back(begin, end);
    begin = end;
  }
  auto first_shared = [&](size_t s, size_t t) {
    for (const uint64_t key : keys[s]) {
      if (std::find(keys[t].begin(), keys[t].end(), key) != keys[t].end()) return key;
    }
    return uint64_t{0};
  };
  // The pair of two matching sets: t's first map of another view than s's first, else (all of t
  // shares that view) s's first map of another view; none when all are of one view.
  auto pair_of = [&](size_t s, size_t t, double percent, std::vector<PicturePair>* out) {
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
      return;
    }
    out->push_back({std::min(a, b), std::max(a, b), percent});
  };
  std::atomic<size_t> next{0};
  std::vector<std::vector<PicturePair>> found(std::max(1u, std::min<unsigned>(Threads(threads), 64)));
  auto work = [&](std::vector<PicturePair>* out) {
    for (size_t k = next++; k < buckets.size(); k = next++) {
      const auto [begin, end] = buckets[k];
      for (size_t i = begin; i < end; ++i) {
        for (size_t j = i + 1; j < end; ++j) {
          const size_t s = entries[i].second;
          const size_t t = entries[j].second;
          if (first_shared(s, t) != entries[i].first) continue;
          const double percent =
              BoundedDistance(maps[sets[s].front()].signature, maps[sets[t].front()].signature, threshold);
          if (percent <= threshold) pair_of(s, t, percent, out);
        }
      }
    }
  };
  platform::WorkerPool::Shared().Run(static_cast<unsigned>(found.size()),
                                     [&](unsigned slot) { work(&found[slot]); });
  for (const std::vector<PicturePair>& part : found) pairs.insert(pairs.end(), part.begin(), part.end());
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
