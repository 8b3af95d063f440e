// Code page 437, the character set of the programs' texts, and its UTF-8 forms for the host
// terminal. Owns the table of the 256 code points; relies on nothing.
#ifndef PLATFORM_CP437_H_
#define PLATFORM_CP437_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point shown for a CP437 byte: printable ASCII as it is, the control codes as
// their glyphs (00h as a blank), 7Fh and 80h-FFh as the code page has them.
char32_t Cp437CodePoint(uint8_t byte);

// The CP437 byte 80h-FFh whose character is code_point, or -1 when there is none. ASCII and the
// glyphs of the control codes are not looked up: a typed character maps to one printable byte.
int Cp437FromCodePoint(char32_t code_point);

// UTF-8 form of one CP437 byte: the form of its Cp437CodePoint.
std::string_view Cp437ToUtf8(uint8_t byte);

// Every byte of bytes as its CP437 character in UTF-8 (the control codes as their glyphs), as the
// programs' console shows them; AppendCp437Text appends that form to *out.
void AppendCp437Text(std::string_view bytes, std::string* out);
std::string Cp437Text(std::string_view bytes);

// Appends the UTF-8 form of a code point (at most 10FFFFh, no surrogate) to *out.
void AppendUtf8(char32_t code_point, std::string* out);

// The UTF-8 sequence that bytes begin with.
struct Utf8Char {
  enum class Status {
    kOk,          // a well-formed sequence: code_point and length are set
    kIncomplete,  // bytes end inside a sequence that could still be well formed
    kInvalid,     // no well-formed sequence begins here (or bytes is empty)
  };
  Status status = Status::kInvalid;
  char32_t code_point = 0;
  size_t length = 0;
};

// Decodes one sequence, accepting only the shortest form, no surrogates and nothing above 10FFFFh.
Utf8Char DecodeUtf8Char(std::string_view bytes);

}  // namespace platform

#endif  // PLATFORM_CP437_H_
