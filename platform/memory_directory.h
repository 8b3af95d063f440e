// A directory held in memory, for tests of the rules that read a directory (directory.h): entries
// with their bytes, dates and kinds, and failures injected by name and step, so that a scan, a plan
// or an orphan rule can be tried on any directory without a disk. Answers as the current directory
// does under the rules of files.h (search order, attributes, any-case names, presence, the steps of
// reading a file's ends); symbolic links are not modelled.
#ifndef PLATFORM_MEMORY_DIRECTORY_H_
#define PLATFORM_MEMORY_DIRECTORY_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/directory.h"

namespace platform {

class MemoryDirectory final : public Directory {
 public:
  enum class Kind { kFile, kDirectory, kOther /* FIFO, socket, device */ };
  struct Entry {
    std::string bytes;
    int64_t mtime_seconds = 0;
    Kind kind = Kind::kFile;
    bool read_only = false;
    bool readable = true;  // false: an existing file that cannot be opened
    uint64_t inode = 0;    // set by Add
  };

  // Adds the entry disk_name (or replaces it, as a new file with a new inode) and returns it for
  // further settings.
  Entry& Add(const std::string& disk_name, std::string bytes = {}, int64_t mtime_seconds = 0);
  Entry& AddDirectory(const std::string& disk_name);
  void Remove(const std::string& disk_name) { entries_.erase(disk_name); }

  // Makes step of every later reading of the file disk_name fail with error: File::EndsStep::kOpen
  // also makes it absent for IsPresent, kClose gives IsPresent's close result.
  void Fail(const std::string& disk_name, File::EndsStep step, DosError error) {
    failures_[{disk_name, step}] = error;
  }
  // Makes call number `call` of the searches fail with error: 0 is FindFirst, n the n-th FindNext.
  void FailSearch(uint64_t call, DosError error) { search_failures_[call] = error; }

  std::unique_ptr<DirectoryListing> NewListing() override;
  std::optional<std::string> Resolve(std::string_view name) override;
  bool IsPresent(std::string_view name, DosError* close_result = nullptr) override;
  bool IsRegularFile(std::string_view name) override;
  bool ListedRegularFile(std::string_view name) override;
  std::optional<FileIdentity> IdentityOf(std::string_view disk_name) override;
  void ReadEnds(std::span<EndsJob> jobs) override;

 private:
  friend class MemoryListing;
  DosError Injected(const std::string& disk_name, File::EndsStep step) const;
  uint8_t AttributesOf(const std::string& disk_name, const Entry& entry) const;
  FileIdentity IdentityOfEntry(const Entry& entry) const;
  void ReadOne(EndsJob* job);

  std::map<std::string, Entry> entries_;  // by on-disk name
  std::map<std::pair<std::string, File::EndsStep>, DosError> failures_;
  std::map<uint64_t, DosError> search_failures_;
  uint64_t next_inode_ = 1;
};

}  // namespace platform

#endif  // PLATFORM_MEMORY_DIRECTORY_H_
