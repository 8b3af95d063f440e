// Host path services over POSIX; see host_paths.h. The system's explanation of a failure is taken
// from errno right after the failing call, before anything else can change it.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_paths.h"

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
  const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (previous < 0) {
    if (failed_step != nullptr) *failed_step = Step::kKeepCurrent;
    return Failure(errno, reason);
  }
  if (dir.empty() || chdir(dir.c_str()) != 0) {
    const int err = dir.empty() ? ENOENT : errno;
    close(previous);
    if (failed_step != nullptr) *failed_step = Step::kChange;
    return Failure(err, reason);
  }
  previous_ = previous;
  return kOk;
}

DosError ScopedWorkingDirectory::Leave(std::string* reason) {
  if (previous_ < 0) return kOk;
  const int err = fchdir(previous_) == 0 ? 0 : errno;
  close(previous_);
  previous_ = -1;
  return err == 0 ? kOk : Failure(err, reason);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DosError RenamePathNoReplace(const std::string& from, const std::string& to, std::string* reason) {
  int err = 0;
#if defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return kOk;
  err = errno;
#endif
  if (err == 0 || err == EINVAL || err == ENOSYS) {
    // The file system has no no-replace rename: a hard link never replaces either.
    if (link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return kOk;
    }
    err = errno;
  }
  if (err == EEXIST) {
    if (reason != nullptr) *reason = std::strerror(err);
    return kFileExists;
  }
  return Failure(err, reason);
}

DosError RenamePath(const std::string& from, const std::string& to, std::string* reason) {
  if (rename(from.c_str(), to.c_str()) != 0) return Failure(errno, reason);
  return kOk;
}

DosError CreateTemporaryBeside(const std::string& target, std::string* temporary, std::string* reason) {
  std::string name = target + ".partial-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return Failure(errno, reason);
  // mkstemp makes the file private; it gets the permissions of any new file.
  const mode_t mask = umask(0);
  umask(mask);
  const int err = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  close(fd);
  if (err != 0) {
    unlink(name.c_str());
    return Failure(err, reason);
  }
  *temporary = std::move(name);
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
  if (lstat(path.c_str(), &st) != 0) return Failure(errno, reason);
  *nanoseconds = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return kOk;
}

}  // namespace platform
