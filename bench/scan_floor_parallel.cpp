// scan_floor_parallel: scan_floor's reads issued many at once. It lists the directory once, then
// makes for every name matching MAP*.EGA in any letter case the same system calls as scan_floor
// (open, fstat, read the first 4 bytes, read the last 128 bytes, close), either from THREADS
// threads sharing the names through one counter, or, with "uring", through io_uring with up to
// THREADS files in flight (built only where liburing is found). Nothing is parsed or kept; uses no
// code of the programs.
//
// Usage: scan_floor_parallel DIR THREADS [threads|uring]
// Prints "files N seconds S per_file_us U threads T mode M". Exit status 0, or 1 with a message.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if SCAN_FLOOR_URING
#include <liburing.h>
#endif

namespace {

bool IsMapName(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 7 && strncasecmp(name, "map", 3) == 0 && strcasecmp(name + n - 4, ".ega") == 0;
}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Totals {
  std::atomic<uint64_t> files{0};
  std::atomic<uint64_t> checksum{0};
};

void ReadWithThreads(const std::vector<std::string>& names, unsigned threads, Totals* totals) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    uint64_t files = 0, checksum = 0;
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < names.size();) {
      const int fd = open(names[i].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st;
      unsigned char header[4], trailer[128];
      if (fstat(fd, &st) == 0 && pread(fd, header, sizeof header, 0) == sizeof header &&
          pread(fd, trailer, sizeof trailer, st.st_size - 128) == sizeof trailer) {
        checksum += header[0] + trailer[1] + static_cast<uint64_t>(st.st_mtime);
        ++files;
      }
      close(fd);
    }
    totals->files += files;
    totals->checksum += checksum;
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
}

#if SCAN_FLOOR_URING
// Up to `depth` files in flight, each going through its steps as its completions come: openat, then
// statx of the descriptor with the first read beside it, then the last read, then close.
bool ReadWithUring(const std::vector<std::string>& names, unsigned depth, Totals* totals) {
  struct Slot {
    int fd = -1;
    int pending = 0;
    int stage = 0;  // 0 open, 1 statx and head, 2 tail, 3 close
    bool good = true;
    struct statx stx;
    unsigned char header[4];
    unsigned char trailer[128];
  };
  io_uring ring;
  const unsigned entries = depth * 2 < 8 ? 8 : depth * 2;
  if (const int err = io_uring_queue_init(entries, &ring, 0); err < 0) {
    std::fprintf(stderr, "scan_floor_parallel: io_uring: %s\n", std::strerror(-err));
    return false;
  }
  std::vector<Slot> slots(depth);
  std::vector<size_t> free_slots;
  for (size_t s = depth; s-- > 0;) free_slots.push_back(s);
  size_t next = 0, in_flight = 0;
  uint64_t files = 0, checksum = 0;
  const auto sqe = [&] {
    io_uring_sqe* e = io_uring_get_sqe(&ring);
    if (e == nullptr) {
      io_uring_submit(&ring);
      e = io_uring_get_sqe(&ring);
    }
    return e;
  };
  const auto start_open = [&](size_t s) {
    Slot& slot = slots[s];
    slot = Slot{};
    io_uring_sqe* e = sqe();
    io_uring_prep_openat(e, AT_FDCWD, names[next++].c_str(), O_RDONLY | O_CLOEXEC, 0);
    io_uring_sqe_set_data64(e, s);
    slot.pending = 1;
    ++in_flight;
  };
  while (next < names.size() || in_flight > 0) {
    while (next < names.size() && !free_slots.empty()) {
      start_open(free_slots.back());
      free_slots.pop_back();
    }
    io_uring_submit_and_wait(&ring, 1);
    io_uring_cqe* cqe;
    unsigned seen = 0, head;
    io_uring_for_each_cqe(&ring, head, cqe) {
      ++seen;
      const size_t s = io_uring_cqe_get_data64(cqe);
      Slot& slot = slots[s];
      const int res = cqe->res;
      if (slot.stage == 0) {
        slot.fd = res;
      } else if (slot.stage == 1 || slot.stage == 2) {
        if (res < 0) slot.good = false;
      }
      if (--slot.pending > 0) continue;
      if (slot.stage == 0) {
        if (slot.fd < 0) {
          --in_flight;
          free_slots.push_back(s);
          continue;
        }
        slot.stage = 1;
        io_uring_sqe* e = sqe();
        io_uring_prep_statx(e, slot.fd, "", AT_EMPTY_PATH, STATX_SIZE | STATX_MTIME, &slot.stx);
        io_uring_sqe_set_data64(e, s);
        e = sqe();
        io_uring_prep_read(e, slot.fd, slot.header, sizeof slot.header, 0);
        io_uring_sqe_set_data64(e, s);
        slot.pending = 2;
      } else if (slot.stage == 1) {
        slot.stage = 2;
        io_uring_sqe* e = sqe();
        const uint64_t size = slot.good ? slot.stx.stx_size : 0;
        io_uring_prep_read(e, slot.fd, slot.trailer, sizeof slot.trailer, size >= 128 ? size - 128 : 0);
        io_uring_sqe_set_data64(e, s);
        slot.pending = 1;
      } else if (slot.stage == 2) {
        if (slot.good && res == 128) {
          checksum += slot.header[0] + slot.trailer[1] + static_cast<uint64_t>(slot.stx.stx_mtime.tv_sec);
          ++files;
        }
        slot.stage = 3;
        io_uring_sqe* e = sqe();
        io_uring_prep_close(e, slot.fd);
        io_uring_sqe_set_data64(e, s);
        slot.pending = 1;
      } else {
        --in_flight;
        free_slots.push_back(s);
      }
    }
    io_uring_cq_advance(&ring, seen);
  }
  io_uring_queue_exit(&ring);
  totals->files = files;
  totals->checksum = checksum;
  return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: scan_floor_parallel DIR THREADS [threads|uring]\n");
    return 1;
  }
  const long threads = std::strtol(argv[2], nullptr, 10);
  const std::string mode = argc == 4 ? argv[3] : "threads";
  if (threads < 1 || threads > 1024 || (mode != "threads" && mode != "uring")) {
    std::fprintf(stderr, "usage: scan_floor_parallel DIR THREADS [threads|uring]\n");
    return 1;
  }
#if !SCAN_FLOOR_URING
  if (mode == "uring") {
    std::fprintf(stderr, "scan_floor_parallel: built without liburing\n");
    return 1;
  }
#endif
  if (chdir(argv[1]) != 0) {
    std::fprintf(stderr, "scan_floor_parallel: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const double start = Now();
  DIR* dir = opendir(".");
  if (dir == nullptr) {
    std::fprintf(stderr, "scan_floor_parallel: %s\n", std::strerror(errno));
    return 1;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (IsMapName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);

  Totals totals;
  if (mode == "threads") {
    ReadWithThreads(names, static_cast<unsigned>(threads), &totals);
  } else {
#if SCAN_FLOOR_URING
    if (!ReadWithUring(names, static_cast<unsigned>(threads), &totals)) return 1;
#endif
  }
  const double seconds = Now() - start;
  const uint64_t files = totals.files;
  std::printf("files %llu seconds %.6f per_file_us %.3f threads %ld mode %s checksum %llu\n",
              static_cast<unsigned long long>(files), seconds,
              files == 0 ? 0.0 : seconds * 1e6 / static_cast<double>(files), threads, mode.c_str(),
              static_cast<unsigned long long>(totals.checksum.load()));
  return 0;
}
