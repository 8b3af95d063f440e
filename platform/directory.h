// A directory as its readers see it: the search, the spelling a name resolves to, presence, identity
// and the reading of files' two ends, in batches. Changes go through files.h and new_file.h, never
// through here. Three kinds: CurrentDirectory() (the file services of files.h over the current
// directory, with their rules and costs), MemoryDirectory (memory_directory.h: names, bytes, dates
// and injected failures, for tests of the rules) and HidingDirectory (below: another directory with
// some on-disk names taken away, as a deletion would leave it). Every answer follows the rules
// files.h states for the current directory.
#ifndef PLATFORM_DIRECTORY_H_
#define PLATFORM_DIRECTORY_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dos_error.h"
#include "platform/files.h"

namespace platform {

// Sizes of the two ends EndsJob reads: a map file's header word and its trailer.
inline constexpr uint32_t kEndsHeadSize = 4;
inline constexpr uint32_t kEndsTailSize = 128;

// One file's two ends to read, as File::ReadEnds reads them (open with record size 1, date,
// identity, the first kEndsHeadSize bytes demanded, size, seek to kEndsTailSize before the end, the
// last kEndsTailSize bytes counted, close).
struct EndsJob {
  std::string disk_name;  // in: the file, spelt as on disk
  // Out: kOk when every step succeeded; else the error of the first that failed, named in failed.
  DosError error = kOk;
  File::EndsStep failed = File::EndsStep::kOpen;
  File::Ends ends;                            // what the steps that succeeded found
  std::array<uint8_t, kEndsHeadSize> head{};  // the first bytes
  std::array<uint8_t, kEndsTailSize> tail{};  // the last bytes: ends.tail_got of them
};

// A batch of jobs being read (Directory::StartReadingEnds). Destroying it leaves the jobs not yet
// begun unread and waits for those being read.
class EndsReading {
 public:
  virtual ~EndsReading() = default;
  // Returns once jobs[index] of the batch is read: every step done, or the first that failed.
  virtual void Wait(size_t index) = 0;
};

// One search of a directory, with the protocol and the order of DirectorySearch (files.h): entries
// that match pattern in any letter case and whose attributes the mask admits, by ascending
// capitalised name (ties by on-disk name), each with its capitalised and its on-disk name.
class DirectoryListing {
 public:
  virtual ~DirectoryListing() = default;
  // kOk with the first entry in found(); kNoMoreFiles when nothing matched; another DosError when
  // the directory cannot be read.
  virtual DosError FindFirst(std::string_view pattern, uint8_t attributes) = 0;
  // kOk with the next entry in found(); kNoMoreFiles at the end; another DosError on a failure.
  virtual DosError FindNext() = 0;
  // The current entry, valid until the next FindFirst or FindNext.
  virtual const FoundFile& found() const = 0;
  // The current entry's attributes (files.h).
  virtual uint8_t attributes() const = 0;
};

class Directory {
 public:
  virtual ~Directory() = default;
  // A new search, not yet started.
  virtual std::unique_ptr<DirectoryListing> NewListing() = 0;
  // The on-disk name that name resolves to: its exact spelling when there is one, else the smallest
  // of its spellings in byte order; nullopt when none.
  virtual std::optional<std::string> Resolve(std::string_view name) = 0;
  // The rule of presence (files.h IsPresent): name resolves to a file that opens for reading; the
  // close's result in *close_result when given.
  virtual bool IsPresent(std::string_view name, DosError* close_result = nullptr) = 0;
  // files.h IsRegularFile: the file name resolves to is a regular file, readable or not.
  virtual bool IsRegularFile(std::string_view name) = 0;
  // files.h ListedRegularFile: some spelling of name is a regular file, answered from a listing.
  virtual bool ListedRegularFile(std::string_view name) = 0;
  // files.h IdentityOf: the file under exactly disk_name, nullopt when none.
  virtual std::optional<FileIdentity> IdentityOf(std::string_view disk_name) = 0;
  // Reads every job's ends. On return every job is done; each job's steps run in their order, and
  // one job's failure leaves the others to be read. The jobs may be read in any order, also at once.
  virtual void ReadEnds(std::span<EndsJob> jobs) = 0;
  // Starts reading every job's ends as ReadEnds does, and returns, perhaps before any is read, so
  // that the caller can work on each job in its turn (EndsReading::Wait) while the later ones are
  // read. Until its Wait returned a job is the reading's; the jobs stay in place until the reading
  // is destroyed. Here every job is read before this returns; the current directory reads them on
  // the worker pool (worker_pool.h) instead, many at once.
  virtual std::unique_ptr<EndsReading> StartReadingEnds(std::span<EndsJob> jobs);
};

// The current directory, through the file services of files.h.
Directory& CurrentDirectory();

// The one end of a search: kOk when result says that no entry is left ("no more files", also the
// answer to a search that matches nothing), else result, the failure that stops the reader: a
// partial listing never passes for a whole one.
inline DosError SearchEnd(DosError result) { return result == kNoMoreFiles ? kOk : result; }

// Calls f(found) for every entry of a search of directory, in search order; returns SearchEnd of
// the result that ended the search.
template <typename F>
DosError ForEachFound(Directory& directory, std::string_view pattern, uint8_t attributes, F&& f) {
  const std::unique_ptr<DirectoryListing> listing = directory.NewListing();
  DosError result = listing->FindFirst(pattern, attributes);
  for (; result == kOk; result = listing->FindNext()) f(listing->found());
  return SearchEnd(result);
}

// Another directory as it would be without the entries spelt as in hidden (exact on-disk names): they
// are neither listed nor resolved to, and every answer about them is that of a missing file; a name
// that resolved to one of them resolves to its next spelling, if any. Everything else is the other
// directory's answer. The other directory must outlive the view.
class HidingDirectory final : public Directory {
 public:
  HidingDirectory(Directory& base, std::unordered_set<std::string> hidden);
  std::unique_ptr<DirectoryListing> NewListing() override;
  std::optional<std::string> Resolve(std::string_view name) override;
  bool IsPresent(std::string_view name, DosError* close_result = nullptr) override;
  bool IsRegularFile(std::string_view name) override;
  bool ListedRegularFile(std::string_view name) override;
  std::optional<FileIdentity> IdentityOf(std::string_view disk_name) override;
  void ReadEnds(std::span<EndsJob> jobs) override;
  // kOk, or the failure of the listing of the other directory that the view made for the spellings
  // of hidden names: after one, the answers about those names may miss a spelling.
  DosError failure() const { return failure_; }

 private:
  bool Hidden(std::string_view disk_name) const { return hidden_.contains(std::string(disk_name)); }
  // The spellings (ascending) of a capitalised name that has a hidden spelling; empty for any other.
  // Taken from one listing of the other directory, made at the first need.
  const std::vector<std::string>& SpellingsOf(std::string_view name);
  Directory& base_;
  std::unordered_set<std::string> hidden_;
  std::unordered_map<std::string, std::vector<std::string>> spellings_;  // by capitalised name
  bool spellings_read_ = false;
  DosError failure_ = kOk;
};

}  // namespace platform

#endif  // PLATFORM_DIRECTORY_H_
