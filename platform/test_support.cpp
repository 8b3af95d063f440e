// Temporary directories and in-memory files for the platform tests.
#include "platform/test_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace platform::testing {

// Sets the current directory's timestamps and moves bytes into and out of anonymous files held in
// memory. The directory helper reports a failed call as a fatal gtest failure, while the file
// helpers pass a plain descriptor, which stays open until the test closes it.
void AgeCurrentDirectory() {
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ".", times, 0), 0);
}

int MemoryFile(std::string_view content) {
  const int fd = memfd_create("platform_test", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string MemoryFileContents(int fd) {
  std::string content;
  char chunk[4096];
  for (off_t offset = 0;;) {
    // pread takes its own offset and leaves the descriptor's position alone, so a look at the
    // contents does not disturb later writes.
    const ssize_t n = pread(fd, chunk, sizeof chunk, offset);
    if (n <= 0) break;
    content.append(chunk, static_cast<size_t>(n));
    offset += n;
  }
  return content;
}

}  // namespace platform::testing
