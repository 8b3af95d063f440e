// The FileIdentity (files.h) of a file's status, for the platform's POSIX files alone.
#ifndef PLATFORM_FILE_IDENTITY_POSIX_H_
#define PLATFORM_FILE_IDENTITY_POSIX_H_

#include <sys/stat.h>

#include <cstdint>

#include "platform/files.h"

namespace platform {

inline FileIdentity IdentityFromStat(const struct stat& st) {
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                      static_cast<int64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace platform

#endif  // PLATFORM_FILE_IDENTITY_POSIX_H_
