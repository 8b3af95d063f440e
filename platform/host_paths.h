// Host services on paths (absolute, or relative to the current directory), for the companion tools
// that work across directories: a scoped change of the working directory, a test for a directory,
// a rename that never replaces, reading a whole file, removal, and setting a file's date (files are
// created through new_file.h). Owns only the saved working directory of a ScopedWorkingDirectory.
// Every operation returns a DosError (0 = success); on failure the system's own words for the cause
// go to *reason when given, for a tool that shows them (host_paths_posix.cpp).
#ifndef PLATFORM_HOST_PATHS_H_
#define PLATFORM_HOST_PATHS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_error.h"

namespace platform {

// Makes a directory the current one until Leave or destruction, which go back to the directory that
// was current before (held open, so even a renamed one is found again).
class ScopedWorkingDirectory {
 public:
  // Which step of Enter failed.
  enum class Step { kKeepCurrent, kChange };

  ScopedWorkingDirectory() = default;
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;
  // Goes back as Leave does, silently.
  ~ScopedWorkingDirectory();

  // On success returns kOk and dir is the current directory. On failure (the current directory
  // cannot be held, or dir is empty, missing, not a directory or not searchable) returns the error,
  // the failed step in *failed_step, and the current directory is unchanged. Call it once.
  DosError Enter(const std::string& dir, std::string* reason = nullptr, Step* failed_step = nullptr);
  // Goes back to the directory current before Enter. kOk as well when Enter never succeeded or Leave
  // was called already; on failure the current directory stays dir. Either way nothing is held after.
  DosError Leave(std::string* reason = nullptr);

 private:
  int previous_ = -1;
};

// True when path is a directory, or a symbolic link to one.
bool IsDirectory(const std::string& path);

// Renames from to to, never replacing: fails with kFileExists when to exists (a symbolic link, even
// one that leads nowhere, counts), and the check and the rename are one step where the file system
// allows it. On a file system without a no-replace rename, to is made a second name of from and
// from is then removed; when to already is another name of the very file from names (such a rename
// cut short), from is removed. On failure from is unchanged and to is as before: success is never
// reported with both names left (no_replace_rename_posix.h).
DosError RenamePathNoReplace(const std::string& from, const std::string& to, std::string* reason = nullptr);

// Reads the whole regular file at path (a symbolic link is followed) into *bytes. Anything else (a
// directory, a FIFO, a device) is refused with kAccessDenied and *reason "not a regular file", and
// is never waited on. On failure *bytes is unchanged.
DosError ReadRegularFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason = nullptr);

// Removes the file path (a symbolic link itself). On failure nothing is removed.
DosError RemovePath(const std::string& path, std::string* reason = nullptr);

// Sets the last-access and last-write time of path (a link is followed) to unix_seconds. On
// failure the times are unchanged.
DosError SetModificationTime(const std::string& path, int64_t unix_seconds, std::string* reason = nullptr);

// The time of the last status change of path (a symbolic link's own), which every rename sets, in
// nanoseconds since 1970 UTC, in *nanoseconds. On failure *nanoseconds is unchanged.
DosError StatusChangeTime(const std::string& path, int64_t* nanoseconds, std::string* reason = nullptr);

}  // namespace platform

#endif  // PLATFORM_HOST_PATHS_H_
