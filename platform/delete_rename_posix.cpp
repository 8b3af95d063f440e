// Renames and deletes (files.h), the rules of deletion and the flush that makes them last; each
// rename and delete keeps the directory index up to date.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/directory_index_posix.h"
#include "platform/fault_injection.h"
#include "platform/file_identity_posix.h"
#include "platform/files.h"
#include "platform/files_internal_posix.h"
#include "platform/no_replace_rename_posix.h"

namespace platform {
namespace {

using namespace internal;  // the services the file services share

}  // namespace

namespace {

// Whether a rename or deletion was asked of the system since the current directory was last flushed.
// A run that changed no name has nothing to flush (mapdupe go where there are no duplicates), and an
// fsync of a directory costs a wait for the disk even then.
std::atomic<bool> names_unflushed{false};

}  // namespace

DosError RenameFile(std::string_view old_name, std::string_view new_name) {
  if (const DosError fault = InjectedFault(FaultPoint::kRename)) return fault;
  if (!IsValidName(old_name)) return InvalidNameError(old_name);
  if (!IsValidName(new_name)) return InvalidNameError(new_name);
  const std::optional<std::string> from = ResolveName(old_name);
  if (!from) return DosErrorFromErrno(ENOENT);
  if (IsDotOrDotDot(*from) || IsDotOrDotDot(new_name)) {
    NoteRefusal("a directory's own entry");
    return kAccessDenied;
  }
  const std::string to(new_name);
  // Any file of that name in any letter case blocks the rename, the file itself included (a change
  // of case only); the no-replace rename below closes the race for the exact name. The one exception
  // is the new name exactly so spelt as a second name of this file: the shared rename finishes that.
  if (const std::optional<std::string> taken = ResolveName(new_name);
      taken && (*taken != to || !TwoNamesOfOneFile(*from, to))) {
    NoteRefusal("a file of the new name exists");
    return kAccessDenied;
  }
  names_unflushed = true;
  const DosError err = OwnDirectoryChange([&] { return RenameNoReplace(*from, to); }, *from, to);
  return err == kFileExists ? kAccessDenied : err;
}

namespace {

// The rules of DeleteRefusal; the resolved on-disk name goes to *disk_name.
DosError CheckDeletion(std::string_view name, std::string* disk_name, DeleteRule* rule) {
  *rule = DeleteRule::kMissing;
  if (!IsValidName(name)) return InvalidNameError(name);
  std::optional<std::string> resolved = ResolveName(name);
  if (!resolved) return DosErrorFromErrno(ENOENT);
  struct stat st;
  if (lstat(resolved->c_str(), &st) != 0) return DosErrorFromErrno(errno);
  *rule = DeleteRule::kDirectory;
  if (S_ISDIR(st.st_mode)) {
    DosErrorFromErrno(EISDIR);
    return kAccessDenied;
  }
  // Read-only is the owner-write bit, tested here because the system lets root delete anything. A
  // symbolic link is removed itself; its own permission bits mean nothing.
  *rule = DeleteRule::kReadOnly;
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    NoteRefusal("the file is read-only");
    return kAccessDenied;
  }
  *rule = DeleteRule::kDirectoryWriteProtected;
  if (access(".", W_OK) != 0) return DosErrorFromErrno(errno);
  *rule = DeleteRule::kNone;
  *disk_name = std::move(*resolved);
  return kOk;
}

}  // namespace

DosError DeleteRefusal(std::string_view name, DeleteRule* rule) {
  std::string disk_name;
  DeleteRule found = DeleteRule::kNone;
  const DosError result = CheckDeletion(name, &disk_name, &found);
  if (rule != nullptr) *rule = found;
  return result;
}

namespace {

// DeleteFile after its fault point; the on-disk name it acted on (or would have) goes to *disk_name.
// With still_wanted given, that is called last, right before the deletion.
DosError DeleteNow(std::string_view name, std::string* disk_name,
                   const std::function<bool()>* still_wanted = nullptr) {
  DeleteRule rule = DeleteRule::kNone;
  if (const DosError refused = CheckDeletion(name, disk_name, &rule)) return refused;
  if (still_wanted != nullptr && (*disk_name != name || !WithFreshLookups(*still_wanted))) {
    if (*disk_name != name) return DosErrorFromErrno(ENOENT);
    ClearFailureReason();  // our re-check declined, not the system
    return kAccessDenied;
  }
  names_unflushed = true;
  return OwnDirectoryChange([&] { return unlink(disk_name->c_str()) != 0 ? DosErrorFromErrno(errno) : kOk; },
                            *disk_name, std::string());
}

}  // namespace

DosError FlushCurrentDirectory() {
  if (!names_unflushed.exchange(false)) return kOk;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    names_unflushed = true;
    return DosErrorFromErrno(errno);
  }
  const int flush_error = FlushDirectory(fd);
  const DosError closed = CloseFd(&fd);
  const DosError result = flush_error != 0 ? DosErrorFromErrno(flush_error) : closed;
  if (result != kOk) names_unflushed = true;
  return result;
}

DosError DeleteFile(std::string_view name) {
  if (const DosError fault = InjectedFault(FaultPoint::kDelete)) return fault;
  std::string disk_name;
  return DeleteNow(name, &disk_name);
}

DosError DeleteFileIf(std::string_view disk_name, const std::function<bool()>& still_wanted) {
  if (const DosError fault = InjectedFault(FaultPoint::kDelete)) return fault;
  if (!IsValidName(disk_name)) return InvalidNameError(disk_name);
  if (!Exists(std::string(disk_name))) return DosErrorFromErrno(ENOENT);
  std::string resolved;
  return DeleteNow(disk_name, &resolved, &still_wanted);
}

}  // namespace platform
