// The no-replace rename over POSIX; see no_replace_rename_posix.h.
#include "platform/no_replace_rename_posix.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fault_injection.h"

namespace platform {
namespace {

// The system's no-replace rename: 0, or -1 with errno (EINVAL or ENOSYS where there is none).
int SystemRenameNoReplace(const std::string& from, const std::string& to) {
  if (InjectedFault(FaultPoint::kNoReplace) != kOk) {
    errno = EINVAL;
    return -1;
  }
#if defined(RENAME_NOREPLACE)
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#elif defined(SYS_renameat2)
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u));
#else
  errno = ENOSYS;
  return -1;
#endif
}

DosError Failed(int err, int* system_error) {
  if (system_error != nullptr) *system_error = err;
  return err == EEXIST ? kFileExists : DosErrorFromErrno(err);
}

// Removes the old name of a file that has the new one too.
DosError RemoveOldName(const std::string& from, int* system_error) {
  if (const DosError fault = InjectedFault(FaultPoint::kUnlinkOld)) {
    if (system_error != nullptr) *system_error = EIO;
    return fault;
  }
  if (unlink(from.c_str()) != 0) return Failed(errno, system_error);
  return kOk;
}

// The directory part and the last name of path ("." for a name without a directory).
void SplitPath(const std::string& path, std::string* dir, std::string* base) {
  const size_t slash = path.find_last_of('/');
  *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool TwoNamesOfOneFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (lstat(a.c_str(), &sa) != 0 || lstat(b.c_str(), &sb) != 0 || S_ISDIR(sa.st_mode) ||
      sa.st_dev != sb.st_dev || sa.st_ino != sb.st_ino) {
    return false;
  }
  // Two spellings of one entry ("a" and "./a") are one name, not two.
  std::string dir_a, base_a, dir_b, base_b;
  SplitPath(a, &dir_a, &base_a);
  SplitPath(b, &dir_b, &base_b);
  if (base_a != base_b) return !base_a.empty() && !base_b.empty();
  struct stat da, db;
  return stat(dir_a.c_str(), &da) == 0 && stat(dir_b.c_str(), &db) == 0 &&
         (da.st_dev != db.st_dev || da.st_ino != db.st_ino);
}

DosError RenameNoReplace(const std::string& from, const std::string& to, int* system_error) {
  if (SystemRenameNoReplace(from, to) == 0) return kOk;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    if (link(from.c_str(), to.c_str()) == 0) {
      const DosError removed = RemoveOldName(from, system_error);
      // The file must not stay under both names with a failure reported: the new name goes again.
      if (removed != kOk) unlink(to.c_str());
      return removed;
    }
    err = errno;
  }
  if (err == EEXIST && TwoNamesOfOneFile(from, to)) return RemoveOldName(from, system_error);
  return Failed(err, system_error);
}

}  // namespace platform
