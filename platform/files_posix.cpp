// DOS file services over POSIX, for the current directory. Owns the directory index that makes
// case-insensitive name lookups cheap in large directories: capitalised name -> on-disk names, built
// by one readdir. Where the system notifies every change of the directory (inotify, on a file system
// only this host changes), the index follows each name created, removed or moved by anyone at the
// cost of the change alone, and is read again only when the notifications overflowed. Elsewhere it
// is kept while the directory's identity and modification time stay those recorded, and read again
// after any change by others. Our own renames and deletes update it in place. Exact spellings are always
// tried on disk first, and every name the index offers is checked on disk before it is used. The index and
// the time-zone check each sit behind a lock, so several threads may use these services at once (the current
// directory staying the same meanwhile).
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/vfs.h>
#define SOLMARK_HAVE_INOTIFY 1
#endif
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/console.h"
#include "platform/fault_injection.h"
#include "platform/file_identity_posix.h"
#include "platform/no_replace_rename_posix.h"

extern char** environ;

namespace platform {
namespace {

constexpr uint64_t kDefaultLargestFreeBlock = uint64_t{1} << 30;
constexpr size_t kMaxLineLength = 255;
constexpr size_t kTextChunk = 4096;
constexpr char kCtrlZ = 0x1A;

bool IsValidName(std::string_view name) {
  return !name.empty() && name.size() <= NAME_MAX && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

DosError InvalidNameError(std::string_view name) { return name.empty() ? kFileNotFound : kPathNotFound; }

bool IsDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

bool Exists(const std::string& disk_name) {
  struct stat st;
  return lstat(disk_name.c_str(), &st) == 0;
}

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Opens disk_name for reading when it is a regular file (a symbolic link is followed). A directory
// or any other kind of file is refused with kAccessDenied; FIFOs and devices are never waited on.
// The file's status at the open goes to *st_out when given.
DosError OpenRegularFile(const std::string& disk_name, int* fd_out, struct stat* st_out = nullptr) {
  const int fd = open(disk_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return DosErrorFromErrno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return DosErrorFromErrno(err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  // O_NONBLOCK stays: it means nothing for a regular file, and a read that ever meets EAGAIN clears
  // it (ReadAgainBlocking) rather than every open paying a system call for it.
  if (st_out != nullptr) *st_out = st;
  *fd_out = fd;
  return kOk;
}

// After a read failed with errno: true when it was EAGAIN (O_NONBLOCK honoured after all) and the
// descriptor is now blocking, so the read is to be made again.
bool ReadAgainBlocking(int fd) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

DosError CloseFd(int* fd) {
  if (*fd < 0) return kInvalidHandle;
  const int result = close(*fd);
  *fd = -1;
  // After EINTR Linux has closed the descriptor all the same; nothing was lost on a read-only file.
  if (result != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return kOk;
}

// ---- The directory index ---------------------------------------------------------------------

// True for the types of file system (statfs f_type) that other hosts or user-space servers change
// as well: network and cluster file systems and FUSE. Their changes are not all notified here.
[[maybe_unused]] bool IsSharedFileSystem(uint64_t type) {
  constexpr uint64_t kShared[] = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x65735546,  // FUSE
      0x00C36400,  // Ceph
      0x01021997,  // 9P
      0x5346414F,  // AFS
      0x73757245,  // Coda
      0x7461636F,  // OCFS2
      0x01161970,  // GFS2
      0x47504653,  // GPFS
      0x0BD00BD0,  // Lustre
  };
  for (const uint64_t shared : kShared) {
    if (type == shared) return true;
  }
  return false;
}

// A hash of the capitalised name, made without building the capitalised text.
uint32_t UpperHash(std::string_view name) {
  uint64_t h = 0xCBF29CE484222325u;  // FNV-1a
  for (const char c : name) h = (h ^ static_cast<unsigned char>(ToUpperAscii(c))) * 0x100000001B3u;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

// The current directory's names as one reading found them, with our own renames and deletes applied:
// a flat list of the on-disk names and a hash table over their capitalised forms, so that a lookup in
// any letter case costs O(1) on average, at some 60 bytes a name. Kept while it follows the
// directory's notifications, or else while the directory's identity and modification time stay
// those recorded.
class DirectoryIndex {
 public:
  ~DirectoryIndex() {
    if (fd_ >= 0) close(fd_);
    if (notify_fd_ >= 0) close(notify_fd_);
  }

  // Makes the index describe the current directory. kOk, or the error of reading the directory.
  DosError Refresh() {
    const int64_t now = MonotonicNanoseconds();
    struct stat st;
    if (stat(".", &st) != 0) return DosErrorFromErrno(errno);
    DosError err = kOk;
    if (Watching(st)) {
      err = ApplyNotifications() ? kOk : Rebuild();
    } else if (!Matches(st) || racy_) {
      err = Rebuild();
    }
    checked_at_ = err == kOk ? now : kNever;
    return err;
  }

  // Refresh, unless the index was made to describe the directory less than trust_ns ago.
  DosError RefreshUnlessCheckedWithin(int64_t trust_ns) {
    if (valid_ && checked_at_ != kNever && MonotonicNanoseconds() - checked_at_ < trust_ns) return kOk;
    return Refresh();
  }

  // True when some entry named name in any letter case is a regular file or a symbolic link to one.
  // The listing's own type answers for regular files and directories; other entries (links, names
  // learnt from notifications or our own changes, file systems that give no type) are asked of the
  // disk.
  bool HasRegularFile(std::string_view name) const {
    for (uint32_t i = Find(name); i != kNone; i = names_[i].next) {
      const Name& entry = names_[i];
      if (!entry.live) continue;
      if (entry.type == DT_REG) return true;
      if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) continue;
      struct stat st;
      if (fstatat(fd_, entry.disk.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) return true;
    }
    return false;
  }

  // True when nobody else has changed the directory since the index was read or last brought up to
  // date by AfterOwnChange (an index read moments after a change included), or when the index follows
  // the directory's notifications.
  bool MatchesNow() const {
    struct stat st;
    return stat(".", &st) == 0 && (Matches(st) || Watching(st));
  }

  // After our own change of the current directory: applies it when the index matched the directory
  // just before the change (MatchesNow), and notes the directory's new time either way, so that
  // neither the change nor the recent time it leaves costs a new reading each time.
  void AfterOwnChange(bool matched_before, const std::string& removed, const std::string& added) {
    struct stat st;
    if (stat(".", &st) != 0) {
      valid_ = false;
      return;
    }
    own_change_ = {st.st_dev, st.st_ino, Nanoseconds(st.st_mtim)};
    if (!matched_before || st.st_dev != dev_ || st.st_ino != ino_) {
      valid_ = false;
      return;
    }
    if (!removed.empty()) Remove(removed);
    if (!added.empty()) Add(added);
    mtime_ = Nanoseconds(st.st_mtim);
  }

  // The on-disk names equal to name in any letter case, in ascending byte order.
  std::vector<std::string> Spellings(std::string_view name) const {
    std::vector<std::string> spellings;
    const uint32_t head = Find(name);
    for (uint32_t i = head; i != kNone; i = names_[i].next) {
      if (names_[i].live) spellings.push_back(names_[i].disk);
    }
    std::sort(spellings.begin(), spellings.end());
    return spellings;
  }

  // Calls f(disk_name) for every name, in no particular order.
  template <typename F>
  void ForEachName(F f) const {
    for (const Name& name : names_) {
      if (name.live) f(name.disk);
    }
  }

  int fd() const { return fd_; }
  uint64_t reads() const { return reads_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr int64_t kNever = INT64_MIN;

  static int64_t MonotonicNanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return Nanoseconds(t);
  }

  struct Name {
    std::string disk;
    uint32_t hash;
    uint32_t next;  // the next name with the same capitalised form, or kNone
    bool live;      // false once our own rename or delete took it away
    uint8_t type;   // the listing's d_type (DT_REG, DT_DIR, ...); DT_UNKNOWN when it did not tell
  };
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtime = -1;
  };

  bool Matches(const struct stat& st) const {
    return valid_ && st.st_dev == dev_ && st.st_ino == ino_ && Nanoseconds(st.st_mtim) == mtime_;
  }

  // True when the index is valid and follows the notifications of this very directory.
  bool Watching(const struct stat& st) const {
    return valid_ && watch_ >= 0 && st.st_dev == dev_ && st.st_ino == ino_;
  }

  // Starts (or keeps) notifications for the directory now current, read next; false without them.
  bool Watch() {
#if defined(SOLMARK_HAVE_INOTIFY)
    if (InjectedFault(FaultPoint::kWatch) != kOk) {
      StopWatching();
      return false;
    }
    // Only where every change of the directory is notified: not on file systems that other hosts
    // change too, whose changes this host never hears of.
    struct statfs fs;
    if (fstatfs(fd_, &fs) != 0 || IsSharedFileSystem(static_cast<uint64_t>(fs.f_type))) {
      StopWatching();
      return false;
    }
    if (notify_fd_ < 0) notify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_fd_ < 0) return false;
    const int watch = inotify_add_watch(
        notify_fd_, ".", IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR);
    if (watch < 0) {
      StopWatching();
      return false;
    }
    if (watch_ >= 0 && watch_ != watch) inotify_rm_watch(notify_fd_, watch_);
    watch_ = watch;
    // What was queued before this reading is in the reading: it goes unapplied.
    ApplyNotifications(/*apply=*/false);
    return watch_ >= 0;
#else
    return false;
#endif
  }

  void StopWatching() {
    if (notify_fd_ >= 0) close(notify_fd_);
    notify_fd_ = -1;
    watch_ = -1;
  }

  // Applies every queued notification of the watched directory in order (each sets a name present or
  // absent, so one the index has already is harmless). False when they can
  // no longer be trusted (the queue overflowed, the watch ended, the queue cannot be read): the
  // directory must then be read again.
  bool ApplyNotifications(bool apply = true) {
#if defined(SOLMARK_HAVE_INOTIFY)
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = read(notify_fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) {
        StopWatching();
        return false;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & IN_Q_OVERFLOW) != 0) {
          valid_ = false;
          continue;
        }
        if (event->wd != watch_) continue;  // a watch given up before
        if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) != 0) {
          watch_ = -1;
          valid_ = false;
          continue;
        }
        if (!apply || event->len == 0) continue;
        const std::string name(event->name);  // NUL-padded
        if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) Add(name);
        if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0) Remove(name);
      }
      if (!valid_ && apply) return false;
    }
#else
    (void)apply;
    return false;
#endif
  }

  // The first of the names whose capitalised form is that of name, or kNone.
  uint32_t Find(std::string_view name) const {
    if (slots_.empty()) return kNone;
    const uint32_t hash = UpperHash(name);
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const Name& head = names_[slots_[slot] - 1];
      if (head.hash == hash && EqualIgnoringCase(head.disk, name)) return slots_[slot] - 1;
    }
    return kNone;
  }

  // Enters names_[i] in the table, which must have a free slot to spare.
  void Link(uint32_t i) {
    const size_t mask = slots_.size() - 1;
    Name& name = names_[i];
    size_t slot = name.hash & mask;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const Name& head = names_[slots_[slot] - 1];
      if (head.hash == name.hash && EqualIgnoringCase(head.disk, name.disk)) break;
    }
    if (slots_[slot] == 0) ++distinct_;
    name.next = slots_[slot] == 0 ? kNone : slots_[slot] - 1;
    slots_[slot] = i + 1;
  }

  // Drops the names taken away and builds the table afresh at a load of at most one half.
  void Rehash(size_t at_least) {
    std::erase_if(names_, [](const Name& name) { return !name.live; });
    slots_.assign(std::bit_ceil(std::max<size_t>(16, 2 * std::max(at_least, names_.size()))), 0);
    distinct_ = 0;
    for (uint32_t i = 0; i < names_.size(); ++i) Link(i);
  }

  void Remove(const std::string& disk_name) {
    for (uint32_t i = Find(disk_name); i != kNone; i = names_[i].next) {
      if (names_[i].live && names_[i].disk == disk_name) names_[i].live = false;
    }
  }

  void Add(const std::string& disk_name) {
    for (uint32_t i = Find(disk_name); i != kNone; i = names_[i].next) {
      if (names_[i].live && names_[i].disk == disk_name) return;  // known already
    }
    if (names_.size() >= kNone - 1) {  // never in practice; the index is then simply read again
      valid_ = false;
      return;
    }
    names_.push_back(Name{disk_name, UpperHash(disk_name), kNone, true, DT_UNKNOWN});
    if (2 * (distinct_ + 1) > slots_.size()) {
      Rehash(names_.size());
    } else {
      Link(static_cast<uint32_t>(names_.size() - 1));
    }
  }

  // A directory whose modification time is this close to the moment it was read may change again
  // within the same time stamp; such an index is read afresh on its next use. Time stamps come from a
  // clock that advances by a tick of at most 10 ms, or, on file systems that keep whole seconds or
  // two (their nanoseconds are a multiple of a millisecond), by up to 2 s.
  static int64_t RacyNanoseconds(const timespec& mtime) {
    return mtime.tv_nsec % 1'000'000 != 0 ? 20'000'000 : 2'000'000'000;
  }

  DosError Rebuild() {
    ++reads_;
    valid_ = false;
    names_.clear();
    slots_.clear();
    distinct_ = 0;
    if (fd_ >= 0) close(fd_);
    // The descriptor stays open while the index is kept: the directory's inode number cannot be
    // given to another directory meanwhile, so dev + inode + time identify it.
    fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return DosErrorFromErrno(errno);
    // Notifications start before the reading: a change while reading is either in the reading or
    // notified (or both, which does no harm). They start with the second reading, the first that a
    // change (or a doubtful time stamp) made necessary: until then the directory's time answers as
    // well, and a process that reads the directory once never pays for a notification queue (whose
    // closing waits for the kernel, a millisecond or more at every exit).
    if (reads_ > 1) Watch();
    struct stat st;
    timespec now;
    // The state is taken before the names: a change while reading gives another time, seen next use.
    if (fstat(fd_, &st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0) return DosErrorFromErrno(errno);
    const int read_fd = dup(fd_);
    if (read_fd < 0) return DosErrorFromErrno(errno);
    DIR* dir = fdopendir(read_fd);
    if (dir == nullptr) {
      const int err = errno;
      close(read_fd);
      return DosErrorFromErrno(err);
    }
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) break;
      const std::string_view name(entry->d_name);
      if (IsDotOrDotDot(name)) continue;
      if (names_.size() >= kNone - 1) {
        errno = ENOMEM;
        break;
      }
      names_.push_back(Name{std::string(name), UpperHash(name), kNone, true, entry->d_type});
    }
    const int read_error = errno;
    closedir(dir);
    if (read_error != 0) {
      names_.clear();
      return DosErrorFromErrno(read_error);
    }
    Rehash(names_.size());
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    mtime_ = Nanoseconds(st.st_mtim);
    // A time stamp our own last change left is no doubt: only a change in its very tick, after ours,
    // could share it, and that is so whenever we apply our own change without a reading.
    const bool own_stamp =
        st.st_dev == own_change_.dev && st.st_ino == own_change_.ino && mtime_ == own_change_.mtime;
    racy_ = !own_stamp && mtime_ > Nanoseconds(now) - RacyNanoseconds(st.st_mtim);
    valid_ = true;
    return kOk;
  }

  int fd_ = -1;
  int notify_fd_ = -1;
  int watch_ = -1;  // the watch of the directory read, or -1
  bool valid_ = false;
  bool racy_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int64_t mtime_ = 0;
  int64_t checked_at_ = kNever;  // monotonic time of the last Refresh that succeeded
  Stamp own_change_;
  std::vector<Name> names_;
  std::vector<uint32_t> slots_;  // index into names_ + 1 of the first name of a capitalised form; 0 free
  size_t distinct_ = 0;          // capitalised forms in slots_
  uint64_t reads_ = 0;
};

DirectoryIndex& TheIndex() {
  static DirectoryIndex index;
  return index;
}

// Held by every use of TheIndex(); never while calling something that takes it again.
std::mutex& IndexLock() {
  static std::mutex lock;
  return lock;
}

uint8_t AttributesOf(const std::string& disk_name, int dir_fd, bool* exists) {
  struct stat st;
  *exists = true;
  uint8_t attributes = 0;
  if (fstatat(dir_fd, disk_name.c_str(), &st, 0) != 0) {
    if (fstatat(dir_fd, disk_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      *exists = false;  // gone since the directory was read
      return 0;
    }
    attributes |= kAttrSystem;  // a link that leads nowhere
  } else if (S_ISDIR(st.st_mode)) {
    attributes |= kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attributes |= kAttrArchive;
  } else {
    attributes |= kAttrSystem;  // FIFOs, sockets, devices
  }
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (disk_name[0] == '.') attributes |= kAttrHidden;
  return attributes;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace

// ---- Names and patterns ----------------------------------------------------------------------

std::string ToUpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ToUpperAscii(c);
  return upper;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  const auto upper = [](char c) { return ToUpperAscii(c); };
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;  // last "*" seen, and where its run ends
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || upper(pattern[p]) == upper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

// ResolveName for a valid name whose exact spelling is not on disk: another spelling, through the
// index.
std::optional<std::string> ResolveOtherSpelling(std::string_view name) {
  const std::lock_guard<std::mutex> hold(IndexLock());
  DirectoryIndex& index = TheIndex();
  if (index.Refresh() != kOk) return std::nullopt;
  for (const std::string& candidate : index.Spellings(name)) {
    if (Exists(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ResolveName(std::string_view name) {
  if (!IsValidName(name)) return std::nullopt;
  std::string exact(name);
  if (Exists(exact)) return exact;
  return ResolveOtherSpelling(name);
}

uint64_t DirectoryIndexReads() {
  const std::lock_guard<std::mutex> hold(IndexLock());
  return TheIndex().reads();
}

std::optional<FileIdentity> IdentityOf(std::string_view disk_name) {
  if (!IsValidName(disk_name)) return std::nullopt;
  struct stat st;
  if (stat(std::string(disk_name).c_str(), &st) != 0) return std::nullopt;
  return IdentityFromStat(st);
}

// ---- Directory search ------------------------------------------------------------------------

namespace {

// The first 8 bytes of the capitalised name, the first in the highest byte (zeros past the end):
// comparing two such numbers orders names as their capitalised bytes do, as far as those bytes go.
uint64_t UpperPrefix(std::string_view name) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    const unsigned char c = i < name.size() ? static_cast<unsigned char>(ToUpperAscii(name[i])) : 0;
    key = (key << 8) | c;
  }
  return key;
}

// The order of a search: capitalised names in byte order, then on-disk names; a and b are known to
// agree in their first 8 capitalised bytes.
bool SearchOrderBeyondPrefix(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 8; i < common; ++i) {
    const auto x = static_cast<unsigned char>(ToUpperAscii(a[i]));
    const auto y = static_cast<unsigned char>(ToUpperAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

DosError DirectorySearch::FindFirst(std::string_view pattern, uint8_t attributes) {
  names_.clear();
  ends_.clear();
  attributes_.clear();
  current_ = FoundFile{};
  next_ = 0;
  if (const DosError fault = InjectedFault(FaultPoint::kFindFirst)) return fault;
  std::unique_lock<std::mutex> hold(IndexLock());
  DirectoryIndex& index = TheIndex();
  const DosError err = index.Refresh();
  if (err != kOk) return err;
  constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  const bool admits_all = (attributes & kSpecial) == kSpecial;
  // The matches in index order, each a sort key over a block of their names.
  struct Match {
    uint64_t prefix;
    uint32_t start;
    uint16_t length;
    int16_t attributes;
  };
  std::string found;
  std::vector<Match> matches;
  bool too_many = false;
  index.ForEachName([&](const std::string& disk_name) {
    if (too_many || !MatchesPattern(pattern, disk_name)) return;  // letters match in either case
    int16_t known = -1;
    if (!admits_all) {
      bool exists = false;
      known = AttributesOf(disk_name, index.fd(), &exists);
      if (!exists || (known & kSpecial & ~attributes) != 0) return;
    }
    if (found.size() + disk_name.size() > UINT32_MAX) {
      too_many = true;
      return;
    }
    matches.push_back(Match{UpperPrefix(disk_name), static_cast<uint32_t>(found.size()),
                            static_cast<uint16_t>(disk_name.size()), known});
    found += disk_name;
  });
  hold.unlock();
  if (too_many) return kNotEnoughMemory;
  const auto name_of = [&](const Match& m) { return std::string_view(found).substr(m.start, m.length); };
  std::sort(matches.begin(), matches.end(), [&](const Match& a, const Match& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return SearchOrderBeyondPrefix(name_of(a), name_of(b));
  });
  names_.reserve(found.size());
  ends_.reserve(matches.size());
  attributes_.reserve(matches.size());
  for (const Match& m : matches) {
    names_ += name_of(m);
    ends_.push_back(static_cast<uint32_t>(names_.size()));
    attributes_.push_back(m.attributes);
  }
  if (ends_.empty()) return kNoMoreFiles;
  next_ = 1;
  Deliver();
  return kOk;
}

void DirectorySearch::Deliver() {
  const uint32_t start = next_ == 1 ? 0 : ends_[next_ - 2];
  current_.disk_name.assign(names_, start, ends_[next_ - 1] - start);
  current_.name = current_.disk_name;
  for (char& c : current_.name) c = ToUpperAscii(c);
}

DosError DirectorySearch::FindNext() {
  if (const DosError fault = InjectedFault(FaultPoint::kFindNext)) return fault;
  if (next_ == 0 || next_ >= ends_.size()) return kNoMoreFiles;
  ++next_;
  Deliver();
  return kOk;
}

const FoundFile& DirectorySearch::found() const { return current_; }

uint8_t DirectorySearch::attributes() const {
  if (next_ == 0) return 0;
  int16_t& known = attributes_[next_ - 1];
  if (known < 0) {
    bool exists = false;
    const uint8_t looked_up = AttributesOf(current_.disk_name, AT_FDCWD, &exists);
    known = exists ? looked_up : 0;
  }
  return static_cast<uint8_t>(known);
}

// ---- File ------------------------------------------------------------------------------------

File::~File() {
  if (fd_ >= 0) close(fd_);
}

DosError File::Open(std::string_view name, uint32_t record_size) {
  if (fd_ >= 0) CloseFd(&fd_);
  if (const DosError fault = InjectedFault(FaultPoint::kOpen)) return fault;
  if (record_size == 0) return kInvalidAccess;
  if (!IsValidName(name)) return InvalidNameError(name);
  // The exact spelling is opened straight away (the scan opens the very names the search found),
  // and only a name missing under it, not even as a link that leads nowhere, goes to the index.
  const std::string exact(name);
  struct stat st;
  DosError err = OpenRegularFile(exact, &fd_, &st);
  if (err == kFileNotFound && !Exists(exact)) {
    const std::optional<std::string> disk_name = ResolveOtherSpelling(name);
    if (!disk_name) return kFileNotFound;
    err = OpenRegularFile(*disk_name, &fd_, &st);
  }
  if (err != kOk) return err;
  record_size_ = record_size;
  position_ = 0;
  size_bytes_ = static_cast<int64_t>(st.st_size);
  mtime_seconds_ = static_cast<int64_t>(st.st_mtim.tv_sec);
  identity_ = IdentityFromStat(st);
  return kOk;
}

DosError File::ReadBytes(void* buf, uint64_t want, uint64_t* got) {
  *got = 0;
  if (fd_ < 0) return kInvalidHandle;
  if (position_ < 0) return kOk;  // before the start behaves as past the end
  want = std::min<uint64_t>(want, static_cast<uint64_t>(INT64_MAX - position_));
  auto* out = static_cast<char*>(buf);
  uint64_t done = 0;
  while (done < want) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(want - done, 1u << 30));
    const ssize_t n =
        pread(fd_, out + done, chunk, static_cast<off_t>(position_ + static_cast<int64_t>(done)));
    if (n > 0) {
      done += static_cast<uint64_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno == EINTR || ReadAgainBlocking(fd_)) {
      continue;
    } else if (errno == EINVAL || errno == EOVERFLOW) {
      break;  // a position beyond what the file system can hold: nothing there
    } else {
      position_ += static_cast<int64_t>(done);
      *got = done;
      return DosErrorFromErrno(errno);
    }
  }
  position_ += static_cast<int64_t>(done);
  *got = done;
  return kOk;
}

DosError File::Read(void* buf, uint32_t count) {
  if (const DosError fault = InjectedFault(FaultPoint::kRead)) return fault;
  const uint64_t want = uint64_t{count} * record_size_;
  uint64_t got = 0;
  const DosError err = ReadBytes(buf, want, &got);
  if (err != kOk) return err;
  return got == want ? kOk : kDiskReadError;
}

DosError File::Read(void* buf, uint32_t count, uint32_t* got) {
  if (const DosError fault = InjectedFault(FaultPoint::kRead)) {
    *got = 0;
    return fault;
  }
  uint64_t bytes = 0;
  const DosError err = ReadBytes(buf, uint64_t{count} * record_size_, &bytes);
  *got = static_cast<uint32_t>(bytes / record_size_);
  return err;
}

DosError File::Size(int64_t* records) {
  if (const DosError fault = InjectedFault(FaultPoint::kSize)) return fault;
  if (fd_ < 0) return kInvalidHandle;
  *records = size_bytes_ / record_size_;
  return kOk;
}

DosError File::Seek(int64_t record) {
  if (const DosError fault = InjectedFault(FaultPoint::kSeek)) return fault;
  if (fd_ < 0) return kInvalidHandle;
  int64_t bytes = 0;
  if (__builtin_mul_overflow(record, static_cast<int64_t>(record_size_), &bytes)) {
    bytes = record < 0 ? INT64_MIN : INT64_MAX;
  }
  position_ = bytes;
  return kOk;
}

DosError File::GetTime(uint32_t* packed) {
  if (const DosError fault = InjectedFault(FaultPoint::kGetTime)) return fault;
  if (fd_ < 0) return kInvalidHandle;
  *packed = PackDosTime(mtime_seconds_);
  return kOk;
}

DosError File::Identity(FileIdentity* identity) {
  if (fd_ < 0) return kInvalidHandle;
  *identity = identity_;
  return kOk;
}

DosError File::Close() {
  const DosError fault = InjectedFault(FaultPoint::kClose);
  const DosError err = CloseFd(&fd_);
  return fault != kOk ? fault : err;
}

namespace {

// The time zone as PackDosTime last read TZ, and the holds that keep it.
struct ZoneState {
  std::mutex lock;
  bool set = false;
  std::optional<std::string> tz;
  int holds = 0;
};

ZoneState& Zone() {
  static ZoneState zone;
  return zone;
}

// TZ may have changed since the last call. tzset looks at the system's zone file each time, one
// system call per file of a scan, so it is called only when TZ reads differently; under a hold TZ is
// not even read. Called with the zone's lock held.
void UpdateZone(ZoneState& zone) {
  if (zone.set && zone.holds > 0) return;
  const char* tz = std::getenv("TZ");
  if (!zone.set || zone.tz.has_value() != (tz != nullptr) || (tz != nullptr && *zone.tz != tz)) {
    tzset();
    zone.set = true;
    zone.tz = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
  }
}

}  // namespace

TimeZoneHold::TimeZoneHold() {
  ZoneState& zone = Zone();
  const std::lock_guard<std::mutex> hold(zone.lock);
  UpdateZone(zone);
  ++zone.holds;
}

TimeZoneHold::~TimeZoneHold() {
  ZoneState& zone = Zone();
  const std::lock_guard<std::mutex> hold(zone.lock);
  --zone.holds;
}

uint32_t PackDosTime(int64_t unix_seconds) {
  constexpr uint32_t kEarliest = (((0u << 9) | (1u << 5) | 1u) << 16);  // 1980-01-01 00:00:00
  constexpr uint32_t kLatest =
      (((127u << 9) | (12u << 5) | 31u) << 16) | ((23u << 11) | (59u << 5) | 29u);  // 2107-12-31 23:59:58
  ZoneState& zone = Zone();
  const std::lock_guard<std::mutex> hold(zone.lock);
  UpdateZone(zone);
  const time_t t = static_cast<time_t>(unix_seconds);
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return unix_seconds < 0 ? kEarliest : kLatest;
  const int64_t year = int64_t{local.tm_year} + 1900;
  if (year < 1980) return kEarliest;
  if (year > 2107) return kLatest;
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) |
                        (static_cast<uint32_t>(local.tm_mon + 1) << 5) | static_cast<uint32_t>(local.tm_mday);
  const uint32_t second = static_cast<uint32_t>(std::min(local.tm_sec, 59));
  const uint32_t time = (static_cast<uint32_t>(local.tm_hour) << 11) |
                        (static_cast<uint32_t>(local.tm_min) << 5) | (second / 2);
  return (date << 16) | time;
}

// ---- TextFile --------------------------------------------------------------------------------

TextFile::~TextFile() {
  if (fd_ >= 0) close(fd_);
}

DosError TextFile::Open(std::string_view name) {
  if (fd_ >= 0) CloseFd(&fd_);
  if (const DosError fault = InjectedFault(FaultPoint::kTextOpen)) return fault;
  if (!IsValidName(name)) return InvalidNameError(name);
  const std::optional<std::string> disk_name = ResolveName(name);
  if (!disk_name) return kFileNotFound;
  const DosError err = OpenRegularFile(*disk_name, &fd_);
  if (err != kOk) return err;
  buffer_.clear();
  pos_ = 0;
  at_end_ = false;
  return kOk;
}

DosError TextFile::Fill() {
  // Called with every buffered byte consumed. At the end nothing more is read.
  buffer_.clear();
  pos_ = 0;
  if (at_end_) return kOk;
  char chunk[kTextChunk];
  for (;;) {
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.assign(chunk, static_cast<size_t>(n));
      return kOk;
    }
    if (n == 0) {
      at_end_ = true;
      return kOk;
    }
    if (errno != EINTR && !ReadAgainBlocking(fd_)) return DosErrorFromErrno(errno);
  }
}

DosError TextFile::Peek(int* byte) {
  if (pos_ == buffer_.size()) {
    const DosError err = Fill();
    if (err != kOk) return err;
  }
  if (pos_ < buffer_.size() && buffer_[pos_] == kCtrlZ) {
    // Ctrl-Z ends the file: nothing behind it is ever delivered.
    buffer_.resize(pos_);
    at_end_ = true;
  }
  *byte = pos_ < buffer_.size() ? static_cast<unsigned char>(buffer_[pos_]) : -1;
  return kOk;
}

DosError TextFile::ReadLine(std::string* line) {
  line->clear();
  if (const DosError fault = InjectedFault(FaultPoint::kTextRead)) return fault;
  if (fd_ < 0) return kInvalidHandle;
  for (;;) {
    int byte = -1;
    DosError err = Peek(&byte);
    if (err != kOk) return err;
    if (byte < 0) return kOk;  // the last line had no CR
    ++pos_;
    if (byte == '\r') {
      err = Peek(&byte);
      if (err != kOk) return err;
      if (byte == '\n') ++pos_;
      return kOk;
    }
    if (line->size() < kMaxLineLength) line->push_back(static_cast<char>(byte));
  }
}

DosError TextFile::Eof(bool* eof) {
  if (const DosError fault = InjectedFault(FaultPoint::kTextEof)) return fault;
  if (fd_ < 0) return kInvalidHandle;
  int byte = -1;
  const DosError err = Peek(&byte);
  if (err != kOk) return err;
  *eof = byte < 0;
  return kOk;
}

DosError TextFile::Close() {
  const DosError fault = InjectedFault(FaultPoint::kTextClose);
  const DosError err = CloseFd(&fd_);
  return fault != kOk ? fault : err;
}

// ---- Presence, rename, delete ----------------------------------------------------------------

bool IsPresent(std::string_view name) {
  File file;
  return file.Open(name, 1) == kOk;
}

bool SameFile(std::string_view disk_name_a, std::string_view disk_name_b) {
  return IsValidName(disk_name_a) && IsValidName(disk_name_b) &&
         TwoNamesOfOneFile(std::string(disk_name_a), std::string(disk_name_b));
}

bool IsRegularFile(std::string_view name) {
  const std::optional<std::string> disk_name = ResolveName(name);
  struct stat st;
  return disk_name && stat(disk_name->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ListedRegularFile(std::string_view name) {
  if (!IsValidName(name)) return false;
  // Lookups in a row (a search's worth of them) share one freshness check: the check costs two
  // system calls, the lookup itself none.
  constexpr int64_t kTrustNanoseconds = 10'000'000;
  {
    const std::lock_guard<std::mutex> hold(IndexLock());
    DirectoryIndex& index = TheIndex();
    if (index.RefreshUnlessCheckedWithin(kTrustNanoseconds) == kOk) return index.HasRegularFile(name);
  }
  return IsRegularFile(name);  // no index to be had: the disk answers, name by name
}

DosError RenameFile(std::string_view old_name, std::string_view new_name) {
  if (const DosError fault = InjectedFault(FaultPoint::kRename)) return fault;
  if (!IsValidName(old_name)) return InvalidNameError(old_name);
  if (!IsValidName(new_name)) return InvalidNameError(new_name);
  const std::optional<std::string> from = ResolveName(old_name);
  if (!from) return kFileNotFound;
  if (IsDotOrDotDot(*from) || IsDotOrDotDot(new_name)) return kAccessDenied;
  const std::string to(new_name);
  // Any file of that name in any letter case blocks the rename, the file itself included (a change
  // of case only); the no-replace rename below closes the race for the exact name. The one exception
  // is the new name exactly so spelt as a second name of this file: the shared rename finishes that.
  if (const std::optional<std::string> taken = ResolveName(new_name);
      taken && (*taken != to || !TwoNamesOfOneFile(*from, to))) {
    return kAccessDenied;
  }
  const std::lock_guard<std::mutex> hold(IndexLock());
  DirectoryIndex& index = TheIndex();
  const bool index_matches = index.MatchesNow();
  const DosError err = RenameNoReplace(*from, to);
  if (err == kOk) index.AfterOwnChange(index_matches, *from, to);
  return err == kFileExists ? kAccessDenied : err;
}

namespace {

// The rules of DeleteRefusal; the resolved on-disk name goes to *disk_name.
DosError CheckDeletion(std::string_view name, std::string* disk_name, DeleteRule* rule) {
  *rule = DeleteRule::kMissing;
  if (!IsValidName(name)) return InvalidNameError(name);
  std::optional<std::string> resolved = ResolveName(name);
  if (!resolved) return kFileNotFound;
  struct stat st;
  if (lstat(resolved->c_str(), &st) != 0) return DosErrorFromErrno(errno);
  *rule = DeleteRule::kDirectory;
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  // Read-only is the owner-write bit, tested here because the system lets root delete anything. A
  // symbolic link is removed itself; its own permission bits mean nothing.
  *rule = DeleteRule::kReadOnly;
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return kAccessDenied;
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
  if (still_wanted != nullptr && (*disk_name != name || !(*still_wanted)())) {
    return *disk_name != name ? kFileNotFound : kAccessDenied;
  }
  const std::lock_guard<std::mutex> hold(IndexLock());
  DirectoryIndex& index = TheIndex();
  const bool index_matches = index.MatchesNow();
  if (unlink(disk_name->c_str()) != 0) return DosErrorFromErrno(errno);
  index.AfterOwnChange(index_matches, *disk_name, std::string());
  return kOk;
}

}  // namespace

DosError DeleteFile(std::string_view name) {
  if (const DosError fault = InjectedFault(FaultPoint::kDelete)) return fault;
  std::string disk_name;
  return DeleteNow(name, &disk_name);
}

DosError DeleteFileIf(std::string_view disk_name, const std::function<bool()>& still_wanted) {
  if (const DosError fault = InjectedFault(FaultPoint::kDelete)) return fault;
  if (!IsValidName(disk_name)) return InvalidNameError(disk_name);
  if (!Exists(std::string(disk_name))) return kFileNotFound;
  std::string resolved;
  return DeleteNow(disk_name, &resolved, &still_wanted);
}

// ---- Programs and memory ---------------------------------------------------------------------

namespace {

// Why a program file that is there could not be started, from the error of the start.
std::string StartFailureText(const std::string& disk_name, int error) {
  struct stat st;
  const bool directory = stat(disk_name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  switch (error) {
    case EACCES:
    case EPERM:
      return disk_name + (directory ? ": a directory" : ": not executable");
    case ENOENT:
      return disk_name + ": its interpreter is missing";
    case ENOEXEC:
      return disk_name + ": not a program (unknown format)";
    default:
      return disk_name + ": " + std::strerror(error);
  }
}

}  // namespace

DosError RunProgram(std::string_view file, std::string_view command_tail, std::string* why_not) {
  std::string ignored;
  if (why_not == nullptr) why_not = &ignored;
  why_not->clear();
  if (const DosError fault = InjectedFault(FaultPoint::kExec)) {
    *why_not = std::string(file) + ": DOS error " + std::to_string(fault);
    return fault;
  }
  if (!IsValidName(file)) {
    *why_not = std::string(file) + ": not a valid name";
    return InvalidNameError(file);
  }
  const std::optional<std::string> disk_name = ResolveName(file);
  if (!disk_name) return kFileNotFound;
  const std::string path = "./" + *disk_name;
  std::vector<std::string> words = SplitWords(command_tail);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(disk_name->c_str()));
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  TheConsole().PrepareForChild();

  // The child starts with SIGPIPE at its default (we ignore it) and nothing blocked.
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    *why_not = *disk_name + ": " + std::strerror(ENOMEM);
    return kNotEnoughMemory;
  }
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawn_error = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (spawn_error != 0) {
    *why_not = StartFailureText(*disk_name, spawn_error);
    // The file is there, so a "no such file" can only be its interpreter's: the file is no program
    // this system can start.
    return spawn_error == ENOENT ? kInvalidFormat : DosErrorFromErrno(spawn_error);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno);
  }
  return kOk;
}

uint64_t LargestFreeBlock() { return TestLargestFreeBlock().value_or(kDefaultLargestFreeBlock); }

}  // namespace platform
