// Names and patterns, and the directory search (files.h) over the directory index.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "platform/directory_index_posix.h"
#include "platform/fault_injection.h"
#include "platform/files.h"

namespace platform {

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

using namespace internal;  // the services the file services share

// The attributes of the entry disk_name of the directory dir_fd; *exists false when it is gone.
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

// MatchesPattern(pattern, name) for one pattern and many names: a pattern of one '*' and no '?'
// ("map*.ega", the scan's) is decided by the name's two ends alone.
class PatternMatch {
 public:
  explicit PatternMatch(std::string_view pattern) : pattern_(pattern) {
    const size_t star = pattern.find('*');
    simple_ = star != std::string_view::npos && pattern.find('*', star + 1) == std::string_view::npos &&
              pattern.find('?') == std::string_view::npos;
    if (simple_) {
      head_ = pattern.substr(0, star);
      tail_ = pattern.substr(star + 1);
    }
  }
  bool operator()(std::string_view name) const {
    if (!simple_) return MatchesPattern(pattern_, name);
    return name.size() >= head_.size() + tail_.size() && SameLetters(head_, name.substr(0, head_.size())) &&
           SameLetters(tail_, name.substr(name.size() - tail_.size()));
  }

 private:
  static bool SameLetters(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
    }
    return true;
  }
  std::string_view pattern_, head_, tail_;
  bool simple_ = false;
};

}  // namespace

DosError DirectorySearch::FindFirst(std::string_view pattern, uint8_t attributes) {
  names_.clear();
  ends_.clear();
  attributes_.clear();
  current_ = FoundFile{};
  next_ = 0;
  if (const DosError fault = InjectedFault(FaultPoint::kFindFirst)) return fault;
  constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  const bool admits_all = (attributes & kSpecial) == kSpecial;
  // The matches in index order, each a sort key over a block of their names.
  struct Match {
    uint64_t prefix;
    uint32_t start;
    uint16_t length;
    int16_t attributes;
  };
  const PatternMatch matches_pattern(pattern);
  std::string found;
  std::vector<Match> matches;
  bool too_many = false;
  const DosError err = ForEachIndexedName([&](const std::string& disk_name, int dir_fd) {
    if (too_many || !matches_pattern(disk_name)) return;  // letters match in either case
    int16_t known = -1;
    if (!admits_all) {
      bool exists = false;
      known = AttributesOf(disk_name, dir_fd, &exists);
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
  if (err != kOk) return err;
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

}  // namespace platform
