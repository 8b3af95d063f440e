// The current directory as a Directory (directory.h): the file services of files.h, one for one.
#include <memory>

#include "platform/directory.h"
#include "platform/ends_reading.h"

namespace platform {
namespace {

// Each listing owns its search, so several can be under way at once, each with its own matches and
// position.
class CurrentListing final : public DirectoryListing {
 public:
  DosError FindFirst(std::string_view pattern, uint8_t attributes) override {
    return search_.FindFirst(pattern, attributes);
  }
  DosError FindNext() override { return search_.FindNext(); }
  const FoundFile& found() const override { return search_.found(); }
  // 0 before a successful FindFirst. A search that admitted hidden, system and directory entries
  // alike looks an entry up only here, by its name in the current directory, and remembers the
  // answer.
  uint8_t attributes() const override { return search_.attributes(); }

 private:
  DirectorySearch search_;
};

class PosixDirectory final : public Directory {
 public:
  std::unique_ptr<DirectoryListing> NewListing() override { return std::make_unique<CurrentListing>(); }
  std::optional<std::string> Resolve(std::string_view name) override { return ResolveName(name); }
  bool IsPresent(std::string_view name, DosError* close_result) override {
    // Qualified because the member hides the free function of the same name; unqualified, the call
    // would recurse without end.
    return platform::IsPresent(name, close_result);
  }
  bool IsRegularFile(std::string_view name) override { return platform::IsRegularFile(name); }
  bool ListedRegularFile(std::string_view name) override { return platform::ListedRegularFile(name); }
  std::optional<FileIdentity> IdentityOf(std::string_view disk_name) override {
    return platform::IdentityOf(disk_name);
  }
  void ReadEnds(std::span<EndsJob> jobs) override {
    const std::unique_ptr<EndsReading> reading = StartReadingEnds(jobs);
    // Waits for each job by its index, so the caller gets control back only after the last wait.
    for (size_t i = 0; i < jobs.size(); ++i) reading->Wait(i);
  }
  std::unique_ptr<EndsReading> StartReadingEnds(std::span<EndsJob> jobs) override {
    return ReadEndsOnPool(jobs, EndsReaders(jobs.size()));
  }
};

}  // namespace

// Made on the first call, which the language makes thread-safe; the object has no data members, so
// its callers share no search position.
Directory& CurrentDirectory() {
  static PosixDirectory current;
  return current;
}

}  // namespace platform
