// The directory held in memory (memory_directory.h).
#include "platform/memory_directory.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/spelling_choice.h"

namespace platform {

namespace {

// What the file services answer for a name that cannot be an entry, or kOk for one that can.
DosError NameError(std::string_view name) {
  // An empty name gives kFileNotFound, while "a/b" gives kPathNotFound, as an entry's name is a
  // single path component.
  if (name.empty()) return kFileNotFound;
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return kPathNotFound;
  return kOk;
}

}  // namespace

// A search over a snapshot: FindFirst collects and sorts the matches, and Deliver hands them out
// one at a time, so entries added later do not appear until the next FindFirst. Injected failures
// are looked up in the directory on each call. It keeps a reference, so the directory must outlive
// the listing.
class MemoryListing final : public DirectoryListing {
 public:
  explicit MemoryListing(const MemoryDirectory& directory) : directory_(directory) {}

  DosError FindFirst(std::string_view pattern, uint8_t attributes) override {
    matches_.clear();
    next_ = 0;
    current_ = FoundFile{};
    calls_ = 0;
    // Call 0 is FindFirst itself and call 1 the first FindNext after it. A fault here leaves the
    // match list empty, so a following FindNext finds nothing to deliver.
    if (const DosError fault = Fault()) return fault;
    constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
    for (const auto& [disk_name, entry] : directory_.entries_) {
      if (!MatchesPattern(pattern, disk_name)) continue;
      const uint8_t found = directory_.AttributesOf(disk_name, entry);
      // An entry is skipped when it has a special bit the caller did not ask for. With attributes
      // 0 a directory is left out; a hidden directory needs both bits. Read-only and archive never
      // exclude an entry.
      if ((found & kSpecial & ~attributes) != 0) continue;
      matches_.push_back({ToUpperAscii(disk_name), disk_name, found});
    }
    // Names that differ only in case share one upper-case name, so the disk name breaks the tie:
    // "A" comes before "a". Disk names are unique, which makes the order fully determined.
    std::sort(matches_.begin(), matches_.end(), [](const Match& a, const Match& b) {
      return a.name != b.name ? a.name < b.name : a.disk_name < b.disk_name;
    });
    return Deliver();
  }
  DosError FindNext() override {
    ++calls_;
    // A fault returns before next_ moves, so no match is lost: the following call delivers the one
    // this call would have given.
    if (const DosError fault = Fault()) return fault;
    if (next_ == 0) return kNoMoreFiles;
    return Deliver();
  }
  const FoundFile& found() const override { return current_; }
  uint8_t attributes() const override { return attributes_; }

 private:
  struct Match {
    std::string name, disk_name;
    uint8_t attributes;
  };
  DosError Fault() const {
    const auto fault = directory_.search_failures_.find(calls_);
    return fault == directory_.search_failures_.end() ? kOk : fault->second;
  }
  DosError Deliver() {
    // At the end current_ and next_ stay as they are, so found() still shows the last match and
    // further calls give kNoMoreFiles again.
    if (next_ >= matches_.size()) return kNoMoreFiles;
    current_ = {matches_[next_].name, matches_[next_].disk_name};
    attributes_ = matches_[next_].attributes;
    ++next_;
    return kOk;
  }
  const MemoryDirectory& directory_;
  std::vector<Match> matches_;
  size_t next_ = 0;  // the match to deliver next
  uint64_t calls_ = 0;
  FoundFile current_;
  uint8_t attributes_ = 0;
};

MemoryDirectory::Entry& MemoryDirectory::Add(const std::string& disk_name, std::string bytes,
                                             int64_t mtime_seconds) {
  Entry& entry = entries_[disk_name];
  // Adding a name that already exists replaces the whole entry and takes a fresh inode number, so
  // its identity changes even when bytes and time are the same.
  entry = Entry{std::move(bytes), mtime_seconds, Kind::kFile, false, true, next_inode_++};
  return entry;
}

MemoryDirectory::Entry& MemoryDirectory::AddDirectory(const std::string& disk_name) {
  Entry& entry = Add(disk_name);
  entry.kind = Kind::kDirectory;
  return entry;
}

DosError MemoryDirectory::Injected(const std::string& disk_name, File::EndsStep step) const {
  const auto failure = failures_.find({disk_name, step});
  return failure == failures_.end() ? kOk : failure->second;
}

uint8_t MemoryDirectory::AttributesOf(const std::string& disk_name, const Entry& entry) const {
  uint8_t attributes = entry.kind == Kind::kFile        ? kAttrArchive
                       : entry.kind == Kind::kDirectory ? kAttrDirectory
                                                        : kAttrSystem;
  if (entry.read_only) attributes |= kAttrReadOnly;
  if (disk_name[0] == '.') attributes |= kAttrHidden;
  return attributes;
}

// Built from inode, size and time, not from the contents: changing bytes in place to others of
// equal length, with the time kept, leaves the identity equal. Seconds become nanoseconds, so 2
// gives 2,000,000,000.
FileIdentity MemoryDirectory::IdentityOfEntry(const Entry& entry) const {
  return {1, entry.inode, static_cast<int64_t>(entry.bytes.size()), entry.mtime_seconds * 1'000'000'000};
}

std::unique_ptr<DirectoryListing> MemoryDirectory::NewListing() {
  return std::make_unique<MemoryListing>(*this);
}

std::optional<std::string> MemoryDirectory::Resolve(std::string_view name) {
  if (NameError(name) != kOk) return std::nullopt;
  SpellingChoice choice(name);
  for (const auto& named : entries_) choice.Offer(named.first);
  return choice.Chosen();
}

// An injected open failure makes the file count as absent. An injected close failure does not: the
// result is still true and the error goes only to *close_result.
bool MemoryDirectory::IsPresent(std::string_view name, DosError* close_result) {
  if (close_result != nullptr) *close_result = kOk;
  const std::optional<std::string> disk_name = Resolve(name);
  if (!disk_name) return false;
  const Entry& entry = entries_.at(*disk_name);
  if (entry.kind != Kind::kFile || !entry.readable || Injected(*disk_name, File::EndsStep::kOpen) != kOk)
    return false;
  if (close_result != nullptr) *close_result = Injected(*disk_name, File::EndsStep::kClose);
  return true;
}

bool MemoryDirectory::IsRegularFile(std::string_view name) {
  const std::optional<std::string> disk_name = Resolve(name);
  return disk_name && entries_.at(*disk_name).kind == Kind::kFile;
}

// Looks at all entries instead of the one spelling Resolve chooses, so a regular file counts even
// when a directory has the same name in another case.
bool MemoryDirectory::ListedRegularFile(std::string_view name) {
  if (NameError(name) != kOk) return false;
  return std::any_of(entries_.begin(), entries_.end(), [&](const auto& named) {
    return named.second.kind == Kind::kFile && EqualIgnoringCase(named.first, name);
  });
}

// Takes the exact spelling on disk; no other case is tried.
std::optional<FileIdentity> MemoryDirectory::IdentityOf(std::string_view disk_name) {
  const auto entry = entries_.find(std::string(disk_name));
  if (entry == entries_.end()) return std::nullopt;
  return IdentityOfEntry(entry->second);
}

void MemoryDirectory::ReadEnds(std::span<EndsJob> jobs) {
  for (EndsJob& job : jobs) ReadOne(&job);
}

// Plays the steps of reading a file's two ends in order: open, time, head, size, seek, tail,
// close. The first failing step ends the job and is recorded with its error; what earlier steps
// filled in stays. On success job->failed is not written, so it means something only when
// job->error is not kOk.
void MemoryDirectory::ReadOne(EndsJob* job) {
  using Step = File::EndsStep;
  job->ends = File::Ends{};
  job->head = {};
  job->tail = {};
  job->error = kOk;
  const auto fail = [&](Step step, DosError error) {
    job->failed = step;
    job->error = error;
  };
  std::optional<std::string> disk_name = Resolve(job->disk_name);
  // Resolve gives no name for an impossible one either, so this check comes before the
  // missing-file answer to keep the more exact error.
  if (const DosError error = NameError(job->disk_name)) return fail(Step::kOpen, error);
  if (!disk_name) return fail(Step::kOpen, kFileNotFound);
  const Entry& entry = entries_.at(*disk_name);
  const auto step_fails = [&](Step step) {
    const DosError error = Injected(*disk_name, step);
    if (error != kOk) fail(step, error);
    return error != kOk;
  };
  if (step_fails(Step::kOpen)) return;
  if (entry.kind != Kind::kFile || !entry.readable) return fail(Step::kOpen, kAccessDenied);
  if (step_fails(Step::kGetTime)) return;
  job->ends.mtime_seconds = entry.mtime_seconds;
  job->ends.identity = IdentityOfEntry(entry);
  const size_t size = entry.bytes.size();
  // Copied before the step is checked, so even a failed or short head read leaves the bytes that
  // exist in job->head, with zeros after them.
  std::memcpy(job->head.data(), entry.bytes.data(), std::min<size_t>(size, kEndsHeadSize));
  if (step_fails(Step::kReadHead)) return;
  if (size < kEndsHeadSize) return fail(Step::kReadHead, kDiskReadError);
  if (step_fails(Step::kSize)) return;
  job->ends.size = static_cast<int64_t>(size);
  if (step_fails(Step::kSeek)) return;
  if (step_fails(Step::kReadTail)) return;
  // A file shorter than the tail is no error here: tail and tail_got keep their initial values.
  // The test also keeps the unsigned subtraction from wrapping; at exactly kEndsTailSize bytes the
  // copy starts at offset 0.
  if (size >= kEndsTailSize) {
    std::memcpy(job->tail.data(), entry.bytes.data() + (size - kEndsTailSize), kEndsTailSize);
    job->ends.tail_got = kEndsTailSize;
  }
  // A close failure is reported with head, tail and size already filled in.
  if (step_fails(Step::kClose)) return;
}

}  // namespace platform
