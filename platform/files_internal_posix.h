// The services every part of the DOS file services (files.h) share, for the platform's POSIX files
// alone: the rule of a valid name, the lookup of an exact spelling, and the open, read and close of
// a regular file's descriptor.
#ifndef PLATFORM_FILES_INTERNAL_POSIX_H_
#define PLATFORM_FILES_INTERNAL_POSIX_H_

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace platform::internal {

// One directory entry's name: not empty, no "/" or NUL, no longer than the system allows.
bool IsValidName(std::string_view name);
// The error for a name that is not valid: kFileNotFound when empty, else kPathNotFound.
DosError InvalidNameError(std::string_view name);
bool IsDotOrDotDot(std::string_view name);
// True when an entry of exactly that spelling is there (a link that leads nowhere included).
bool Exists(const std::string& disk_name);
int64_t Nanoseconds(const timespec& t);

// Opens disk_name for reading when it is a regular file (a symbolic link is followed). A directory
// or any other kind of file is refused with kAccessDenied; FIFOs and devices are never waited on.
// The file's status at the open goes to *st_out when given. On failure no descriptor is open.
DosError OpenRegularFile(const std::string& disk_name, int* fd_out, struct stat* st_out = nullptr);

// After a read failed with errno: true when it was EAGAIN (O_NONBLOCK honoured after all) and the
// descriptor is now blocking, so the read is to be made again.
bool ReadAgainBlocking(int fd);

// Flushes the directory open as dir_fd to the disk (fsync): 0, also where the file system cannot
// flush a directory, or the system's error number.
int FlushDirectory(int dir_fd);

// Closes *fd and sets it to -1; kInvalidHandle when it was not open, else the error of the close.
DosError CloseFd(int* fd);

}  // namespace platform::internal

#endif  // PLATFORM_FILES_INTERNAL_POSIX_H_
