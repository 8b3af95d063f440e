// errno values of the POSIX host turned into DOS error numbers, in this one table. Everything not
// listed is a general failure.
#include <cerrno>
#include <system_error>

#include "platform/dos_error.h"

namespace platform {
namespace {

// The last failure's errno, or the words of a refusal of ours (the other one 0 or null). Only the
// number is kept, so that the many failures a scan expects (a missing name) cost no text.
thread_local int t_failure_errno = 0;
thread_local const char* t_refusal = nullptr;

}  // namespace

void ClearFailureReason() {
  t_failure_errno = 0;
  t_refusal = nullptr;
}

void NoteRefusal(const char* words) {
  t_failure_errno = 0;
  t_refusal = words;
}

std::optional<std::string> FailureReason() {
  if (t_refusal != nullptr) return t_refusal;
  if (t_failure_errno != 0) return std::generic_category().message(t_failure_errno);
  return std::nullopt;
}

DosError DosErrorFromErrno(int err) {
  if (err != 0) {
    t_failure_errno = err;
    t_refusal = nullptr;
  }
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
      return kAccessDenied;
    case EROFS:
      return kWriteProtected;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kNotEnoughMemory;
    case E2BIG:
      return kInvalidEnvironment;
    case ENOEXEC:
      return kInvalidFormat;
    case EXDEV:
      return kNotSameDevice;
    case EBUSY:
    case ETXTBSY:
      return kSharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EPIPE:
      return kDiskWriteError;
    default:
      return kGeneralFailure;
  }
}

}  // namespace platform
