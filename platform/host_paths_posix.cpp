// Host path services over POSIX; see host_paths.h. The system's explanation of a failure is taken
// from errno right after the failing call, before anything else can change it.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files_internal_posix.h"
#include "platform/host_paths.h"
#include "platform/no_replace_rename_posix.h"

namespace platform {
namespace {

// The DOS error of err, with the system's text of it in *reason when asked for.
DosError Failure(int err, std::string* reason) {
  if (reason != nullptr) *reason = std::strerror(err);
  return DosErrorFromErrno(err);
}

}  // namespace

ScopedWorkingDirectory::~ScopedWorkingDirectory() { Leave(); }

DosError ScopedWorkingDirectory::Enter(const std::string& dir, std::string* reason, Step* failed_step) {
  // The open descriptor stands for the directory itself, not its path, so fchdir in Leave still
  // finds it after a rename. O_CLOEXEC keeps it out of programs started by exec meanwhile.
  const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (previous < 0) {
    if (failed_step != nullptr) *failed_step = Step::kKeepCurrent;
    return Failure(errno, reason);
  }
  if (dir.empty() || chdir(dir.c_str()) != 0) {
    // An empty dir never reaches chdir, so errno says nothing about it and ENOENT is supplied
    // here. The error is saved first because close may overwrite errno.
    const int err = dir.empty() ? ENOENT : errno;
    close(previous);
    if (failed_step != nullptr) *failed_step = Step::kChange;
    return Failure(err, reason);
  }
  // Stored only once the change has worked: after a failed first Enter the member is still -1 and
  // Leave has nothing to undo.
  previous_ = previous;
  return kOk;
}

DosError ScopedWorkingDirectory::Leave(std::string* reason) {
  if (previous_ < 0) return kOk;
  const int err = fchdir(previous_) == 0 ? 0 : errno;
  close(previous_);
  // With -1 back in place, the destructor's own Leave returns at once and cannot close the same
  // descriptor number twice.
  previous_ = -1;
  return err == 0 ? kOk : Failure(err, reason);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DosError RenamePathNoReplace(const std::string& from, const std::string& to, std::string* reason) {
  int err = 0;
  const DosError result = RenameNoReplace(from, to, &err);
  // The cause comes back through err, so errno, which may have changed by now, is not consulted.
  if (result != kOk && reason != nullptr) *reason = std::strerror(err);
  return result;
}

DosError ReadRegularFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
  // Non-blocking, so that a FIFO or a device is looked at and refused rather than waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Failure(errno, reason);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return Failure(err, reason);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    if (reason != nullptr) *reason = "not a regular file";
    return kAccessDenied;
  }
  // Gathered apart from *bytes, which is replaced only after end of file, so a read that fails
  // halfway leaves the caller's contents alone.
  std::vector<uint8_t> read_bytes;
  // The size is only a hint for the allocation: the loop runs until read returns 0, so a file that
  // grows meanwhile is still taken to its end.
  read_bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || internal::ReadAgainBlocking(fd))) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      return Failure(err, reason);
    }
    if (n == 0) break;
    read_bytes.insert(read_bytes.end(), buffer, buffer + n);
  }
  close(fd);
  *bytes = std::move(read_bytes);
  return kOk;
}

DosError RemovePath(const std::string& path, std::string* reason) {
  if (unlink(path.c_str()) != 0) return Failure(errno, reason);
  return kOk;
}

DosError SetModificationTime(const std::string& path, int64_t unix_seconds, std::string* reason) {
  timespec times[2];
  times[0].tv_sec = static_cast<time_t>(unix_seconds);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return Failure(errno, reason);
  return kOk;
}

DosError StatusChangeTime(const std::string& path, int64_t* nanoseconds, std::string* reason) {
  struct stat st;
  // lstat rather than stat, so that a link whose target is gone still answers with its own time.
  if (lstat(path.c_str(), &st) != 0) return Failure(errno, reason);
  *nanoseconds = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return kOk;
}

}  // namespace platform
