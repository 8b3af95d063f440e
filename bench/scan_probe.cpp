// scan_probe: times MAPDUPE's catalogue scan and grouping in a directory, on the program's own code:
// ScanCatalogue with the real progress line writing to /dev/null (an output that is not a terminal,
// as in the scale runs), then ReviewGroups (FindDuplicateGroups and SortGroup over every group). One scan per
// process, so the directory index is built afresh as in a real run; the caller repeats the process.
//
// Usage: scan_probe DIR. Prints "files N maps M groups G scan_seconds S per_file_us U group_seconds T",
// N counting the names the scan considered (MAP*.EGA). Exit status 0, or the stop's error number.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>

#include "mapdupe/catalogue.h"
#include "mapdupe/grouping.h"
#include "mapdupe/progress_line.h"
#include "platform/console.h"
#include "platform/runtime_stop.h"

namespace {

// Counts the shows and hands them on to the real progress line.
class CountingProgress : public mapdupe::ScanProgress {
 public:
  explicit CountingProgress(mapdupe::ProgressLine* line) : line_(line) {}
  void Begin() override { line_->Begin(); }
  void Show(int64_t count, int64_t number) override {
    ++shows;
    line_->Show(count, number);
  }
  uint64_t shows = 0;

 private:
  mapdupe::ProgressLine* line_;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scan_probe DIR\n");
    return 1;
  }
  if (chdir(argv[1]) != 0) {
    std::fprintf(stderr, "scan_probe: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return 1;
  platform::Console console(null_fd, null_fd);
  return platform::RunMain(console, [&] {
    mapdupe::ProgressLine line(console);
    CountingProgress progress(&line);
    mapdupe::MapCatalogue catalogue;

    const auto scan_start = std::chrono::steady_clock::now();
    mapdupe::ScanCatalogue(&catalogue, &progress);
    line.End(static_cast<int64_t>(catalogue.count()));
    console.Flush();
    const auto scan_end = std::chrono::steady_clock::now();

    const mapdupe::DuplicateGroups groups = mapdupe::ReviewGroups(catalogue);
    size_t largest = 0;
    for (const std::span<const size_t> group : groups) largest = std::max(largest, group.size());
    const auto group_end = std::chrono::steady_clock::now();

    const double scan = Seconds(scan_end - scan_start);
    std::printf(
        "files %llu maps %zu groups %zu largest %zu scan_seconds %.6f per_file_us %.3f group_seconds %.6f\n",
        static_cast<unsigned long long>(progress.shows), catalogue.count(), groups.size(), largest, scan,
        progress.shows == 0 ? 0.0 : scan * 1e6 / static_cast<double>(progress.shows),
        Seconds(group_end - scan_end));
    return 0;
  });
}
