// scan_floor: the least a catalogue scan can cost on this system. It lists the directory once and,
// for every name that matches MAP*.EGA in any letter case, makes only the system calls a scan needs:
// open, fstat (size and date), read the first 4 bytes, read the last 128 bytes, close. Nothing is
// parsed or kept. Uses no code of the programs, so it measures the system, not us.
//
// Usage: scan_floor DIR. Prints "files N seconds S per_file_us U". Exit status 0, or 1 with a message.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scan_floor DIR\n");
    return 1;
  }
  if (chdir(argv[1]) != 0) {
    std::fprintf(stderr, "scan_floor: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const double start = Now();
  DIR* dir = opendir(".");
  if (dir == nullptr) {
    std::fprintf(stderr, "scan_floor: %s\n", std::strerror(errno));
    return 1;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (IsMapName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);

  uint64_t files = 0, checksum = 0;
  for (const std::string& name : names) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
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
  const double seconds = Now() - start;
  std::printf("files %llu seconds %.6f per_file_us %.3f checksum %llu\n",
              static_cast<unsigned long long>(files), seconds,
              files == 0 ? 0.0 : seconds * 1e6 / static_cast<double>(files),
              static_cast<unsigned long long>(checksum));
  return 0;
}
