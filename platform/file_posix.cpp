// Files read by records (File), the time zone of their dates, presence and identity (files.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/directory_index_posix.h"
#include "platform/dos_time.h"
#include "platform/fault_injection.h"
#include "platform/file_identity_posix.h"
#include "platform/files.h"
#include "platform/files_internal_posix.h"
#include "platform/no_replace_rename_posix.h"

namespace platform {

using namespace internal;  // the services the file services share

// ---- File ------------------------------------------------------------------------------------

File::~File() {
  // Calls close directly, not Close(), so a file left open counts no call of the close fault
  // point, and the result of the close is lost.
  if (fd_ >= 0) close(fd_);
}

DosError File::Open(std::string_view name, uint32_t record_size) {
  return Open(std::string(name), record_size);
}

DosError File::Open(const std::string& name, uint32_t record_size) {
  return OpenSpelt(name, record_size, false);
}

// The one way in for both Open forms and ReadEnds. The members that describe the file are set only
// after everything has succeeded; until then fd_ stays negative, which the other operations test
// before they use them.
DosError File::OpenSpelt(const std::string& name, uint32_t record_size, bool exact_spelling) {
  if (fd_ >= 0) CloseFd(&fd_);
  // Asked before the arguments are tested, so an Open with a bad name or record size counts as a
  // call of the point too. A file open before is already closed by then.
  if (const DosError fault = InjectedFault(FaultPoint::kOpen)) return fault;
  if (record_size == 0) return kInvalidAccess;
  if (!IsValidName(name)) return InvalidNameError(name);
  // The exact spelling is opened straight away (the scan opens the very names the search found),
  // and only a name missing under it, not even as a link that leads nowhere, is resolved.
  struct stat st;
  DosError err = OpenRegularFile(name, &fd_, &st);
  if (err == kFileNotFound && !exact_spelling) {
    const std::optional<std::string> disk_name = ResolveName(name);
    // When the resolved name equals the given one there is nothing new to try, and kFileNotFound
    // from the first attempt stands.
    if (disk_name && *disk_name != name) err = OpenRegularFile(*disk_name, &fd_, &st);
  }
  if (err != kOk) return err;
  record_size_ = record_size;
  position_ = 0;
  size_bytes_ = static_cast<int64_t>(st.st_size);
  mtime_seconds_ = static_cast<int64_t>(st.st_mtim.tv_sec);
  identity_ = IdentityFromStat(st);
  return kOk;
}

// Reads until want bytes have come or the file ends. The end of the file is no error here: the
// caller sees it as *got below want. After an error the position still moves past what was read.
DosError File::ReadBytes(void* buf, uint64_t want, uint64_t* got) {
  *got = 0;
  if (fd_ < 0) return kInvalidHandle;
  if (position_ < 0) return kOk;  // before the start behaves as past the end
  // Keeps position_ + done within int64_t in the loop and the sums below. At position INT64_MAX,
  // want becomes 0 and nothing is read.
  want = std::min<uint64_t>(want, static_cast<uint64_t>(INT64_MAX - position_));
  auto* out = static_cast<char*>(buf);
  uint64_t done = 0;
  while (done < want) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(want - done, 1u << 30));
    // pread leaves the descriptor's own offset alone, so position_ is the only position and Seek
    // needs no system call. A short count just goes round the loop again.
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

// With record size 128, count 2 and 200 bytes left, want is 256 and got 200: the result is
// kDiskReadError, and the position has moved by 200 bytes, off the record boundary.
DosError File::Read(void* buf, uint32_t count) {
  if (const DosError fault = InjectedFault(FaultPoint::kRead)) return fault;
  // Widened before the multiplication, since the product of two 32-bit numbers can exceed 32 bits.
  const uint64_t want = uint64_t{count} * record_size_;
  uint64_t got = 0;
  const DosError err = ReadBytes(buf, want, &got);
  if (err != kOk) return err;
  return got == want ? kOk : kDiskReadError;
}

// A part of a record is dropped from the count but not from the position: 200 bytes at record size
// 128 give *got = 1, and the position moves by 200. *got is set on a read error as well.
DosError File::Read(void* buf, uint32_t count, uint32_t* got) {
  if (const DosError fault = InjectedFault(FaultPoint::kRead)) {
    *got = 0;
    return fault;
  }
  uint64_t bytes = 0;
  const DosError err = ReadBytes(buf, uint64_t{count} * record_size_, &bytes);
  *got = static_cast<uint32_t>(Records(bytes));
  return err;
}

DosError File::Size(int64_t* records) {
  if (const DosError fault = InjectedFault(FaultPoint::kSize)) return fault;
  if (fd_ < 0) return kInvalidHandle;
  *records = static_cast<int64_t>(Records(static_cast<uint64_t>(size_bytes_)));
  return kOk;
}

DosError File::Seek(int64_t record) {
  if (const DosError fault = InjectedFault(FaultPoint::kSeek)) return fault;
  if (fd_ < 0) return kInvalidHandle;
  int64_t bytes = 0;
  if (__builtin_mul_overflow(record, static_cast<int64_t>(record_size_), &bytes)) {
    // A product that does not fit becomes the extreme of the same sign, and ReadBytes delivers
    // nothing at either.
    bytes = record < 0 ? INT64_MIN : INT64_MAX;
  }
  position_ = bytes;
  return kOk;
}

DosError File::GetTime(uint32_t* packed) {
  int64_t seconds = 0;
  const DosError err = GetTimeSeconds(&seconds);
  if (err == kOk) *packed = PackDosTime(seconds);
  return err;
}

DosError File::GetTimeSeconds(int64_t* unix_seconds) {
  if (const DosError fault = InjectedFault(FaultPoint::kGetTime)) return fault;
  if (fd_ < 0) return kInvalidHandle;
  *unix_seconds = mtime_seconds_;
  return kOk;
}

DosError File::Identity(FileIdentity* identity) {
  if (fd_ < 0) return kInvalidHandle;
  *identity = identity_;
  return kOk;
}

DosError File::ReadEnds(const std::string& name, void* head, uint32_t head_size, void* tail,
                        uint32_t tail_size, Ends* ends, EndsStep* failed, bool exact_spelling) {
  // Notes the step that failed and closes the file. It uses CloseFd, not Close, so that this
  // cleaning up neither counts as a close for the fault plan nor replaces the step's error.
  const auto step = [&](EndsStep s, DosError err) {
    if (err != kOk) {
      *failed = s;
      if (fd_ >= 0) CloseFd(&fd_);
    }
    return err;
  };
  // Record size 1 makes every count, size and position below a number of bytes.
  if (const DosError err = step(EndsStep::kOpen, OpenSpelt(name, 1, exact_spelling))) return err;
  if (const DosError err = step(EndsStep::kGetTime, GetTimeSeconds(&ends->mtime_seconds))) return err;
  // The result can be ignored: Identity fails only for a file that is not open, and it has no
  // fault point.
  Identity(&ends->identity);
  if (const DosError err = step(EndsStep::kReadHead, Read(head, head_size))) return err;
  if (const DosError err = step(EndsStep::kSize, Size(&ends->size))) return err;
  // A file shorter than the tail gets a negative position: size 100 and tail_size 128 seek to -28.
  // The seek succeeds and the read then gives tail_got = 0, not the 100 bytes there are.
  if (const DosError err = step(EndsStep::kSeek, Seek(ends->size - int64_t{tail_size}))) return err;
  if (const DosError err = step(EndsStep::kReadTail, Read(tail, tail_size, &ends->tail_got))) return err;
  return step(EndsStep::kClose, Close());
}

DosError File::Close() {
  // The fault replaces only the result; the descriptor is closed either way.
  const DosError fault = InjectedFault(FaultPoint::kClose);
  const DosError err = CloseFd(&fd_);
  return fault != kOk ? fault : err;
}

namespace {

// The time zone as PackDosTime last read TZ, and the holds that keep it.
struct ZoneState {
  std::mutex lock;
  // Tells a zone never read from one read while TZ was unset, as tz is nullopt in both cases.
  bool set = false;
  std::optional<std::string> tz;
  // Changed under the lock; read without it by PackDosTime, whose conversions under a hold (a scan's,
  // one per file) take no lock of ours: the first hold has set the zone before it counted.
  std::atomic<int> holds = 0;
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
  // The order matters: *zone.tz is reached only when both the stored and the current TZ have a
  // value.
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
  // Pairs with the acquire loads in the conversions: a thread that sees the count above 0 also
  // sees the zone that UpdateZone set.
  zone.holds.fetch_add(1, std::memory_order_release);
}

TimeZoneHold::~TimeZoneHold() {
  ZoneState& zone = Zone();
  const std::lock_guard<std::mutex> hold(zone.lock);
  zone.holds.fetch_sub(1, std::memory_order_release);
}

// Example: local time 1994-03-05 14:30:20 gives date 14<<9 | 3<<5 | 5 = 1C65h and time 14<<11 |
// 30<<5 | 10 = 73CAh, together 1C6573CAh.
uint32_t PackDosTime(int64_t unix_seconds) {
  constexpr uint32_t kEarliest = (((0u << 9) | (1u << 5) | 1u) << 16);  // 1980-01-01 00:00:00
  constexpr uint32_t kLatest =
      (((127u << 9) | (12u << 5) | 31u) << 16) | ((23u << 11) | (59u << 5) | 29u);  // 2107-12-31 23:59:58
  ZoneState& zone = Zone();
  // localtime_r need not look at TZ itself, so the zone must be brought up to date before it is
  // called.
  if (zone.holds.load(std::memory_order_acquire) == 0) {
    const std::lock_guard<std::mutex> hold(zone.lock);
    UpdateZone(zone);
  }
  const time_t t = static_cast<time_t>(unix_seconds);
  struct tm local;
  // The conversion fails when the year does not fit tm_year; the sign then tells which end of the
  // range is nearer.
  if (localtime_r(&t, &local) == nullptr) return unix_seconds < 0 ? kEarliest : kLatest;
  const int64_t year = int64_t{local.tm_year} + 1900;
  // Without these two limits year - 1980 would wrap below 0 or overflow its seven bits.
  if (year < 1980) return kEarliest;
  if (year > 2107) return kLatest;
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) |
                        (static_cast<uint32_t>(local.tm_mon + 1) << 5) | static_cast<uint32_t>(local.tm_mday);
  // A leap second, 60, would halve to 30, beyond the largest value, 29, that kLatest uses.
  const uint32_t second = static_cast<uint32_t>(std::min(local.tm_sec, 59));
  const uint32_t time = (static_cast<uint32_t>(local.tm_hour) << 11) |
                        (static_cast<uint32_t>(local.tm_min) << 5) | (second / 2);
  return (date << 16) | time;
}

int32_t DosTimeUtcOffset(uint32_t packed) {
  ZoneState& zone = Zone();
  if (zone.holds.load(std::memory_order_acquire) == 0) {
    const std::lock_guard<std::mutex> hold(zone.lock);
    UpdateZone(zone);
  }
  const DosDateTime unpacked = UnpackDosTime(packed);
  struct tm local = {};
  local.tm_year = static_cast<int>(unpacked.year) - 1900;
  local.tm_mon = static_cast<int>(unpacked.month) - 1;
  local.tm_mday = static_cast<int>(unpacked.day);
  local.tm_hour = static_cast<int>(unpacked.hour);
  local.tm_min = static_cast<int>(unpacked.minute);
  local.tm_sec = static_cast<int>(unpacked.second);
  // Leaves it to mktime to find out whether summer time holds at that date.
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  struct tm back;
  // -1 is also a real time, the last second of 1969 in UTC, but packed dates start in 1980, so
  // here it means failure.
  if (t == static_cast<time_t>(-1) || localtime_r(&t, &back) == nullptr) return 0;
  return static_cast<int32_t>(back.tm_gmtoff);
}

// ---- Presence and identity -------------------------------------------------------------------

bool IsPresent(std::string_view name, DosError* close_result) {
  if (close_result != nullptr) *close_result = kOk;
  File file;
  if (file.Open(name, 1) != kOk) return false;
  // Closed explicitly because the destructor would lose the result.
  const DosError closed = file.Close();
  if (close_result != nullptr) *close_result = closed;
  return true;
}

bool SameFile(std::string_view disk_name_a, std::string_view disk_name_b) {
  return IsValidName(disk_name_a) && IsValidName(disk_name_b) &&
         TwoNamesOfOneFile(std::string(disk_name_a), std::string(disk_name_b));
}

bool IsRegularFile(std::string_view name) {
  const std::optional<std::string> disk_name = ResolveName(name);
  struct stat st;
  // stat follows links, so one that leads nowhere fails here although its name was resolved.
  return disk_name && stat(disk_name->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FileIdentity> IdentityOf(std::string_view disk_name) {
  if (!IsValidName(disk_name)) return std::nullopt;
  struct stat st;
  // The copy supplies the terminating NUL that a string_view need not have. The result compares
  // equal to File::Identity of an unchanged file, as both come from IdentityFromStat.
  if (stat(std::string(disk_name).c_str(), &st) != 0) return std::nullopt;
  return IdentityFromStat(st);
}

}  // namespace platform
