// Names and patterns, and the directory search (files.h) over the directory index.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/directory_index_posix.h"
#include "platform/fault_injection.h"
#include "platform/files.h"

namespace platform {

// ---- Names and patterns ----------------------------------------------------------------------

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
  return name.empty() ? 0 : __builtin_bswap64(UpperWordAt(name, 0));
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

// Sorts matches by their prefixes, a byte at a time from the last (a radix sort: a search of a large
// directory delivers a hundred thousand names), skipping the bytes that all prefixes share, as the
// "MAP" of every map file. The order of equal prefixes is kept.
template <typename Match>
void SortByPrefix(std::vector<Match>* matches) {
  constexpr size_t kByAComparison = 64;  // below this a comparison sort is faster
  if (matches->size() < kByAComparison) {
    std::stable_sort(matches->begin(), matches->end(),
                     [](const Match& a, const Match& b) { return a.prefix < b.prefix; });
    return;
  }
  std::array<std::array<uint32_t, 256>, 8> counts{};
  for (const Match& m : *matches) {
    for (size_t b = 0; b < 8; ++b) ++counts[b][(m.prefix >> (8 * b)) & 0xFF];
  }
  const size_t n = matches->size();
  const auto other = std::make_unique_for_overwrite<Match[]>(n);  // every slot written before it is read
  Match* from = matches->data();
  Match* to = other.get();
  for (size_t b = 0; b < 8; ++b) {
    std::array<uint32_t, 256>& count = counts[b];
    if (count[(from[0].prefix >> (8 * b)) & 0xFF] == n) continue;  // one value
    uint32_t at = 0;
    for (uint32_t& c : count) at += std::exchange(c, at);
    for (size_t k = 0; k < n; ++k) to[count[(from[k].prefix >> (8 * b)) & 0xFF]++] = from[k];
    std::swap(from, to);
  }
  if (from != matches->data()) std::copy(from, from + n, matches->data());
}

// MatchesPattern(pattern, name) for one pattern and many names: a pattern of one '*' and no '?'
// ("map*.ega", the scan's) with at most 8 characters on either side is decided by the name's two ends
// alone, each compared as one capitalised word.
class PatternMatch {
 public:
  explicit PatternMatch(std::string_view pattern) : pattern_(pattern) {
    const size_t star = pattern.find('*');
    simple_ = star != std::string_view::npos && pattern.find('*', star + 1) == std::string_view::npos &&
              pattern.find('?') == std::string_view::npos && star <= 8 && pattern.size() - star - 1 <= 8;
    if (simple_) {
      head_length_ = star;
      tail_length_ = pattern.size() - star - 1;
      head_ = head_length_ == 0 ? 0 : UpperWordAt(pattern, 0) & Mask(head_length_);
      tail_ = tail_length_ == 0 ? 0 : UpperWordAt(pattern, star + 1);
    }
  }
  bool operator()(std::string_view name) const {
    if (!simple_) return MatchesPattern(pattern_, name);
    if (name.size() < head_length_ + tail_length_) return false;
    return (head_length_ == 0 || (UpperWordAt(name, 0) & Mask(head_length_)) == head_) &&
           (tail_length_ == 0 || UpperWordAt(name, name.size() - tail_length_) == tail_);
  }

 private:
  static uint64_t Mask(size_t bytes) { return bytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1; }
  std::string_view pattern_;
  size_t head_length_ = 0, tail_length_ = 0;
  uint64_t head_ = 0, tail_ = 0;
  bool simple_ = false;
};

}  // namespace

DosError DirectorySearch::FindFirst(std::string_view pattern, uint8_t attributes) {
  names_.clear();
  matches_.clear();
  current_ = FoundFile{};
  next_ = 0;
  if (const DosError fault = InjectedFault(FaultPoint::kFindFirst)) return fault;
  constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  const bool admits_all = (attributes & kSpecial) == kSpecial;
  const PatternMatch matches_pattern(pattern);
  bool too_many = false;
  // Room for every name at once (growing by doubling would touch fresh memory twice over); what
  // the names that do not match leave untouched costs nothing.
  const auto reserve = [&](size_t names, size_t bytes) {
    matches_.reserve(names);
    names_.reserve(bytes);
  };
  const DosError err = ForEachIndexedName(reserve, [&](std::string_view disk_name, int dir_fd) {
    if (too_many || !matches_pattern(disk_name)) return;  // letters match in either case
    int16_t known = -1;
    if (!admits_all) {
      bool exists = false;
      known = AttributesOf(std::string(disk_name), dir_fd, &exists);
      if (!exists || (known & kSpecial & ~attributes) != 0) return;
    }
    if (names_.size() + disk_name.size() > UINT32_MAX) {
      too_many = true;
      return;
    }
    matches_.push_back(Match{UpperPrefix(disk_name), static_cast<uint32_t>(names_.size()),
                             static_cast<uint16_t>(disk_name.size()), known});
    names_ += disk_name;
  });
  if (err != kOk || too_many) {
    names_.clear();
    matches_.clear();
    return err != kOk ? err : kNotEnoughMemory;
  }
  SortByPrefix(&matches_);
  // Names that share their first 8 capitalised bytes stand together now, in no order among them.
  const auto name_of = [&](const Match& m) { return std::string_view(names_).substr(m.start, m.length); };
  for (auto run = matches_.begin(); run != matches_.end();) {
    const auto end =
        std::find_if(run + 1, matches_.end(), [&](const Match& m) { return m.prefix != run->prefix; });
    if (end - run > 1) {
      std::sort(run, end, [&](const Match& a, const Match& b) {
        return SearchOrderBeyondPrefix(name_of(a), name_of(b));
      });
    }
    run = end;
  }
  if (matches_.empty()) return kNoMoreFiles;
  next_ = 1;
  Deliver();
  return kOk;
}

void DirectorySearch::Deliver() {
  const Match& m = matches_[next_ - 1];
  // The names lie in the index's order, not in this one: at a hundred thousand names each would be
  // a miss of the caches, so the name kAhead deliveries on is fetched now.
  constexpr size_t kAhead = 8;
  if (next_ - 1 + kAhead < matches_.size())
    __builtin_prefetch(names_.data() + matches_[next_ - 1 + kAhead].start);
  current_.disk_name.assign(names_, m.start, m.length);
  current_.name = current_.disk_name;
  for (char& c : current_.name) c = ToUpperAscii(c);
}

DosError DirectorySearch::FindNext() {
  if (const DosError fault = InjectedFault(FaultPoint::kFindNext)) return fault;
  if (next_ == 0 || next_ >= matches_.size()) return kNoMoreFiles;
  ++next_;
  Deliver();
  return kOk;
}

const FoundFile& DirectorySearch::found() const { return current_; }

uint8_t DirectorySearch::attributes() const {
  if (next_ == 0) return 0;
  int16_t& known = matches_[next_ - 1].attributes;
  if (known < 0) {
    bool exists = false;
    const uint8_t looked_up = AttributesOf(current_.disk_name, AT_FDCWD, &exists);
    known = exists ? looked_up : 0;
  }
  return static_cast<uint8_t>(known);
}

}  // namespace platform
