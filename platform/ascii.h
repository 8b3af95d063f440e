// Letter case of the programs' texts: a to z and A to Z only, every other byte as it is, whatever
// the locale. Names are compared and answers read through these.
#ifndef PLATFORM_ASCII_H_
#define PLATFORM_ASCII_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// a to z as its capital; every other byte stays.
constexpr char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The text with a to z capitalised; every other byte stays.
inline std::string ToUpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ToUpperAscii(c);
  return upper;
}

// True when a and b are the same text but for the letter case of a to z.
constexpr bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

// ToUpperAscii on each of the eight bytes of a word at once (the names of a large directory are
// capitalised by the word for their hashes and sort keys).
constexpr uint64_t ToUpperAscii8(uint64_t bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  // With every high bit set first, no byte's subtraction borrows from the next; a byte's high bit
  // then tells whether its low seven bits reach 'a' (or pass 'z').
  const uint64_t raised = bytes | kHigh;
  const uint64_t lower = (raised - kOnes * 'a') & ~(raised - kOnes * ('z' + 1)) & ~bytes & kHigh;
  return bytes ^ (lower >> 2);  // 0x80 >> 2 is the 0x20 between a letter and its capital
}

// The capitalised bytes of text from at (at < text.size()), eight or as many as are left, as one
// word: the byte at at in the lowest place, zeros past the end of text.
inline uint64_t UpperWordAt(std::string_view text, size_t at) {
  const size_t left = text.size() - at;
  uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (left >= 8) {
      std::memcpy(&word, text.data() + at, 8);
      return ToUpperAscii8(word);
    }
    if (text.size() >= 8) {  // the last eight bytes, those before at shifted out
      std::memcpy(&word, text.data() + text.size() - 8, 8);
      return ToUpperAscii8(word >> (8 * (8 - left)));
    }
  }
  for (size_t i = 0; i < left && i < 8; ++i)
    word |= uint64_t{static_cast<unsigned char>(text[at + i])} << (8 * i);
  return ToUpperAscii8(word);
}

// The letter that steers a dialogue where only the first character of an answer counts: that
// character, a to z as its capital; '\0' for an empty answer.
constexpr char AnswerLetter(std::string_view answer) {
  return answer.empty() ? '\0' : ToUpperAscii(answer[0]);
}

}  // namespace platform

#endif  // PLATFORM_ASCII_H_
