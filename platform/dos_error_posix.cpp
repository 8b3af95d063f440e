// errno values of the POSIX host turned into DOS error numbers, in this one table. Everything not
// listed is a general failure.
#include <cerrno>

#include "platform/dos_error.h"

namespace platform {

DosError DosErrorFromErrno(int err) {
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
