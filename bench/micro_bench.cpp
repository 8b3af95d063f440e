// Micro-benchmarks of what grows with an archive or a frame: trailer parse, duplicate key, grouping
// and sorting, presence tests, one plane decode beside memset, planes to RGB per mode, DrawText and a
// progress show; then a table of each goal against its bound from the same run. Relies on Google
// Benchmark and the programs' libraries; makes (and removes) directories in the temporary directory.
//
// Usage: micro_bench [--benchmark_filter=...] (any Google Benchmark flag). Exit status 0.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/adapter.h"
#include "display/display_unit.h"
#include "display/frame_backend.h"
#include "display/frame_rgb.h"
#include "display/map_loader.h"
#include "mapdupe/catalogue.h"
#include "mapdupe/grouping.h"
#include "mapdupe/progress_line.h"
#include "mapfile/map_trailer.h"
#include "mapfile/map_writer.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

// ---- Catalogue data ---------------------------------------------------------------------------

mapfile::MapTrailer TypicalTrailer() {
  mapfile::TrailerFields fields;
  fields.projection = "POLAR";
  mapfile::PlaceKeyParameters({"45.5", "-12.25", "1500", "0.75"}, &fields);
  fields.options = "EaB";
  fields.name = "North Atlantic 1994";
  mapfile::MapTrailer trailer{};
  std::string error;
  mapfile::BuildTrailer(fields, &trailer, &error);
  return trailer;
}

// n entries of which about one in five repeats a recent view, as in gen_maps.
mapdupe::MapCatalogue RealisticCatalogue(size_t n) {
  // Seeded with the size itself, so every run at the same n groups the same entries and times stay
  // comparable between runs.
  std::mt19937_64 rng(n);
  mapdupe::MapCatalogue catalogue;
  std::vector<mapdupe::MapEntry> views;
  for (size_t i = 0; i < n; ++i) {
    mapdupe::MapEntry entry;
    if (!views.empty() && rng() % 5 == 0) {
      // Steps back 1 to 64 places from the newest view, clamped to what exists so the index never
      // goes below 0. With 3 views and a draw of 11 the clamp gives 3 and picks views[0]; a draw
      // of 2 picks views[1]. Repeats are not pushed back, so views holds each random draw once.
      entry = views[views.size() - std::min<size_t>(views.size(), 1 + rng() % 64)];
    } else {
      entry.projection = static_cast<uint8_t>(rng() % 4);
      for (int64_t& p : entry.params) p = static_cast<int64_t>(rng() % 36000) - 18000;
      entry.flags = rng() % 3 == 0 ? "E" : "";
      views.push_back(entry);
    }
    // Set after the copy above, so a repeat shares projection, parameters and flags with its
    // source while resolution, time and number are its own.
    entry.resolution = static_cast<uint8_t>(1 + rng() % 3);
    entry.file_time = static_cast<uint32_t>(rng());
    // The cast wraps at 65536: in the catalogue of 100,000, entry 65536 gets number 0 again, so
    // map numbers are not unique there.
    entry.map_number = static_cast<uint16_t>(i);
    catalogue.Add(std::move(entry));
  }
  return catalogue;
}

// The trailer is built once before the loop, so its cost is not timed. The entry is made afresh in
// each iteration, so its construction and destruction are part of the figure. DoNotOptimize keeps
// the compiler from dropping a parse whose result nobody reads.
void BM_InterpretTrailer(benchmark::State& state) {
  const mapfile::MapTrailer trailer = TypicalTrailer();
  for (auto _ : state) {
    mapdupe::MapEntry entry;
    benchmark::DoNotOptimize(mapfile::InterpretTrailer(trailer, mapfile::kPlaneSizeVga, &entry));
    benchmark::DoNotOptimize(entry);
  }
}
BENCHMARK(BM_InterpretTrailer);

// Times one hash and one comparison together, so the reported figure is their sum. The second
// entry is a copy of the first with its resolution set to 1, so the two agree in all other fields.
void BM_DuplicateKey(benchmark::State& state) {
  mapdupe::MapEntry a;
  mapfile::InterpretTrailer(TypicalTrailer(), mapfile::kPlaneSizeVga, &a);
  mapdupe::MapEntry b = a;
  b.resolution = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mapdupe::DuplicateKeyHash(a));
    benchmark::DoNotOptimize(mapdupe::AreDuplicates(a, b));
  }
}
BENCHMARK(BM_DuplicateKey);

// The catalogue is filled before the loop; an iteration covers building the groups and freeing
// them again, since they go out of scope inside the loop.
void BM_FindDuplicateGroups(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const mapdupe::MapCatalogue catalogue = RealisticCatalogue(n);
  for (auto _ : state) {
    const mapdupe::DuplicateGroups groups = mapdupe::FindDuplicateGroups(catalogue);
    benchmark::DoNotOptimize(groups.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// The sizes become part of the run names, such as BM_FindDuplicateGroups/1000, and PrintGoals
// looks up the first and last by exactly those names. Changing one here without the other makes
// the row vanish from the table.
BENCHMARK(BM_FindDuplicateGroups)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// One group of 10,000 copies of one view: all of one date and resolution, or of mixed ones.
void SortBenchmark(benchmark::State& state, void (*sort)(std::span<size_t>, const mapdupe::MapCatalogue&),
                   bool mixed) {
  const size_t k = static_cast<size_t>(state.range(0));
  // The fixed seed gives both sorting routines the same mixed input, which makes their times
  // comparable.
  std::mt19937 rng(7);
  mapdupe::MapCatalogue catalogue;
  mapdupe::DuplicateGroup group;
  for (size_t i = 0; i < k; ++i) {
    mapdupe::MapEntry entry;
    entry.resolution = mixed ? static_cast<uint8_t>(1 + rng() % 3) : 2;
    // Mixed entries have 3 resolutions times 1,000 dates, at most 3,000 combinations, so 10,000
    // entries still contain many ties.
    entry.file_time = mixed ? static_cast<uint32_t>(rng() % 1000) : 5;
    catalogue.Add(entry);
    // Group members count catalogue entries from 1, not 0: the entry added first is member 1.
    group.push_back(i + 1);
  }
  for (auto _ : state) {
    // Sorting works in place, so each iteration starts from a new copy of the unsorted group;
    // without it every pass after the first would sort sorted data. The copy is inside the timing
    // for both routines alike.
    mapdupe::DuplicateGroup g = group;
    sort(g, catalogue);
    benchmark::DoNotOptimize(g.data());
  }
}
void BM_SortGroupSame(benchmark::State& state) { SortBenchmark(state, mapdupe::SortGroup, false); }
void BM_SortGroupMixed(benchmark::State& state) { SortBenchmark(state, mapdupe::SortGroup, true); }
void BM_ExchangeSortSame(benchmark::State& state) { SortBenchmark(state, mapdupe::ExchangeSortGroup, false); }
void BM_ExchangeSortMixed(benchmark::State& state) { SortBenchmark(state, mapdupe::ExchangeSortGroup, true); }
BENCHMARK(BM_SortGroupSame)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortGroupMixed)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExchangeSortSame)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExchangeSortMixed)->Arg(10'000)->Unit(benchmark::kMillisecond);

// ---- Presence tests through the directory index -------------------------------------------------

// A directory of n files MAP1.EGA .. MAPn.EGA, made once per size, dated well in the past so the
// index trusts it; the benchmark process works in it while it runs.
class Archive {
 public:
  explicit Archive(size_t n) {
    // mkdtemp overwrites the six X characters in place, which is why the pattern is a writable
    // string. If it fails, dir_ stays empty: the benchmark tests for that, and the destructor then
    // removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "solmark-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    for (size_t i = 1; i <= n; ++i) {
      const std::string path = dir_ + "/MAP" + std::to_string(i) + ".EGA";
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    }
    // Must come after the files are made, because each creation sets the directory's modification
    // time to now. The value is a moment in September 2001.
    const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    utimensat(AT_FDCWD, dir_.c_str(), past, 0);
  }
  ~Archive() {
    // The overload taking an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// The first argument is the number of files, the second says whether the names asked for exist.
// The archive is local, so it is removed when the function returns, after the step back to the
// previous directory.
void BM_PresenceTest(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const bool hit = state.range(1) != 0;
  const Archive archive(n);
  const std::filesystem::path previous = std::filesystem::current_path();
  if (archive.dir().empty() || chdir(archive.dir().c_str()) != 0) {
    state.SkipWithError("no temporary directory");
    return;
  }
  // SWEEPER's test: the name in small letters, the file in capitals, so the index resolves it.
  std::vector<std::string> names;
  // Multiplying by 7919, which shares no factor with 1,000 or 100,000, scatters the lookups over
  // the archive. With n = 1,000, i = 1 gives 919 and so map920.ega, and i = 2 gives map839.ega.
  // For absent names n is added, giving map1920.ega, past the last file.
  for (size_t i = 0; i < 4096; ++i)
    names.push_back("map" + std::to_string(1 + (i * 7919) % n + (hit ? 0 : n)) + ".ega");
  platform::IsPresent(names[0]);  // the index is built once per directory, outside the timing
  size_t i = 0;
  // The mask cycles through the prepared names without a division, so it must stay one less than
  // their number, and that number a power of two.
  for (auto _ : state) benchmark::DoNotOptimize(platform::IsPresent(names[i++ & 4095]));
  // Leaves the directory before the archive's destructor deletes it, so later benchmarks do not
  // run in a directory that is gone.
  if (chdir(previous.c_str()) != 0) state.SkipWithError("cannot go back");
}
BENCHMARK(BM_PresenceTest)->Args({1'000, 1})->Args({100'000, 1})->Args({1'000, 0})->Args({100'000, 0});

// ---- Display ----------------------------------------------------------------------------------

// The four coded plane blocks of an SVGA map: one colour (every block is fills), or a detailed map
// of coasts, height bands and a graticule, where literals and short runs alternate. Empty blocks when
// the writer refuses the picture.
std::array<std::vector<uint8_t>, 4> SvgaBlocks(bool detailed) {
  mapfile::PixelImage image = mapfile::PixelImage::Filled(mapfile::Resolution::kSvga, 1);
  if (detailed) {
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const double h = std::sin(x / 37.0) * std::cos(y / 29.0) + std::sin((x + 2 * y) / 83.0);
        // h lies between -2 and 2. Below 0 the colour is 1; otherwise it rises in steps to 7: h =
        // 0.5 gives 2 + 1 = 3 and h = 1.9 gives 2 + 5 = 7. Colour 15 below is therefore used by
        // the grid lines alone.
        uint8_t colour = h < 0 ? 1 : static_cast<uint8_t>(2 + std::min(5, static_cast<int>(h * 3)));
        if (x % 64 == 0 || y % 48 == 0) colour = 15;
        image.at(x, y) = colour;
      }
    }
  }
  mapfile::Planes planes;
  std::string error;
  std::array<std::vector<uint8_t>, 4> blocks;
  if (!mapfile::ImageToPlanes(image, &planes, &error)) return blocks;
  for (size_t k = 0; k < 4; ++k) {
    // Returns a new empty set instead of blocks, which may already hold the planes coded before
    // the failure. The caller can thus judge by the first block.
    if (!mapfile::EncodePlane(planes[k], &blocks[k], &error)) return {};
  }
  return blocks;
}

void DecodeBenchmark(benchmark::State& state, bool detailed) {
  const auto blocks = SvgaBlocks(detailed);
  display::Adapter adapter;
  adapter.ResetRegisters();
  // A word written to the index port carries the register number in its low byte and the value in
  // its high byte. The value 0x01 enables plane 0 alone, the plane that blocks[0] belongs to.
  adapter.OutW(display::kSequencerIndexPort, static_cast<uint16_t>(display::kSeqMapMask | (0x01 << 8)));
  const std::vector<uint8_t>& block = blocks[0];
  // The length is read from bytes 2 and 3, so a shorter block, such as the empty one of a refused
  // picture, has to stop here.
  if (block.size() < 4) {
    state.SkipWithError("the map writer refused the picture");
    return;
  }
  // Low byte first: 0x34 followed by 0x12 means 0x1234, or 4,660. The length includes the four
  // bytes before the codes, as the counting loop below starts at 4 and ends at it.
  const uint32_t length = static_cast<uint32_t>(block[2] | (block[3] << 8));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        display::DecodePlaneBlock(block.data(), length, mapfile::kPlaneSizeSvga, adapter));
    benchmark::ClobberMemory();
  }
  // Counts decoded bytes, not coded ones, so the rate can be set beside those of BM_Memset and
  // BM_Memcpy.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mapfile::kPlaneSizeSvga);
  uint32_t codes = 0;
  // Walks the codes after the timing is over: 0x00 and 0xFF take a second byte, any other value
  // stands alone. The bytes 00 05 3C FF 02 are three codes.
  for (uint32_t p = 4; p < length; ++codes) p += (block[p] == 0x00 || block[p] == 0xFF) ? 2 : 1;
  state.counters["codes"] = codes;
}
void BM_DecodePlaneRuns(benchmark::State& state) { DecodeBenchmark(state, false); }
void BM_DecodePlaneDetailed(benchmark::State& state) { DecodeBenchmark(state, true); }
BENCHMARK(BM_DecodePlaneRuns);
BENCHMARK(BM_DecodePlaneDetailed);

void BM_Memset(benchmark::State& state) {
  std::vector<uint8_t> plane(display::Adapter::kPlaneSize);
  uint8_t value = 0;
  for (auto _ : state) {
    // The value changes with every pass and wraps from 255 to 0; ClobberMemory then makes the
    // compiler treat the stored bytes as used.
    std::memset(plane.data(), ++value, mapfile::kPlaneSizeSvga);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mapfile::kPlaneSizeSvga);
}
BENCHMARK(BM_Memset);

// A second yardstick for the console report; PrintGoals does not read it.
void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from(mapfile::kPlaneSizeSvga, 0x5A), plane(display::Adapter::kPlaneSize);
  for (auto _ : state) {
    std::memcpy(plane.data(), from.data(), mapfile::kPlaneSizeSvga);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mapfile::kPlaneSizeSvga);
}
BENCHMARK(BM_Memcpy);

void BM_FrameToRgb(benchmark::State& state) {
  const display::ModeDimensions mode = display::kModeDimensions[static_cast<size_t>(state.range(0))];
  std::mt19937 rng(3);
  std::array<std::vector<uint8_t>, 4> planes;
  display::Frame frame;
  frame.width = mode.width;
  frame.height = mode.height;
  // One bit per pixel in each plane, so a row of 800 pixels takes 100 bytes.
  frame.stride = mode.width / 8u;
  for (size_t n = 0; n < 4; ++n) {
    planes[n].resize(display::Adapter::kPlaneSize);
    for (uint8_t& b : planes[n]) b = static_cast<uint8_t>(rng());
    // The frame holds pointers into these vectors, so they must not be resized from here on and
    // must outlive the loop.
    frame.planes[n] = planes[n].data();
  }
  for (size_t c = 0; c < 16; ++c) frame.palette[c] = static_cast<uint8_t>(c * 4);
  // Three bytes per pixel: 800x600 needs 1,440,000.
  std::vector<uint8_t> rgb(static_cast<size_t>(mode.width) * mode.height * 3);
  for (auto _ : state) {
    display::FrameToRgb(frame, rgb.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(mode.width) + "x" + std::to_string(mode.height));
}
// The argument is an index into kModeDimensions, and PrintGoals goes through the same three
// indices to find the runs.
BENCHMARK(BM_FrameToRgb)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A caption of 80 characters at an odd pixel column (each glyph straddles two bytes) in 800x600.
void BM_DrawText(benchmark::State& state) {
  display::DisplayUnit unit;
  // The unit is brought up and put into 800x600 graphics before the loop, so only the drawing is
  // timed.
  unit.InitDisplay();
  unit.SelectDisplayMode(2);
  unit.EnterGraphicsMode();
  const std::string caption(80, 'M');
  for (auto _ : state) {
    unit.DrawText(3, 580, caption);
    benchmark::ClobberMemory();
  }
  // Items are characters, 80 to a call.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 80);
}
BENCHMARK(BM_DrawText)->Unit(benchmark::kMicrosecond);

// One progress show on an output that is not a terminal (the row buffer takes it).
void BM_ProgressShow(benchmark::State& state) {
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  {
    platform::Console console(null_fd, null_fd);
    mapdupe::ProgressLine line(console);
    line.Begin();
    int64_t i = 0;
    for (auto _ : state) {
      // The first number keeps growing while the second wraps at 65,536, so 65,537 is shown with
      // 1. The digits change from one show to the next, as they would in real use.
      line.Show(i, i & 0xFFFF);
      ++i;
    }
    line.End(i);
  }
  close(null_fd);
}
BENCHMARK(BM_ProgressShow);

// ---- The goal table ---------------------------------------------------------------------------

// The console report as usual, and every run's time per iteration kept for the table.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Skips failed runs and the aggregates of repeated runs (mean, median), which would not be
      // single measurements. A skipped benchmark thus looks to PrintGoals like one that never ran.
      // When a benchmark is repeated, its last run replaces the earlier ones.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      // Seconds per iteration, whatever unit the benchmark prints in.
      seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
      for (const auto& [name, counter] : run.counters)
        counters_[run.benchmark_name() + ":" + name] = counter.value;
    }
  }
  // Seconds per iteration of a run, or -1 when it did not run.
  double Seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? -1 : it->second;
  }
  // A counter of a run, or -1.
  double Counter(const std::string& run, const std::string& name) const {
    const auto it = counters_.find(run + ":" + name);
    return it == counters_.end() ? -1 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, double> counters_;
};

void Row(const char* goal, const std::string& measured, const std::string& bound, bool met) {
  // The widths are minimums: a longer text is printed whole and pushes its row out of line.
  std::printf("| %-44s | %-34s | %-26s | %-4s |\n", goal, measured.c_str(), bound.c_str(),
              met ? "met" : "NOT");
}

// The format may use up to three floating-point conversions and no other kind; printf ignores
// values left over, so shorter formats can omit b and c. Text beyond 127 characters is cut off.
std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// Missing measurements come back as -1, so the tests for values above 0 leave out the rows of
// benchmarks that a filter excluded.
void PrintGoals(const RecordingReporter& r) {
  std::printf("\n| %-44s | %-34s | %-26s | %-4s |\n", "Goal (micro-benchmarks)", "Measured", "Bound", "");
  // Each dashed run is two longer than its column, for the spaces on either side of the text.
  std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(36, '-').c_str(),
              std::string(28, '-').c_str(), std::string(6, '-').c_str());
  const double plane = mapfile::kPlaneSizeSvga;
  const double memset_s = r.Seconds("BM_Memset");
  const double runs_s = r.Seconds("BM_DecodePlaneRuns");
  if (runs_s > 0 && memset_s > 0) {
    // Both runs cover the same number of bytes, so the ratio of speeds is the inverse ratio of
    // times: memset at 2 us against a decode at 3 us gives 0.67, which meets the bound of 0.5.
    Row("one plane decode (runs), vs memset of it",
        Format("%.1f GB/s = %.2f of %.1f GB/s", plane / runs_s / 1e9, memset_s / runs_s,
               plane / memset_s / 1e9),
        "a large fraction (>= 0.5)", memset_s / runs_s >= 0.5);
  }
  const double busy_s = r.Seconds("BM_DecodePlaneDetailed");
  const double codes = r.Counter("BM_DecodePlaneDetailed", "codes");
  if (busy_s > 0 && codes > 0) {
    Row("one plane decode (busy: a code per 3 bytes)",
        Format("%.2f ms, %.1f ns per code", busy_s * 1e3, busy_s * 1e9 / codes), "per code (informative)",
        true);
  }
  for (int mode = 0; mode < 3; ++mode) {
    const double s = r.Seconds("BM_FrameToRgb/" + std::to_string(mode));
    if (s <= 0) continue;
    const auto& m = display::kModeDimensions[static_cast<size_t>(mode)];
    const std::string label = "frame " + std::to_string(m.width) + "x" + std::to_string(m.height) + " to RGB";
    Row(label.c_str(), Format("%.3f ms", s * 1e3), "well under 1 ms (<= 0.5)", s <= 0.5e-3);
  }
  // Dividing by the number of entries lets the two sizes be compared directly: 50 us for 1,000 is
  // 50 ns each, 12 ms for 100,000 is 120 ns each, and 120 is within 3 x 50. A missing run stays
  // negative after the division, so the test below still catches it.
  const double g1 = r.Seconds("BM_FindDuplicateGroups/1000") / 1e3;
  const double g100 = r.Seconds("BM_FindDuplicateGroups/100000") / 1e5;
  if (g1 > 0 && g100 > 0) {
    Row("grouping per entry, 1,000 and 100,000", Format("%.0f ns and %.0f ns", g1 * 1e9, g100 * 1e9),
        "linear (100k <= 3 x 1k)", g100 <= 3 * g1);
  }
  const double same = r.Seconds("BM_SortGroupSame/10000"), mixed = r.Seconds("BM_SortGroupMixed/10000");
  const double ex_same = r.Seconds("BM_ExchangeSortSame/10000"),
               ex_mixed = r.Seconds("BM_ExchangeSortMixed/10000");
  if (same > 0 && mixed > 0) {
    // Only the mixed case decides: SortGroup must be more than 20 times faster than the exchange
    // sort, so 1 ms against 30 ms is met and 2 ms is not. The times for equal ranks are shown for
    // information.
    Row("sort a group of 10,000 (same / mixed ranks)", Format("%.2f ms / %.2f ms", same * 1e3, mixed * 1e3),
        Format("O(k log k); exchange %.0f/%.0f ms", ex_same * 1e3, ex_mixed * 1e3), mixed * 20 < ex_mixed);
  }
  for (const auto& [hit, label] : {std::pair{1, "presence test (found), 1,000 and 100,000"},
                                   std::pair{0, "presence test (absent), 1,000 and 100,000"}}) {
    // Both parts of the name come from the Args list of BM_PresenceTest: the number of files, then
    // 1 for found or 0 for absent.
    const double small = r.Seconds("BM_PresenceTest/1000/" + std::to_string(hit));
    const double large = r.Seconds("BM_PresenceTest/100000/" + std::to_string(hit));
    if (small <= 0 || large <= 0) continue;
    // The factor of 3 leaves room for slower memory access in a large index; a search through all
    // names would grow about a hundredfold.
    Row(label, Format("%.2f us and %.2f us", small * 1e6, large * 1e6), "O(1) (100k <= 3 x 1k)",
        large <= 3 * small);
  }
  const double draw = r.Seconds("BM_DrawText");
  if (draw > 0) Row("DrawText, 80 characters", Format("%.1f us", draw * 1e6), "(informative)", true);
  const double show = r.Seconds("BM_ProgressShow");
  if (show > 0) Row("progress show, not a terminal", Format("%.0f ns", show * 1e9), "(informative)", true);
  const double parse = r.Seconds("BM_InterpretTrailer");
  if (parse > 0) Row("trailer parse", Format("%.0f ns", parse * 1e9), "(informative)", true);
}

}  // namespace

int main(int argc, char** argv) {
  // Initialize takes the library's own flags out of argv, so whatever is left for the next call is
  // unknown and ends the program with status 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the run, since the reporter collects its times while the benchmarks report. The
  // table does not affect the exit status: it stays 0 even when a row says NOT.
  PrintGoals(reporter);
  benchmark::Shutdown();
  return 0;
}
