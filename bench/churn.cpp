// churn: another process that keeps changing a directory, for the benchmark of lookups under a
// writer (bench/churn.sh). Every INTERVAL_MS milliseconds it creates or removes one file of its own
// (".churn-0" .. ".churn-9") in DIR, until it is killed.
//
// Usage: churn DIR INTERVAL_MS
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: churn DIR INTERVAL_MS\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long interval_ms = std::atol(argv[2]);
  const timespec pause = {interval_ms / 1000, (interval_ms % 1000) * 1'000'000};
  for (unsigned long n = 0;; ++n) {
    const std::string name = dir + "/.churn-" + std::to_string(n % 10);
    if ((n / 10) % 2 == 0) {
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    } else {
      unlink(name.c_str());
    }
    nanosleep(&pause, nullptr);
  }
}
