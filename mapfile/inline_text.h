// A short text of at most N bytes held in place: no allocation, N + 1 bytes in all, so that a
// catalogue of many maps keeps each one's name and option letters inside its own entry. It reads as
// a std::string_view and compares by content; bytes past the end are always zero.
//
// Assigning a longer text keeps its first N bytes (the trailer rules never make one: they cut names
// to 21 characters and flags to 7 before they are stored).
#ifndef MAPFILE_INLINE_TEXT_H_
#define MAPFILE_INLINE_TEXT_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace mapfile {

template <size_t N>
class InlineText {
  static_assert(N > 0 && N < 256, "the length is held in one byte");

 public:
  constexpr InlineText() = default;
  constexpr InlineText(std::string_view text) { assign(text); }  // NOLINT: reads as a text
  constexpr InlineText(const char* text) : InlineText(std::string_view(text)) {}
  constexpr InlineText(const std::string& text) : InlineText(std::string_view(text)) {}

  // After the call the text is the first min(N, text.size()) bytes of text.
  constexpr void assign(std::string_view text) {
    const size_t size = std::min(text.size(), N);
    bytes_.fill('\0');
    std::copy_n(text.data(), size, bytes_.begin());
    size_ = static_cast<uint8_t>(size);
  }

  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const char* data() const { return bytes_.data(); }
  constexpr char operator[](size_t i) const { return bytes_[i]; }  // i < size()
  constexpr const char* begin() const { return bytes_.data(); }
  constexpr const char* end() const { return bytes_.data() + size_; }
  constexpr std::string_view view() const { return std::string_view(bytes_.data(), size_); }
  constexpr operator std::string_view() const { return view(); }  // NOLINT: reads as a text
  std::string str() const { return std::string(view()); }

  friend constexpr bool operator==(const InlineText&, const InlineText&) = default;
  friend constexpr bool operator==(const InlineText& a, std::string_view b) { return a.view() == b; }
  friend constexpr bool operator==(const InlineText& a, const char* b) { return a.view() == b; }
  friend bool operator==(const InlineText& a, const std::string& b) { return a.view() == b; }
  friend std::string operator+(std::string a, const InlineText& b) { return a.append(b.view()); }
  friend std::ostream& operator<<(std::ostream& out, const InlineText& text) { return out << text.view(); }

 private:
  std::array<char, N> bytes_{};
  uint8_t size_ = 0;
};

}  // namespace mapfile

#endif  // MAPFILE_INLINE_TEXT_H_
