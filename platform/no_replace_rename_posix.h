// The platform's one rename that never replaces, for the DOS file services (delete_rename_posix.cpp) and
// the host path services (host_paths_posix.cpp) alike. Where the file system has a no-replace
// rename the check and the rename are one step. Where it has none (the system answers EINVAL or
// ENOSYS), the new name is made a second name of the file (a hard link never replaces either) and
// the old name is then removed; a run killed between the two steps leaves the file under both
// names, and the next rename of the old name to the new one finds that pair (the same device and
// inode under both names) and finishes the step by removing the old name.
#ifndef PLATFORM_NO_REPLACE_RENAME_POSIX_H_
#define PLATFORM_NO_REPLACE_RENAME_POSIX_H_

#include <string>

#include "platform/dos_error.h"

namespace platform {

// Renames from to to (paths, relative to the current directory or absolute). On success to names
// the file and from is gone. On failure from is unchanged and to is as before (a link the fallback
// made is undone), the DOS error is returned (kFileExists when to exists: the one place EEXIST is
// mapped for a rename) and the system's errno value goes to *system_error when given.
DosError RenameNoReplace(const std::string& from, const std::string& to, int* system_error = nullptr);

// True when a and b are two directory entries of one file that is no directory (the same device and
// inode; links are not followed); two spellings of one entry ("a", "./a") are not.
bool TwoNamesOfOneFile(const std::string& a, const std::string& b);

}  // namespace platform

#endif  // PLATFORM_NO_REPLACE_RENAME_POSIX_H_
