// The directory lock over POSIX (directory_lock.h): flock on a descriptor of the directory, one per
// directory in the process's table, counted. The first second of waiting asks again every few
// milliseconds (so that the line can be written once it has passed), then the wait is the
// system's.
#include "platform/directory_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/shown_text.h"
#include "platform/write_all.h"

namespace platform {
namespace {

struct HeldLock {
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;  // -1: the slot is free
  int count = 0;
};

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

std::vector<HeldLock>& Table() {
  static std::vector<HeldLock> table;
  return table;
}

// The directory as the lines name it.
std::string Shown(const std::string& dir) {
  if (dir.empty() || dir == ".") return "the current directory";
  return ShownText(dir);
}

// The name the program's lines begin with.
std::string_view ProgramName() { return program_invocation_short_name; }

// Said once per process: the lock could not be had for dir, so the program goes on without it.
void SayGoingOnWithout(const std::string& dir, int err) {
  static bool said = false;
  if (said) return;
  said = true;
  WriteToStandardError(std::string(ProgramName()) + ": " + Shown(dir) +
                       " cannot be locked against our other " + "programs (" + std::strerror(err) +
                       "); going on without the lock\n");
}

int64_t MonotonicMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Takes the lock of fd, waiting as long as another process holds it; 0, or the errno of a refusal.
int Lock(int fd, const std::string& dir) {
  if (InjectedFault(FaultPoint::kLock) != kOk) return EOPNOTSUPP;
  const int64_t start = MonotonicMilliseconds();
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    if (MonotonicMilliseconds() - start >= 1000) {
      WriteToStandardError(std::string(ProgramName()) + ": waiting: another of our programs is changing " +
                           Shown(dir) + "\n");
      while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return errno;
      }
      return 0;
    }
    const timespec pause{0, 5'000'000};
    nanosleep(&pause, nullptr);
  }
  return 0;
}

}  // namespace

DirectoryLock::DirectoryLock(const std::string& dir, int dir_fd) {
  const int fd = dir_fd >= 0 ? openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    // A directory that cannot be opened cannot be locked; what is to change in it fails on its own
    // if it cannot be changed either.
    SayGoingOnWithout(dir, errno);
    if (fd >= 0) close(fd);
    return;
  }
  const std::lock_guard<std::mutex> hold(TableLock());
  std::vector<HeldLock>& table = Table();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].fd >= 0 && table[i].dev == st.st_dev && table[i].ino == st.st_ino) {
      ++table[i].count;
      slot_ = static_cast<int>(i);
      close(fd);
      return;
    }
  }
  // The table stays locked while this thread waits: another thread of the process that wants a lock
  // waits behind it, and none of ours holds one lock while it waits for another.
  if (const int err = Lock(fd, dir); err != 0) {
    // A file system that keeps no such locks refuses them (FUSE and network mounts give EOPNOTSUPP,
    // ENOLCK or EINVAL; NFS, which makes flock a lock of the whole file, EBADF for a descriptor
    // opened for reading); any other failure leaves the program without the lock all the same.
    SayGoingOnWithout(dir, err);
    close(fd);
    return;
  }
  size_t slot = 0;
  while (slot < table.size() && table[slot].fd >= 0) ++slot;
  if (slot == table.size()) table.emplace_back();
  table[slot] = HeldLock{st.st_dev, st.st_ino, fd, 1};
  slot_ = static_cast<int>(slot);
}

void DirectoryLock::Release() {
  if (slot_ < 0) return;
  const std::lock_guard<std::mutex> hold(TableLock());
  HeldLock& held = Table()[static_cast<size_t>(slot_)];
  slot_ = -1;
  if (--held.count > 0) return;
  close(held.fd);  // lets the lock go
  held.fd = -1;
}

}  // namespace platform
