// The file-creation service over POSIX; see new_file.h. Temporaries in progress are kept in a
// fixed table in static storage, so the exit and signal path (terminal_restore_posix.cpp) can remove
// them without allocating or locking: each entry holds its directory's descriptor and the name.
#include "platform/new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/directory_index_posix.h"
#include "platform/directory_lock.h"
#include "platform/file_identity_posix.h"
#include "platform/files.h"
#include "platform/files_internal_posix.h"
#include "platform/host_paths.h"
#include "platform/spelling_choice.h"
#include "platform/terminal_restore.h"
#include "platform/write_all.h"

namespace platform {
namespace {

constexpr std::string_view kTemporaryMarker = ".partial-";
constexpr size_t kRandomChars = 6;
constexpr size_t kPidDigits = 10;  // the most a process number has
// What follows the stem of a temporary's name at most: the marker, the process number, "-" and the
// random characters.
constexpr size_t kLongestSuffix = kTemporaryMarker.size() + kPidDigits + 1 + kRandomChars;
constexpr size_t kHashChars = 8;
constexpr int kCreateTries = 100;

// ---- Temporaries to remove on the way out -----------------------------------------------------

constexpr int kRegistrySlots = 32;
// A slot goes from kFree to kFilling to kActive and back to kFree. The cleanup acts on kActive
// alone, so it does not use a name that is still being copied.
enum SlotState : int { kFree = 0, kFilling = 1, kActive = 2 };

// The descriptor is borrowed: the NewFile that registered it closes it. The slot must be freed
// before that close, since the number could be reused and the cleanup would then unlink in another
// directory.
struct RegisteredTemporary {
  std::atomic<int> state{kFree};
  int dir_fd = -1;
  char name[NAME_MAX + 1] = {};
};
RegisteredTemporary g_registry[kRegistrySlots];

// Async-signal-safe: runs from the exit and signal path.
void RemoveRegisteredTemporaries() {
  for (RegisteredTemporary& slot : g_registry) {
    // The result is ignored because the file may not exist yet: Begin registers a name before it
    // creates the file.
    if (slot.state.load() == kActive) unlinkat(slot.dir_fd, slot.name, 0);
  }
}

// The slot now holding name, or -1 when the table is full.
int Register(int dir_fd, const std::string& name) {
  // The static runs the hook once, at the first registration, and keeps its result. If hooking
  // failed, every later call returns -1 and no temporary is created without cleanup.
  static const bool hooked = AddExitCleanup(RemoveRegisteredTemporaries);
  if (!hooked || name.size() > NAME_MAX) return -1;
  for (int i = 0; i < kRegistrySlots; ++i) {
    // Set anew for each slot, because a failed compare_exchange_strong overwrites expected with
    // the state it found.
    int expected = kFree;
    if (!g_registry[i].state.compare_exchange_strong(expected, kFilling)) continue;
    g_registry[i].dir_fd = dir_fd;
    // The extra byte is the terminating NUL; it fits since longer names were refused above.
    std::memcpy(g_registry[i].name, name.c_str(), name.size() + 1);
    // This store comes last, as it is what makes the descriptor and name visible to the cleanup.
    g_registry[i].state.store(kActive);
    return i;
  }
  return -1;
}

void Unregister(int slot) {
  // A slot of -1 is accepted, so Discard can call this whether or not a registration was made.
  if (slot >= 0) g_registry[slot].state.store(kFree);
}

// ---- Names ------------------------------------------------------------------------------------

DosError Failure(int err, std::string* reason) {
  // The error number is a parameter, not read from errno here, so callers can save it before
  // cleanup calls overwrite it.
  if (reason != nullptr) *reason = std::strerror(err);
  return DosErrorFromErrno(err);
}

DosError Refusal(DosError error, std::string* reason, std::string text) {
  if (reason != nullptr) *reason = std::move(text);
  return error;
}

bool IsAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Mixes clock, process id and a counter, then draws each character with one xorshift round. The
// counter makes two calls within one clock tick differ. The names need not be unique: O_EXCL in
// Begin detects a clash and another name is tried.
std::string RandomChars() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
               (static_cast<uint64_t>(getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
  std::string text;
  for (size_t i = 0; i < kRandomChars; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // sizeof counts the closing NUL, so the divisor is 63 - 1 = 62, the number of letters and
    // digits.
    text += kAlphabet[x % (sizeof kAlphabet - 1)];
  }
  return text;
}

// The stem of the temporary of a name too long for its own: as much of its beginning as leaves room
// for "~" and a hash of the whole name, stem_size characters in all ("" when that is too short).
std::string ShortStem(std::string_view name, size_t stem_size) {
  if (stem_size < 1 + kHashChars || stem_size - 1 - kHashChars >= name.size()) return "";
  uint32_t hash = 2166136261u;  // FNV-1a: the same in every process
  for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string stem(name.substr(0, stem_size - 1 - kHashChars));
  stem += '~';
  for (int shift = 28; shift >= 0; shift -= 4) stem += kHex[(hash >> shift) & 0xF];
  return stem;
}

// The temporaries of name in a directory whose names may have name_max bytes are "." + this stem
// + the suffix: name itself where the whole fits, else its ShortStem.
std::string TemporaryStem(std::string_view name, size_t name_max) {
  if (1 + name.size() + kLongestSuffix <= name_max) return std::string(name);
  return ShortStem(name, name_max > 1 + kLongestSuffix ? name_max - 1 - kLongestSuffix : 0);
}

// Removes entry of dir_fd when it is a temporary of name (a regular file) whose process is gone.
void RemoveIfStale(int dir_fd, const std::string& entry, std::string_view name) {
  long pid = 0;
  if (!IsTemporaryOf(entry, name, &pid) || pid == static_cast<long>(getpid()) || kill(pid, 0) == 0 ||
      errno != ESRCH) {
    return;
  }
  struct stat st;
  if (fstatat(dir_fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    unlinkat(dir_fd, entry.c_str(), 0);
  }
}

// Looks in directory dir (as given; dir_fd a descriptor of it) for name; with remove_stale, also
// removes the temporaries of name whose process is gone. The directory's index answers where it can
// (no reading of the whole directory per new file); otherwise the directory is read here.
DosError ScanDirectory(const std::string& dir, int dir_fd, std::string_view name, bool remove_stale,
                       SpellingChoice* scan, std::string* reason) {
  const std::string exact(name);
  std::vector<std::string> spellings, hidden;
  if (internal::LookUpForCreation(dir, dir_fd, name, &spellings, &hidden)) {
    // The index offers names; the disk has the last word on each.
    struct stat st;
    if (fstatat(dir_fd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) scan->Offer(exact);
    for (const std::string& spelling : spellings) {
      if (spelling != name && fstatat(dir_fd, spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        scan->Offer(spelling);
      }
    }
    if (remove_stale) {
      for (const std::string& entry : hidden) RemoveIfStale(dir_fd, entry, name);
    }
    return kOk;
  }
  const int read_fd = dup(dir_fd);
  if (read_fd < 0) return Failure(errno, reason);
  DIR* listing = fdopendir(read_fd);
  if (listing == nullptr) {
    const int err = errno;
    close(read_fd);
    return Failure(err, reason);
  }
  rewinddir(listing);
  int err = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    const std::string_view entry_name = entry->d_name;
    if (!scan->Offer(entry_name) && remove_stale && entry_name.starts_with('.')) {
      RemoveIfStale(dir_fd, entry->d_name, name);
    }
  }
  closedir(listing);
  return err == 0 ? kOk : Failure(err, reason);
}

}  // namespace

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  struct stat st;
  // Any failure of stat gives nullopt, a denied search permission as well as a missing file.
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityFromStat(st);
}

ExistingFile InspectExisting(const std::string& path, size_t head_bytes) {
  ExistingFile file;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return file;
  file.link = S_ISLNK(st.st_mode);
  // A link that leads nowhere returns here with link true and found false. Otherwise st now
  // describes the target, and so do the fields below.
  if (file.link && stat(path.c_str(), &st) != 0) return file;
  file.found = true;
  file.regular = S_ISREG(st.st_mode);
  file.read_only = (st.st_mode & S_IWUSR) == 0;
  file.identity = IdentityFromStat(st);
  if (!file.regular || head_bytes == 0) return file;
  // The name may have come to hold a FIFO since the stat; O_NONBLOCK keeps open from waiting for a
  // writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return file;
  struct stat opened;
  // The head is read only if the opened file is the one examined above, so head and identity
  // describe the same file. If not, head stays empty.
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == st.st_dev &&
      opened.st_ino == st.st_ino) {
    file.head.resize(head_bytes);
    size_t got = 0;
    while (got < head_bytes) {
      // A read may return fewer bytes than asked for, so it repeats until the head is complete,
      // the file ends or an error occurs; what was read so far is kept.
      const ssize_t n = read(fd, file.head.data() + got, head_bytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    file.head.resize(got);
  }
  close(fd);
  return file;
}

bool IsTemporaryOf(std::string_view entry, std::string_view name, long* pid) {
  const size_t marker = entry.rfind(kTemporaryMarker);
  if (marker == std::string_view::npos || marker < 2 || entry[0] != '.') return false;
  const std::string_view stem = entry.substr(1, marker - 1);
  if (stem != name && stem != ShortStem(name, stem.size())) return false;
  std::string_view rest = entry.substr(marker + kTemporaryMarker.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > kPidDigits ||
      rest.size() != dash + 1 + kRandomChars)
    return false;
  long value = 0;
  for (size_t i = 0; i < dash; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    value = value * 10 + (rest[i] - '0');
  }
  for (size_t i = dash + 1; i < rest.size(); ++i) {
    if (!IsAlphanumeric(rest[i])) return false;
  }
  if (value <= 0) return false;
  *pid = value;
  return true;
}

DosError FindNameAnyCase(const std::string& dir, std::string_view name, std::string* found,
                         std::string* reason) {
  const int dir_fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return Failure(errno, reason);
  SpellingChoice scan(name);
  const DosError err = ScanDirectory(dir.empty() ? "." : dir, dir_fd, name, false, &scan, reason);
  close(dir_fd);
  if (err != kOk) return err;
  *found = scan.Chosen().value_or("");
  return kOk;
}

DosError CreateDirectories(const std::string& dir, std::string* reason) {
  if (dir.empty()) return Refusal(kPathNotFound, reason, "no directory named");
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 steps over a leading slash. For "/a//b" the prefixes are "/a", then
    // "/a/", which is skipped, then the whole path once find returns npos, which also ends the
    // loop.
    pos = dir.find('/', pos + 1);
    const std::string prefix = dir.substr(0, pos);
    if (prefix.empty() || prefix.back() == '/') continue;  // a leading or doubled "/"
    if (mkdir(prefix.c_str(), 0777) == 0) continue;
    // Saved at once, because the stat below may change errno.
    const int err = errno;
    struct stat st;
    // mkdir reports EEXIST for anything at the name, a dangling link included, and ENOTDIR when an
    // earlier component is no directory. Following links with stat lets a link to a directory
    // pass.
    if (err == EEXIST || err == ENOTDIR) {
      if (stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      return Refusal(kPathNotFound, reason, prefix + " is not a directory");
    }
    return Failure(err, reason);
  }
  return kOk;
}

DosError CreateDirectory(const std::string& dir, std::string* reason) {
  if (dir.empty()) return Refusal(kPathNotFound, reason, "no directory named");
  if (mkdir(dir.c_str(), 0777) == 0) return kOk;
  const int err = errno;
  struct stat st;
  // Only EEXIST is looked into; a missing parent gives ENOENT and keeps the system's words.
  if (err == EEXIST) {
    if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kOk;
    return Refusal(kPathNotFound, reason, dir + " is not a directory");
  }
  return Failure(err, reason);
}

NewFile::~NewFile() { Discard(); }

DosError NewFile::Fail(DosError error, std::string* reason, std::string text) {
  Discard();
  return Refusal(error, reason, std::move(text));
}

DosError NewFile::CheckTarget(std::string* reason) const {
  SpellingChoice scan(name_);
  const DosError err = ScanDirectory(dir_, dir_fd_, name_, false, &scan, reason);
  if (err != kOk) return err;
  if (!scan.other().empty()) return Refusal(kFileExists, reason, "exists as " + scan.other());
  if (!scan.exact()) return kOk;
  if (!replace_) return Refusal(kFileExists, reason, "exists");
  std::string why;
  if (!replace_(path_, &why)) return Refusal(kFileExists, reason, why);
  return kOk;
}

DosError NewFile::Begin(const std::string& path, std::string* reason, ReplacementRule replace) {
  if (dir_fd_ >= 0 || !path_.empty())
    return Refusal(kInvalidAccess, reason, "a file is being created already");
  const size_t slash = path.rfind('/');
  std::string dir =
      slash == std::string::npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return Refusal(kPathNotFound, reason, "not a file name");
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return Failure(errno, reason);
  path_ = path;
  dir_ = std::move(dir);
  name_ = std::move(name);
  replace_ = std::move(replace);
  dir_fd_ = dir_fd;

  SpellingChoice stale(name_);
  DosError err = ScanDirectory(dir_, dir_fd_, name_, true, &stale, reason);
  if (err == kOk) err = CheckTarget(reason);
  if (err != kOk) {
    Discard();
    return err;
  }
  const long name_max = fpathconf(dir_fd_, _PC_NAME_MAX);
  std::string prefix(1, '.');
  prefix +=
      TemporaryStem(name_, name_max > 0 && name_max < NAME_MAX ? static_cast<size_t>(name_max) : NAME_MAX);
  prefix += kTemporaryMarker;
  prefix += std::to_string(getpid());
  prefix += '-';
  for (int tries = 0; tries < kCreateTries && fd_ < 0; ++tries) {
    std::string temporary = prefix + RandomChars();
    // Registered before it exists, so no moment is left in which a signal would leave it behind.
    slot_ = Register(dir_fd_, temporary);
    if (slot_ < 0) return Fail(kTooManyOpenFiles, reason, "too many files are being created at once");
    fd_ = openat(dir_fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = std::move(temporary);
      break;
    }
    const int open_err = errno;
    Unregister(slot_);
    slot_ = -1;
    if (open_err != EEXIST) {
      Discard();
      return Failure(open_err, reason);
    }
  }
  if (fd_ < 0) return Fail(kAccessDenied, reason, "no free temporary name");
  return kOk;
}

DosError NewFile::Write(std::span<const uint8_t> bytes, std::string* reason) {
  if (fd_ < 0) return Refusal(kInvalidHandle, reason, "no file is being created");
  if (const int err = WriteAllBytes(fd_, bytes.data(), bytes.size()); err != 0) {
    // Discard sets fd_ to -1, which is what makes later Write and Commit calls fail with
    // kInvalidHandle.
    Discard();
    return Failure(err, reason);
  }
  return kOk;
}

DosError NewFile::Write(std::string_view text, std::string* reason) {
  return Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), reason);
}

// A later Write would change the last-write time again, so call this after the last one.
DosError NewFile::SetModificationTime(int64_t unix_seconds, std::string* reason) {
  if (fd_ < 0) return Refusal(kInvalidHandle, reason, "no file is being created");
  timespec times[2];
  times[0].tv_sec = static_cast<time_t>(unix_seconds);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (futimens(fd_, times) != 0) {
    const int err = errno;
    Discard();
    return Failure(err, reason);
  }
  return kOk;
}

DosError NewFile::Commit(std::string* reason) {
  if (fd_ < 0) return Refusal(kInvalidHandle, reason, "no file is being created");
  struct stat st;
  if (fsync(fd_) != 0 || fstat(fd_, &st) != 0) {
    const int err = errno;
    Discard();
    return Failure(err, reason);
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    Discard();
    return Failure(err, reason);
  }
  // The target is judged again just before the rename, what the name holds now being what counts;
  // the check and the rename are one step for our other programs, which hold the lock to change the
  // directory (so two writers of one name in two letter cases never both succeed).
  DirectoryLock lock(dir_, dir_fd_);
  const DosError checked = CheckTarget(reason);
  if (checked != kOk) {
    Discard();
    return checked;
  }
  const std::string temporary_path = (dir_ == "/" ? "" : dir_) + "/" + temporary_;
  struct stat existing;
  DosError moved = kOk;
  std::string rename_reason;
  const bool replacing = replace_ && lstat(path_.c_str(), &existing) == 0;
  if (replacing) {
    // The rule approved the file at the name: the name itself is replaced (a link as a link).
    moved = rename(temporary_path.c_str(), path_.c_str()) == 0 ? kOk : Failure(errno, &rename_reason);
  } else {
    moved = RenamePathNoReplace(temporary_path, path_, &rename_reason);
    if (moved == kFileExists) rename_reason = "exists";
  }
  if (moved != kOk) return Fail(moved, reason, rename_reason);
  identity_ = IdentityFromStat(st);
  Unregister(slot_);
  slot_ = -1;
  temporary_.clear();
  // The name lasts through a power cut once the directory is flushed. When it cannot be, a new name
  // is taken back while it still holds the file written, so that the target is as it was (a name
  // replaced stays replaced: what it held is gone).
  const int flush_error = internal::FlushDirectory(dir_fd_);
  if (flush_error != 0 && !replacing && IdentityOfPath(path_) == identity_) unlink(path_.c_str());
  close(dir_fd_);
  dir_fd_ = -1;
  if (flush_error != 0) return Failure(flush_error, reason);
  return kOk;
}

// May be called repeatedly, since each step resets what it releases. fd_ and dir_fd_ are tested
// apart because Commit closes the file while the temporary still has to be removed.
void NewFile::Discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (dir_fd_ >= 0) {
    // The unlink precedes Unregister, so a signal between the two still finds the name registered;
    // the directory is closed last because both need it.
    if (!temporary_.empty()) unlinkat(dir_fd_, temporary_.c_str(), 0);
    Unregister(slot_);
    slot_ = -1;
    temporary_.clear();
    close(dir_fd_);
    dir_fd_ = -1;
  }
}

DosError WriteNewFile(const std::string& path, std::span<const uint8_t> bytes, std::string* reason,
                      ReplacementRule replace) {
  NewFile file;
  // The first step that fails sets the reason and skips the rest. The destructor of file then
  // finds nothing left to release, as after a successful Commit.
  DosError err = file.Begin(path, reason, std::move(replace));
  if (err == kOk) err = file.Write(bytes, reason);
  if (err == kOk) err = file.Commit(reason);
  return err;
}

}  // namespace platform
