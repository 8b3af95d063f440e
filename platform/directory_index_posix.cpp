// The directory index of the DOS file services (directory_index_posix.h), and the name lookups it
// answers (ResolveName, ListedRegularFile). Owns the directory index that makes
// case-insensitive name lookups cheap in large directories: capitalised name -> on-disk names, built
// by one readdir. Where the system notifies every change of the directory (inotify, on a file system
// only this host changes), the index follows each name created, removed or moved by anyone at the
// cost of the change alone, and is read again only when the notifications overflowed. Elsewhere it
// is kept while the directory's identity and modification time stay those recorded, and read again
// after any change by others. On file systems whose listing and change times may be cached (network
// file systems, FUSE) a deletion's last test does not trust the time: it reads the directory afresh,
// and a reading serves the tests that follow it only for a few times as long as it took (so the
// readings cost a fraction of the time of the deletions between them, and a run stays near linear).
// Our own renames and deletes update it in place. Exact spellings are always
// tried on disk first, and every name the index offers is checked on disk before it is used. The index and
// the time-zone check each sit behind a lock, so several threads may use these services at once (the current
// directory staying the same meanwhile).
#include "platform/directory_index_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#define SOLMARK_HAVE_INOTIFY 1
#endif
#if defined(__linux__) && defined(STATX_BASIC_STATS)
#define SOLMARK_HAVE_STATX 1
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/files_internal_posix.h"
#include "platform/spelling_choice.h"

namespace platform {
namespace {

using namespace internal;  // the services the file services share

// ---- The directory index ---------------------------------------------------------------------

// True for the types of file system (statfs f_type) that other hosts or user-space servers change
// as well: network and cluster file systems and FUSE. Their changes are not all notified here.
bool IsSharedFileSystem(uint64_t type) {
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

// How many deletion tests (WithFreshLookups) this thread is inside: while not 0, lookups through the
// index on a shared file system are answered from a reading made for such a test.
thread_local int fresh_lookups = 0;

// Readings of a directory into any index, for DirectoryIndexReads (under IndexLock).
uint64_t all_reads = 0;

// A hash of the capitalised name, made a word at a time without building the capitalised text.
uint32_t UpperHash(std::string_view name) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t h = (name.size() + 1) * 0xFF51AFD7ED558CCDu;
  for (size_t at = 0; at < name.size(); at += 8) {
    h = (h ^ UpperWordAt(name, at)) * kMultiplier;
    h ^= h >> 29;
  }
  h *= 0xC4CEB9FE1A85EC53u;
  return static_cast<uint32_t>(h >> 32);
}

// The current directory's names as one reading found them, with our own renames and deletes applied:
// a flat list of the on-disk names (their texts one after another in one block) and a hash table over
// their capitalised forms, so that a lookup in any letter case costs O(1) on average, at some 40 bytes
// a name. Kept while it follows the
// directory's notifications, or else while the directory's identity and modification time stay
// those recorded.
class DirectoryIndex {
 public:
  // The index of the directory at path, relative to the current directory ("." the current one).
  explicit DirectoryIndex(std::string path = ".") : path_(std::move(path)) {}
  ~DirectoryIndex() {
    if (fd_ >= 0) close(fd_);
    if (notify_fd_ >= 0) close(notify_fd_);
  }

  // Makes the index describe its directory. kOk, or the error of reading the directory.
  DosError Refresh() {
    const int64_t now = MonotonicNanoseconds();
    ForgetAfterFork();
    struct stat st;
    if (stat(path_.c_str(), &st) != 0) return DosErrorFromErrno(errno);
    DosError err = kOk;
    if (Watching(st)) {
      err = ApplyNotifications() ? kOk : Rebuild();
    } else if (fresh_lookups > 0 && shared_) {
      // A deletion's test: the directory's time is not trusted (it may be a cached one), only a
      // reading made for such a test, and only while it serves (FreshReadingServes).
      if (!FreshReadingServes(st, now)) err = Rebuild(/*for_deletion_test=*/true);
    } else if (!Matches(st) || racy_) {
      err = Rebuild(/*for_deletion_test=*/fresh_lookups > 0);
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
  bool HasRegularFile(std::string_view name) {
    for (uint32_t i = Find(name); i != kNone; i = names_[i].next) {
      const Name& entry = names_[i];
      if (!entry.live) continue;
      if (entry.type == DT_REG) return true;
      if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) continue;
      struct stat st;
      if (fstatat(fd_, CText(entry), &st, 0) == 0 && S_ISREG(st.st_mode)) return true;
    }
    return false;
  }

  // True when nobody else has changed the directory since the index was read or last brought up to
  // date by AfterOwnChange (an index read moments after a change included), or when the index follows
  // the directory's notifications.
  bool MatchesNow() const {
    struct stat st;
    return stat(path_.c_str(), &st) == 0 && (Matches(st) || Watching(st));
  }

  // After our own change of the current directory: applies it when the index matched the directory
  // just before the change (MatchesNow), and notes the directory's new time either way, so that
  // neither the change nor the recent time it leaves costs a new reading each time.
  void AfterOwnChange(bool matched_before, const std::string& removed, const std::string& added) {
    struct stat st;
    if (stat(path_.c_str(), &st) != 0) {
      valid_ = false;
      return;
    }
    own_change_ = {st.st_dev, st.st_ino, Nanoseconds(st.st_mtim)};
    // A reading that serves deletion tests takes our own change whatever the time says: what others
    // did meanwhile is for the next reading, due when it stops serving.
    const bool serving =
        valid_ && fresh_serves_until_ != kNever && MonotonicNanoseconds() < fresh_serves_until_;
    if ((!matched_before && !serving) || st.st_dev != dev_ || st.st_ino != ino_) {
      valid_ = false;
      return;
    }
    if (!removed.empty()) Remove(removed);
    if (!added.empty()) Add(added);
    // Without a match before the change, the time after it is no proof that only we changed it.
    mtime_ = matched_before ? Nanoseconds(st.st_mtim) : -1;
  }

  // The on-disk names equal to name in any letter case, in ascending byte order.
  std::vector<std::string> Spellings(std::string_view name) {
    std::vector<std::string> spellings;
    const uint32_t head = Find(name);
    for (uint32_t i = head; i != kNone; i = names_[i].next) {
      if (names_[i].live) spellings.emplace_back(Text(names_[i]));
    }
    std::sort(spellings.begin(), spellings.end());
    return spellings;
  }

  // True when the directory open as fd is on a file system that others change too (IsSharedFileSystem).
  static bool IsShared([[maybe_unused]] int fd) {
#if defined(__linux__)
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 && IsSharedFileSystem(static_cast<uint64_t>(fs.f_type));
#else
    return false;
#endif
  }

  // The names that begin with "." (hidden ones), in no particular order.
  const std::vector<std::string>& hidden() const { return hidden_; }

  // True when the index is valid and was read from the directory st describes.
  bool Describes(const struct stat& st) const { return valid_ && st.st_dev == dev_ && st.st_ino == ino_; }
  bool shared() const { return shared_; }
  const std::string& path() const { return path_; }

  // From the next reading on, the directory's notifications are followed from the first reading
  // (not the second): for a writer of new files, whose own files would otherwise change the
  // directory's time and cost a second reading.
  void WatchFromTheFirstReading() { watch_from_first_reading_ = true; }

  size_t count() const { return names_.size(); }  // names taken away included
  size_t text_bytes() const { return text_.size(); }

  // Calls f(disk_name) for every name, in no particular order.
  template <typename F>
  void ForEachName(F f) const {
    for (const Name& name : names_) {
      if (name.live) f(Text(name));
    }
  }

  int fd() const { return fd_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr int64_t kNever = INT64_MIN;

  static int64_t MonotonicNanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return Nanoseconds(t);
  }

  struct Name {
    uint32_t start;   // the on-disk name is text_[start, start + length), a NUL after it
    uint32_t hash;    // UpperHash of it, once the name is in the table
    uint32_t next;    // the next name with the same capitalised form, or kNone
    uint16_t length;  // at most NAME_MAX
    bool live;        // false once our own rename or delete took it away
    uint8_t type;     // the listing's d_type (DT_REG, DT_DIR, ...); DT_UNKNOWN when it did not tell
  };

  std::string_view Text(const Name& name) const {
    return std::string_view(text_).substr(name.start, name.length);
  }
  const char* CText(const Name& name) const { return text_.c_str() + name.start; }

  // Appends a name to the list (not to the table); false when the list cannot take it.
  bool Append(std::string_view disk_name, uint8_t type) {
    if (names_.size() >= kNone - 1 || disk_name.size() > UINT16_MAX ||
        text_.size() + disk_name.size() + 1 > UINT32_MAX) {
      return false;
    }
    names_.push_back(Name{static_cast<uint32_t>(text_.size()), 0, kNone,
                          static_cast<uint16_t>(disk_name.size()), true, type});
    text_.append(disk_name);
    text_.push_back('\0');
    return true;
  }
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtime = -1;
  };

  // A reading made for deletion tests serves them from its end for this many times as long as it
  // took: the readings then take at most a quarter of the time of a run of deletions (a reading of
  // 40,000 names through FUSE takes some 17 ms), and no test is answered from a reading older than
  // four readings' time.
  static constexpr int64_t kServingPerReading = 3;

  // True when the index is a reading made for a deletion test of this very directory that still
  // serves (kServingPerReading).
  bool FreshReadingServes(const struct stat& st, int64_t now) const {
    return valid_ && st.st_dev == dev_ && st.st_ino == ino_ && fresh_serves_until_ != kNever &&
           now < fresh_serves_until_;
  }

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
    if (shared_) {
      StopWatching();
      return false;
    }
    if (notify_fd_ < 0) notify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_fd_ < 0) return false;
    const int watch =
        inotify_add_watch(notify_fd_, path_.c_str(),
                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR);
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

  // In a child made by fork, the notification queue is the parent's: reading it would take the
  // parent's notifications away. The child lets go of its copy and reads the directory itself.
  void ForgetAfterFork() {
    const pid_t self = getpid();
    if (owner_ == self) return;
    owner_ = self;
    if (notify_fd_ >= 0) StopWatching();
    valid_ = false;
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
  uint32_t Find(std::string_view name) {
    if (!hashed_) Rehash(names_.size());
    const uint32_t hash = UpperHash(name);
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const Name& head = names_[slots_[slot] - 1];
      if (head.hash == hash && EqualIgnoringCase(Text(head), name)) return slots_[slot] - 1;
    }
    return kNone;
  }

  // Enters names_[i] in the table, which must have a free slot to spare.
  void Link(uint32_t i) {
    const size_t mask = slots_.size() - 1;
    Name& name = names_[i];
    name.hash = UpperHash(Text(name));
    size_t slot = name.hash & mask;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const Name& head = names_[slots_[slot] - 1];
      if (head.hash == name.hash && EqualIgnoringCase(Text(head), Text(name))) break;
    }
    if (slots_[slot] == 0) ++distinct_;
    name.next = slots_[slot] == 0 ? kNone : slots_[slot] - 1;
    slots_[slot] = i + 1;
  }

  // Drops the names taken away and builds the table afresh at a load of at most one half.
  void Rehash(size_t at_least) {
    if (std::any_of(names_.begin(), names_.end(), [](const Name& name) { return !name.live; })) {
      std::string text;
      std::vector<Name> names;
      for (const Name& name : names_) {
        if (!name.live) continue;
        names.push_back(name);
        names.back().start = static_cast<uint32_t>(text.size());
        text.append(Text(name));
        text.push_back('\0');
      }
      text_ = std::move(text);
      names_ = std::move(names);
    }
    slots_.assign(std::bit_ceil(std::max<size_t>(16, 2 * std::max(at_least, names_.size()))), 0);
    distinct_ = 0;
    for (uint32_t i = 0; i < names_.size(); ++i) Link(i);
    hashed_ = true;
  }

  void Remove(const std::string& disk_name) {
    for (uint32_t i = Find(disk_name); i != kNone; i = names_[i].next) {
      if (names_[i].live && Text(names_[i]) == disk_name) names_[i].live = false;
    }
    if (disk_name.starts_with('.')) std::erase(hidden_, disk_name);
  }

  void Add(const std::string& disk_name) {
    for (uint32_t i = Find(disk_name); i != kNone; i = names_[i].next) {
      if (names_[i].live && Text(names_[i]) == disk_name) return;  // known already
    }
    if (!Append(disk_name, DT_UNKNOWN)) {  // never in practice; the index is then simply read again
      valid_ = false;
      return;
    }
    if (disk_name.starts_with('.')) hidden_.push_back(disk_name);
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

  // Reads the directory into the index; for_deletion_test when a deletion's test asked for it, so that
  // the reading then serves the tests that follow (FreshReadingServes).
  DosError Rebuild(bool for_deletion_test = false) {
    const int64_t started = MonotonicNanoseconds();
    ++reads_;
    ++all_reads;
    valid_ = false;
    fresh_serves_until_ = kNever;
    const size_t names_before = names_.size();
    names_.clear();
    text_.clear();
    hidden_.clear();
    slots_.clear();
    distinct_ = 0;
    hashed_ = false;
    if (fd_ >= 0) close(fd_);
    // The descriptor stays open while the index is kept: the directory's inode number cannot be
    // given to another directory meanwhile, so dev + inode + time identify it.
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return DosErrorFromErrno(errno);
    shared_ = IsShared(fd_);
    // Notifications start before the reading: a change while reading is either in the reading or
    // notified (or both, which does no harm). They start with the second reading, the first that a
    // change (or a doubtful time stamp) made necessary: until then the directory's time answers as
    // well, and a process that reads the directory once never pays for a notification queue (whose
    // closing waits for the kernel, a millisecond or more at every exit).
    if (reads_ > 1 || watch_from_first_reading_) Watch();
    struct stat st;
    timespec now;
    // The state is taken before the names: a change while reading gives another time, seen next use.
    if (FreshStat(fd_, shared_ && for_deletion_test, &st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0) {
      return DosErrorFromErrno(errno);
    }
    // Room for all the names at once: growing by doubling would copy them and touch fresh memory
    // twice over, at a page fault per 4 KB. The directory's size is the guess: on ext4 each entry
    // takes its name and 8 bytes more, 12 at least, on tmpfs 20 bytes; where the guess falls short
    // the block grows as before, and what is reserved and never touched costs no memory.
    constexpr uint64_t kMostReserved = uint64_t{1} << 28;
    const auto directory_bytes = static_cast<size_t>(
        std::min<uint64_t>(static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)), kMostReserved));
    text_.reserve(directory_bytes);
    names_.reserve(std::max(names_before, directory_bytes / 12));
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
      if (!Append(name, entry->d_type)) {
        errno = ENOMEM;
        break;
      }
      if (name[0] == '.') hidden_.emplace_back(name);
    }
    const int read_error = errno;
    closedir(dir);
    if (read_error != 0) {
      names_.clear();
      text_.clear();
      return DosErrorFromErrno(read_error);
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    mtime_ = Nanoseconds(st.st_mtim);
    // A time stamp our own last change left is no doubt: only a change in its very tick, after ours,
    // could share it, and that is so whenever we apply our own change without a reading.
    const bool own_stamp =
        st.st_dev == own_change_.dev && st.st_ino == own_change_.ino && mtime_ == own_change_.mtime;
    racy_ = !own_stamp && mtime_ > Nanoseconds(now) - RacyNanoseconds(st.st_mtim);
    valid_ = true;
    if (for_deletion_test && shared_) {
      const int64_t ended = MonotonicNanoseconds();
      fresh_serves_until_ = ended + kServingPerReading * (ended - started);
    }
    return kOk;
  }

  // fstat of fd; with force, the file system is asked anew rather than for the attributes it may
  // have cached (which also makes a network file system drop a cached listing that has changed).
  static int FreshStat(int fd, [[maybe_unused]] bool force, struct stat* st) {
#if defined(SOLMARK_HAVE_STATX)
    if (force) {
      struct statx sx;
      if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx) != 0) return -1;
      *st = {};
      st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
      st->st_ino = sx.stx_ino;
      st->st_size = static_cast<off_t>(sx.stx_size);
      st->st_mtim = {static_cast<time_t>(sx.stx_mtime.tv_sec), static_cast<long>(sx.stx_mtime.tv_nsec)};
      return 0;
    }
#endif
    return fstat(fd, st);
  }

  std::string path_;        // of the directory, relative to the current directory
  pid_t owner_ = getpid();  // the process the index and its notification queue belong to
  bool watch_from_first_reading_ = false;
  std::vector<std::string> hidden_;  // the names beginning with "."
  int fd_ = -1;
  int notify_fd_ = -1;
  int watch_ = -1;  // the watch of the directory read, or -1
  bool valid_ = false;
  bool racy_ = false;
  bool shared_ = false;                  // the directory read is on a shared file system (IsSharedFileSystem)
  int64_t fresh_serves_until_ = kNever;  // monotonic end of a deletion test's reading's service
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int64_t mtime_ = 0;
  int64_t checked_at_ = kNever;  // monotonic time of the last Refresh that succeeded
  Stamp own_change_;
  std::vector<Name> names_;
  std::string text_;             // the names' texts, each followed by a NUL
  std::vector<uint32_t> slots_;  // index into names_ + 1 of the first name of a capitalised form; 0 free
  size_t distinct_ = 0;          // capitalised forms in slots_
  // Whether slots_ is built over names_: a reading only lists the names, and the table is made by
  // the first lookup by name, so that a reading for a search (the scan's) costs the listing alone.
  bool hashed_ = false;
  uint64_t reads_ = 0;
};

DirectoryIndex& TheIndex() {
  static DirectoryIndex index;
  return index;
}

// The index of the last directory other than the current one that a new file was made in, at path.
DirectoryIndex& OtherIndex(const std::string& path) {
  static std::unique_ptr<DirectoryIndex> index;
  if (index == nullptr || index->path() != path) index = std::make_unique<DirectoryIndex>(path);
  return *index;
}

// Held by every use of TheIndex(); never while calling something that takes it again.
std::mutex& IndexLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

namespace internal {

DosError ForEachIndexedName(const std::function<void(size_t names, size_t bytes)>& reserve,
                            const std::function<void(std::string_view disk_name, int dir_fd)>& f) {
  const std::lock_guard<std::mutex> hold(IndexLock());
  DirectoryIndex& index = TheIndex();
  const DosError err = index.Refresh();
  if (err != kOk) return err;
  reserve(index.count(), index.text_bytes());
  const int dir_fd = index.fd();
  index.ForEachName([&](std::string_view disk_name) { f(disk_name, dir_fd); });
  return kOk;
}

bool LookUpForCreation(const std::string& dir, int dir_fd, std::string_view name,
                       std::vector<std::string>* spellings, std::vector<std::string>* hidden) {
  struct stat target, current;
  if (fstat(dir_fd, &target) != 0 || DirectoryIndex::IsShared(dir_fd)) return false;
  const std::lock_guard<std::mutex> hold(IndexLock());
  const bool here =
      stat(".", &current) == 0 && current.st_dev == target.st_dev && current.st_ino == target.st_ino;
  DirectoryIndex& index = here ? TheIndex() : OtherIndex(dir.empty() ? "." : dir);
  index.WatchFromTheFirstReading();
  if (index.Refresh() != kOk || !index.Describes(target)) return false;
  *spellings = index.Spellings(name);
  *hidden = index.hidden();
  return true;
}

bool WithFreshLookups(const std::function<bool()>& test) {
  struct Inside {
    Inside() { ++fresh_lookups; }
    ~Inside() { --fresh_lookups; }
  } inside;
  return test();
}

DosError OwnDirectoryChange(const std::function<DosError()>& change, const std::string& removed,
                            const std::string& added) {
  const std::lock_guard<std::mutex> hold(IndexLock());
  DirectoryIndex& index = TheIndex();
  const bool index_matches = index.MatchesNow();
  const DosError err = change();
  if (err == kOk) index.AfterOwnChange(index_matches, removed, added);
  return err;
}

}  // namespace internal

std::optional<std::string> ResolveName(std::string_view name) {
  if (!IsValidName(name)) return std::nullopt;
  SpellingChoice choice(name);
  if (Exists(std::string(name))) choice.Offer(name);
  if (!choice.exact()) {
    // The other spellings the index knows, each tested on disk before it is offered.
    const std::lock_guard<std::mutex> hold(IndexLock());
    DirectoryIndex& index = TheIndex();
    if (index.Refresh() != kOk) return std::nullopt;
    for (const std::string& candidate : index.Spellings(name)) {
      if (candidate != name && Exists(candidate)) choice.Offer(candidate);
    }
  }
  return choice.Chosen();
}

uint64_t DirectoryIndexReads() {
  const std::lock_guard<std::mutex> hold(IndexLock());
  return all_reads;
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

}  // namespace platform
