// Files of the benchmarks' archives: they go into a directory the benchmark has just made and nobody
// else uses, so they are created with a plain exclusive open. The creation service's checks (a read
// of the directory for every file) would make an archive of 100,000 maps take quadratic time.
#ifndef BENCH_FRESH_FILE_H_
#define BENCH_FRESH_FILE_H_

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/write_all.h"

namespace bench {

// Creates path with bytes. On failure returns false with the reason in *error.
inline bool WriteFresh(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  int err = fd < 0 ? errno : platform::WriteAllBytes(fd, bytes.data(), bytes.size());
  if (fd >= 0 && close(fd) != 0 && err == 0) err = errno;
  if (err != 0) *error = path + ": " + std::strerror(err);
  return err == 0;
}

}  // namespace bench

#endif  // BENCH_FRESH_FILE_H_
