// Letter case of the programs' texts: a to z and A to Z only, every other byte as it is, whatever
// the locale. Names are compared and answers read through these.
#ifndef PLATFORM_ASCII_H_
#define PLATFORM_ASCII_H_

#include <string_view>

namespace platform {

// a to z as its capital; every other byte stays.
constexpr char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The letter that steers a dialogue where only the first character of an answer counts: that
// character, a to z as its capital; '\0' for an empty answer.
constexpr char AnswerLetter(std::string_view answer) {
  return answer.empty() ? '\0' : ToUpperAscii(answer[0]);
}

}  // namespace platform

#endif  // PLATFORM_ASCII_H_
