// Tests of the directory lock: a process holds a directory's lock once, however many times and by
// whichever path it takes it, until the last release; another process cannot have it meanwhile.
#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "platform/test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDirTest;

class DirectoryLockTest : public TempDirTest {};

// Whether another process could take the lock of dir at once.
bool FreeForAnother(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;  // another open: as another process's
  close(fd);
  return free;
}

TEST_F(DirectoryLockTest, HeldOnceByTheProcessUntilTheLastRelease) {
  fs::create_directory("maps");
  const int maps_fd = open("maps", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(maps_fd, 0);
  {
    DirectoryLock first("maps");
    ASSERT_TRUE(first.held());
    EXPECT_FALSE(FreeForAnother("maps"));
    {
      // The same directory by another path and by a descriptor: counted, never waited for.
      DirectoryLock again("maps/../maps/.");
      DirectoryLock by_fd("maps", maps_fd);
      EXPECT_TRUE(again.held() && by_fd.held());
      first.Release();
      EXPECT_FALSE(first.held());
      EXPECT_FALSE(FreeForAnother("maps"));
    }
    EXPECT_TRUE(FreeForAnother("maps"));
    // Another directory is another lock; the current one is "" or ".".
    DirectoryLock here("");
    EXPECT_TRUE(here.held());
    EXPECT_FALSE(FreeForAnother("."));
    EXPECT_TRUE(FreeForAnother("maps"));
  }
  EXPECT_TRUE(FreeForAnother("."));
  close(maps_fd);
}

}  // namespace
}  // namespace platform
