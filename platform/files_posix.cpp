// DOS file services over POSIX, for the current directory. Owns the directory index that makes
// case-insensitive name lookups cheap in large directories: capitalised name -> on-disk names, built
// by one readdir and kept while the directory's identity and modification time stay those recorded;
// our own renames and deletes update it in place. Exact spellings are always tried on disk first, and
// every name the index offers is checked on disk before it is used.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/console.h"

extern char** environ;

namespace platform {
namespace {

constexpr uint64_t kDefaultLargestFreeBlock = uint64_t{1} << 30;
constexpr size_t kMaxLineLength = 255;
constexpr size_t kTextChunk = 4096;
constexpr char kCtrlZ = 0x1A;

// A directory whose modification time is this close to the moment it was read may change again
// within the same time stamp; such an index is read afresh on its next use.
constexpr int64_t kRacyNanoseconds = 2'000'000'000;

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
DosError OpenRegularFile(const std::string& disk_name, int* fd_out) {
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
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *fd_out = fd;
  return kOk;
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

class DirectoryIndex {
 public:
  using Entries = std::map<std::string, std::vector<std::string>>;  // capitalised -> on-disk, sorted

  ~DirectoryIndex() {
    if (fd_ >= 0) close(fd_);
  }

  // Makes the index describe the current directory. kOk, or the error of reading the directory.
  DosError Refresh() {
    struct stat st;
    if (stat(".", &st) != 0) return DosErrorFromErrno(errno);
    if (Matches(st) && !racy_) return kOk;
    return Rebuild();
  }

  // True when the index describes the current directory as it is now.
  bool CurrentNow() const {
    struct stat st;
    return stat(".", &st) == 0 && Matches(st) && !racy_;
  }

  // After our own change of the current directory, made while CurrentNow() was true: applies it
  // and records the directory's new time, so that the change does not cost a new reading.
  void AfterOwnChange(const std::string& removed, const std::string& added) {
    struct stat st;
    if (stat(".", &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_) {
      valid_ = false;
      return;
    }
    if (!removed.empty()) {
      const auto it = entries_.find(ToUpperAscii(removed));
      if (it != entries_.end()) {
        auto& names = it->second;
        names.erase(std::remove(names.begin(), names.end(), removed), names.end());
        if (names.empty()) entries_.erase(it);
      }
    }
    if (!added.empty()) {
      auto& names = entries_[ToUpperAscii(added)];
      names.insert(std::lower_bound(names.begin(), names.end(), added), added);
    }
    mtime_ = Nanoseconds(st.st_mtim);
  }

  const Entries& entries() const { return entries_; }
  int fd() const { return fd_; }

 private:
  bool Matches(const struct stat& st) const {
    return valid_ && st.st_dev == dev_ && st.st_ino == ino_ && Nanoseconds(st.st_mtim) == mtime_;
  }

  DosError Rebuild() {
    valid_ = false;
    entries_.clear();
    if (fd_ >= 0) close(fd_);
    // The descriptor stays open while the index is kept: the directory's inode number cannot be
    // given to another directory meanwhile, so dev + inode + time identify it.
    fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return DosErrorFromErrno(errno);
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
      entries_[ToUpperAscii(name)].emplace_back(name);
    }
    const int read_error = errno;
    closedir(dir);
    if (read_error != 0) {
      entries_.clear();
      return DosErrorFromErrno(read_error);
    }
    for (auto& [upper, names] : entries_) std::sort(names.begin(), names.end());
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    mtime_ = Nanoseconds(st.st_mtim);
    racy_ = mtime_ > Nanoseconds(now) - kRacyNanoseconds;
    valid_ = true;
    return kOk;
  }

  int fd_ = -1;
  bool valid_ = false;
  bool racy_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int64_t mtime_ = 0;
  Entries entries_;
};

DirectoryIndex& TheIndex() {
  static DirectoryIndex index;
  return index;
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

DosError RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(RENAME_NOREPLACE)
  int result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#elif defined(SYS_renameat2)
  int result = static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u));
#else
  int result = -1;
  errno = ENOSYS;
#endif
  if (result == 0) return kOk;
  if (errno == EEXIST) return kAccessDenied;
  if (errno != EINVAL && errno != ENOSYS) return DosErrorFromErrno(errno);
  // The file system has no no-replace rename: a hard link never replaces either.
  if (link(from.c_str(), to.c_str()) != 0) return DosErrorFromErrno(errno);
  if (unlink(from.c_str()) != 0) {
    const int err = errno;
    unlink(to.c_str());
    return DosErrorFromErrno(err);
  }
  return kOk;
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
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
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

std::optional<std::string> ResolveName(std::string_view name) {
  if (!IsValidName(name)) return std::nullopt;
  std::string exact(name);
  if (Exists(exact)) return exact;
  DirectoryIndex& index = TheIndex();
  if (index.Refresh() != kOk) return std::nullopt;
  const auto it = index.entries().find(ToUpperAscii(name));
  if (it == index.entries().end()) return std::nullopt;
  for (const std::string& candidate : it->second) {
    if (Exists(candidate)) return candidate;
  }
  return std::nullopt;
}

// ---- Directory search ------------------------------------------------------------------------

DosError DirectorySearch::FindFirst(std::string_view pattern, uint8_t attributes) {
  entries_.clear();
  next_ = 0;
  DirectoryIndex& index = TheIndex();
  const DosError err = index.Refresh();
  if (err != kOk) return err;
  constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  for (const auto& [upper, names] : index.entries()) {
    if (!MatchesPattern(pattern, upper)) continue;
    for (const std::string& disk_name : names) {
      bool exists = false;
      const uint8_t found_attributes = AttributesOf(disk_name, index.fd(), &exists);
      if (!exists || (found_attributes & kSpecial & ~attributes) != 0) continue;
      entries_.push_back(FoundFile{upper, disk_name, found_attributes});
    }
  }
  if (entries_.empty()) return kNoMoreFiles;
  next_ = 1;
  return kOk;
}

DosError DirectorySearch::FindNext() {
  if (next_ == 0 || next_ >= entries_.size()) return kNoMoreFiles;
  ++next_;
  return kOk;
}

const FoundFile& DirectorySearch::found() const {
  static const FoundFile kNone;
  return next_ == 0 ? kNone : entries_[next_ - 1];
}

// ---- File ------------------------------------------------------------------------------------

File::~File() {
  if (fd_ >= 0) close(fd_);
}

DosError File::Open(std::string_view name, uint32_t record_size) {
  if (fd_ >= 0) Close();
  if (record_size == 0) return kInvalidAccess;
  if (!IsValidName(name)) return InvalidNameError(name);
  const std::optional<std::string> disk_name = ResolveName(name);
  if (!disk_name) return kFileNotFound;
  const DosError err = OpenRegularFile(*disk_name, &fd_);
  if (err != kOk) return err;
  record_size_ = record_size;
  position_ = 0;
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
    } else if (errno == EINTR) {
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
  const uint64_t want = uint64_t{count} * record_size_;
  uint64_t got = 0;
  const DosError err = ReadBytes(buf, want, &got);
  if (err != kOk) return err;
  return got == want ? kOk : kDiskReadError;
}

DosError File::Read(void* buf, uint32_t count, uint32_t* got) {
  uint64_t bytes = 0;
  const DosError err = ReadBytes(buf, uint64_t{count} * record_size_, &bytes);
  *got = static_cast<uint32_t>(bytes / record_size_);
  return err;
}

DosError File::Size(int64_t* records) {
  if (fd_ < 0) return kInvalidHandle;
  struct stat st;
  if (fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
  *records = static_cast<int64_t>(st.st_size) / record_size_;
  return kOk;
}

DosError File::Seek(int64_t record) {
  if (fd_ < 0) return kInvalidHandle;
  int64_t bytes = 0;
  if (__builtin_mul_overflow(record, static_cast<int64_t>(record_size_), &bytes)) {
    bytes = record < 0 ? INT64_MIN : INT64_MAX;
  }
  position_ = bytes;
  return kOk;
}

DosError File::GetTime(uint32_t* packed) {
  if (fd_ < 0) return kInvalidHandle;
  struct stat st;
  if (fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
  *packed = PackDosTime(st.st_mtim.tv_sec);
  return kOk;
}

DosError File::Close() { return CloseFd(&fd_); }

uint32_t PackDosTime(int64_t unix_seconds) {
  constexpr uint32_t kEarliest = (((0u << 9) | (1u << 5) | 1u) << 16);  // 1980-01-01 00:00:00
  constexpr uint32_t kLatest =
      (((127u << 9) | (12u << 5) | 31u) << 16) | ((23u << 11) | (59u << 5) | 29u);  // 2107-12-31 23:59:58
  tzset();  // TZ may have changed since the last call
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
  if (fd_ >= 0) Close();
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
    if (errno != EINTR) return DosErrorFromErrno(errno);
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
  if (fd_ < 0) return kInvalidHandle;
  int byte = -1;
  const DosError err = Peek(&byte);
  if (err != kOk) return err;
  *eof = byte < 0;
  return kOk;
}

DosError TextFile::Close() { return CloseFd(&fd_); }

// ---- Presence, rename, delete ----------------------------------------------------------------

bool IsPresent(std::string_view name) {
  File file;
  return file.Open(name, 1) == kOk;
}

DosError RenameFile(std::string_view old_name, std::string_view new_name) {
  if (!IsValidName(old_name)) return InvalidNameError(old_name);
  if (!IsValidName(new_name)) return InvalidNameError(new_name);
  const std::optional<std::string> from = ResolveName(old_name);
  if (!from) return kFileNotFound;
  if (IsDotOrDotDot(*from) || IsDotOrDotDot(new_name)) return kAccessDenied;
  // Any file of that name in any letter case blocks the rename, the file itself included (a change
  // of case only); the no-replace rename below closes the race for the exact name.
  if (ResolveName(new_name)) return kAccessDenied;
  const std::string to(new_name);
  DirectoryIndex& index = TheIndex();
  const bool index_current = index.CurrentNow();
  const DosError err = RenameNoReplace(*from, to);
  if (err == kOk && index_current) index.AfterOwnChange(*from, to);
  return err;
}

DosError DeleteFile(std::string_view name) {
  if (!IsValidName(name)) return InvalidNameError(name);
  const std::optional<std::string> disk_name = ResolveName(name);
  if (!disk_name) return kFileNotFound;
  struct stat st;
  if (lstat(disk_name->c_str(), &st) != 0) return DosErrorFromErrno(errno);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  // Read-only is the owner-write bit, tested here because the system lets root delete anything. A
  // symbolic link is removed itself; its own permission bits mean nothing.
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return kAccessDenied;
  DirectoryIndex& index = TheIndex();
  const bool index_current = index.CurrentNow();
  if (unlink(disk_name->c_str()) != 0) return DosErrorFromErrno(errno);
  if (index_current) index.AfterOwnChange(*disk_name, std::string());
  return kOk;
}

// ---- Programs and memory ---------------------------------------------------------------------

DosError RunProgram(std::string_view file, std::string_view command_tail) {
  if (!IsValidName(file)) return InvalidNameError(file);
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
  if (posix_spawnattr_init(&attr) != 0) return kNotEnoughMemory;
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
  if (spawn_error != 0) return DosErrorFromErrno(spawn_error);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno);
  }
  return kOk;
}

uint64_t LargestFreeBlock() {
  const char* text = std::getenv("SOLMARK_LARGEST_FREE_BLOCK");
  if (text == nullptr || *text == '\0') return kDefaultLargestFreeBlock;
  uint64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kDefaultLargestFreeBlock;
    const uint64_t digit = static_cast<uint64_t>(*c - '0');
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace platform
