// Which on-disk spelling a name resolves to when a directory holds it in several letter cases: its
// exact spelling when that is there, else the smallest in byte order of the spellings there, so that
// a run is the same whatever order the directory lists its entries in. Every lookup of a name in any
// letter case chooses through SpellingChoice. Owns the spellings offered; relies on ascii.h.
#ifndef PLATFORM_SPELLING_CHOICE_H_
#define PLATFORM_SPELLING_CHOICE_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace platform {

class SpellingChoice {
 public:
  explicit SpellingChoice(std::string_view name) : name_(name) {}

  // Takes entry, an on-disk name that is there, when it equals the name in any letter case, and
  // says whether it did.
  bool Offer(std::string_view entry) {
    if (!EqualIgnoringCase(entry, name_)) return false;
    if (entry == name_) {
      exact_ = true;
    } else if (other_.empty() || entry < other_) {
      other_ = entry;
    }
    return true;
  }

  // True once the exact spelling was offered: then no other spelling changes the choice.
  bool exact() const { return exact_; }
  // The smallest spelling offered other than the exact one; empty when there is none.
  const std::string& other() const { return other_; }
  // The spelling the name resolves to; nullopt when no spelling was offered.
  std::optional<std::string> Chosen() const {
    if (exact_) return name_;
    if (!other_.empty()) return other_;
    return std::nullopt;
  }

 private:
  std::string name_;
  bool exact_ = false;
  std::string other_;
};

}  // namespace platform

#endif  // PLATFORM_SPELLING_CHOICE_H_
