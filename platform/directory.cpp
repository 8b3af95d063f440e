// The view that hides names of another directory, and the batch reading every directory has unless
// it reads better (directory.h).
#include <utility>

#include "platform/ascii.h"
#include "platform/directory.h"
#include "platform/spelling_choice.h"

namespace platform {
namespace {

// A batch read whole before its start returned.
class ReadBeforehand final : public EndsReading {
 public:
  void Wait(size_t) override {}
};

// The other directory's search without the hidden entries.
class HidingListing final : public DirectoryListing {
 public:
  HidingListing(std::unique_ptr<DirectoryListing> base, const std::unordered_set<std::string>& hidden)
      : base_(std::move(base)), hidden_(hidden) {}
  DosError FindFirst(std::string_view pattern, uint8_t attributes) override {
    return SkipHidden(base_->FindFirst(pattern, attributes));
  }
  DosError FindNext() override { return SkipHidden(base_->FindNext()); }
  const FoundFile& found() const override { return base_->found(); }
  uint8_t attributes() const override { return base_->attributes(); }

 private:
  // Moves on until the current entry is not hidden or the search stops. Any result but kOk passes
  // through unchanged, so a failure is never taken for the end of the entries.
  DosError SkipHidden(DosError result) {
    while (result == kOk && hidden_.contains(base_->found().disk_name)) result = base_->FindNext();
    return result;
  }
  std::unique_ptr<DirectoryListing> base_;
  // Refers to the set inside the HidingDirectory, so a listing must not outlive the view that made
  // it.
  const std::unordered_set<std::string>& hidden_;
};

}  // namespace

HidingDirectory::HidingDirectory(Directory& base, std::unordered_set<std::string> hidden)
    : base_(base), hidden_(std::move(hidden)) {
  // Enters the keys alone, with empty lists that SpellingsOf fills later. Hidden "a.txt" and
  // "A.txt" share the one key "A.TXT".
  for (const std::string& name : hidden_) spellings_.try_emplace(ToUpperAscii(name));
}

const std::vector<std::string>& HidingDirectory::SpellingsOf(std::string_view name) {
  static const std::vector<std::string> kNone;
  const auto spellings = spellings_.find(ToUpperAscii(name));
  if (spellings == spellings_.end()) return kNone;
  if (!spellings_read_) {
    // Set before the listing runs, so a listing that fails is not tried again and failure_ keeps
    // its result.
    spellings_read_ = true;
    // A listing that fails leaves the spellings it did not reach unknown; failure() tells.
    failure_ = ForEachFound(base_, "*", kAttrAll, [&](const FoundFile& found) {
      // The base directory is listed here, so hidden spellings enter the lists too and callers
      // must filter them with Hidden. Search order puts ties by on-disk name, which leaves each
      // list ascending.
      if (const auto known = spellings_.find(found.name); known != spellings_.end())
        known->second.push_back(found.disk_name);
    });
  }
  return spellings->second;
}

std::unique_ptr<DirectoryListing> HidingDirectory::NewListing() {
  return std::make_unique<HidingListing>(base_.NewListing(), hidden_);
}

std::optional<std::string> HidingDirectory::Resolve(std::string_view name) {
  std::optional<std::string> resolved = base_.Resolve(name);
  // With "MAP" and "Map" on disk and "MAP" hidden, asking for "MAP" gets "MAP" from the base,
  // which is refused here; the loop below then offers only "Map".
  if (!resolved || !Hidden(*resolved)) return resolved;
  // The choice among the spellings left.
  SpellingChoice choice(name);
  for (const std::string& spelling : SpellingsOf(name)) {
    if (!Hidden(spelling)) choice.Offer(spelling);
  }
  return choice.Chosen();
}

bool HidingDirectory::IsPresent(std::string_view name, DosError* close_result) {
  // Set first because a name that resolves to nothing returns before the base directory is asked.
  if (close_result != nullptr) *close_result = kOk;
  const std::optional<std::string> resolved = Resolve(name);
  return resolved && base_.IsPresent(*resolved, close_result);
}

bool HidingDirectory::IsRegularFile(std::string_view name) {
  const std::optional<std::string> resolved = Resolve(name);
  return resolved && base_.IsRegularFile(*resolved);
}

bool HidingDirectory::ListedRegularFile(std::string_view name) {
  // Hiding only takes names away, so a no from the base is final, while its yes may rest on a
  // hidden spelling.
  if (!base_.ListedRegularFile(name)) return false;
  if (!spellings_.contains(ToUpperAscii(name))) return true;  // no spelling of it is hidden
  for (const std::string& spelling : SpellingsOf(name)) {
    if (!Hidden(spelling) && base_.IsRegularFile(spelling)) return true;
  }
  return false;
}

std::optional<FileIdentity> HidingDirectory::IdentityOf(std::string_view disk_name) {
  if (Hidden(disk_name)) return std::nullopt;
  return base_.IdentityOf(disk_name);
}

void HidingDirectory::ReadEnds(std::span<EndsJob> jobs) {
  bool any_hidden = false;
  for (const EndsJob& job : jobs) any_hidden = any_hidden || Hidden(job.disk_name);
  // Passed on as one batch, which leaves the base free to read the jobs together.
  if (!any_hidden) return base_.ReadEnds(jobs);
  // A hidden name is opened as any other missing spelling is: under the name it resolves to.
  for (EndsJob& job : jobs) {
    if (!Hidden(job.disk_name)) {
      base_.ReadEnds(std::span(&job, 1));
      continue;
    }
    const std::optional<std::string> resolved = Resolve(job.disk_name);
    if (!resolved) {
      job.ends = File::Ends{};
      job.error = kFileNotFound;
      job.failed = File::EndsStep::kOpen;
      continue;
    }
    // The job carries the resolved spelling only during the read; the caller's own spelling is put
    // back afterwards.
    std::string asked = std::exchange(job.disk_name, *resolved);
    base_.ReadEnds(std::span(&job, 1));
    job.disk_name = std::move(asked);
  }
}

// Works through the virtual ReadEnds, so HidingDirectory, which does not override this method,
// still applies its hidden names to a started batch.
std::unique_ptr<EndsReading> Directory::StartReadingEnds(std::span<EndsJob> jobs) {
  ReadEnds(jobs);
  return std::make_unique<ReadBeforehand>();
}

}  // namespace platform
