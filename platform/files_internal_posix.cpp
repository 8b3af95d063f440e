// The services the DOS file services share (files_internal_posix.h).
#include "platform/files_internal_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform::internal {

bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > NAME_MAX) return false;
  // A word at a time: a byte of the word is zero, or '/', when subtracting one from each byte
  // borrows into its high bit while the byte had none. A name of 8 bytes or more ends with the word
  // of its last 8 bytes, read again in part; a shorter one is looked at byte by byte.
  if (name.size() < 8) {
    for (const char c : name) {
      if (c == '/' || c == '\0') return false;
    }
    return true;
  }
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  const auto clean = [&](size_t at) {
    uint64_t word = 0;
    std::memcpy(&word, name.data() + at, 8);
    const uint64_t slash = word ^ (kOnes * '/');
    return ((((word - kOnes) & ~word) | ((slash - kOnes) & ~slash)) & kHigh) == 0;
  };
  for (size_t at = 0; at + 8 <= name.size(); at += 8) {
    if (!clean(at)) return false;
  }
  if (name.size() % 8 != 0 && !clean(name.size() - 8)) return false;
  return true;
}

DosError InvalidNameError(std::string_view name) { return name.empty() ? kFileNotFound : kPathNotFound; }

bool IsDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

bool Exists(const std::string& disk_name) {
  struct stat st;
  return lstat(disk_name.c_str(), &st) == 0;
}

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Opens disk_name for reading when it is a regular file (a symbolic link is followed). A directory
// or any other kind of file is refused with kAccessDenied; FIFOs and devices are never waited on.
// The file's status at the open goes to *st_out when given.
DosError OpenRegularFile(const std::string& disk_name, int* fd_out, struct stat* st_out) {
  const int fd = open(disk_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return DosErrorFromErrno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return DosErrorFromErrno(err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  // O_NONBLOCK stays: it means nothing for a regular file, and a read that ever meets EAGAIN clears
  // it (ReadAgainBlocking) rather than every open paying a system call for it.
  if (st_out != nullptr) *st_out = st;
  *fd_out = fd;
  return kOk;
}

// After a read failed with errno: true when it was EAGAIN (O_NONBLOCK honoured after all) and the
// descriptor is now blocking, so the read is to be made again.
bool ReadAgainBlocking(int fd) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int FlushDirectory(int dir_fd) {
  if (fsync(dir_fd) == 0) return 0;
  const int err = errno;
  // Some file systems have no flush of a directory; the names there are as lasting as they get.
  if (err == EINVAL || err == EROFS || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS) return 0;
  return err;
}

DosError CloseFd(int* fd) {
  if (*fd < 0) return kInvalidHandle;
  const int result = close(*fd);
  *fd = -1;
  // After EINTR Linux has closed the descriptor all the same; nothing was lost on a read-only file.
  if (result != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return kOk;
}

}  // namespace platform::internal
