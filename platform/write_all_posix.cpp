// The write loop over POSIX write(2) and poll(2); see write_all.h.
#include "platform/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int WriteAllBytes(int fd, const void* data, size_t size, bool wait_when_full) noexcept {
  const int saved_errno = errno;
  const char* next = static_cast<const char*>(data);
  int failure = 0;
  while (size > 0) {
    const ssize_t n = write(fd, next, size);
    if (n > 0) {
      next += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && wait_when_full && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      failure = n < 0 ? errno : ENOSPC;
      break;
    }
  }
  errno = saved_errno;
  return failure;
}

DosError WriteAll(int fd, std::string_view bytes) noexcept {
  // EPIPE and every other error alike: what is left cannot be delivered.
  return WriteAllBytes(fd, bytes.data(), bytes.size()) == 0 ? kOk : kDiskWriteError;
}

void WriteAllNoFail(int fd, std::string_view bytes) noexcept {
  WriteAllBytes(fd, bytes.data(), bytes.size(), /*wait_when_full=*/false);
}

void WriteToStandardError(std::string_view text) noexcept { WriteAllNoFail(STDERR_FILENO, text); }

}  // namespace platform
