// Control characters and the shown form of text; see shown_text.h.
#include "platform/shown_text.h"

#include "platform/cp437.h"

namespace platform {

// Tab and newline fall below 0x20 and so count as control characters; text with a line break is
// not plain.
bool IsControlCharacter(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

TextChar NextTextChar(std::string_view text) {
  const Utf8Char c = DecodeUtf8Char(text);
  // The defaults report kNotUtf8 with length 1, so a caller stepping by length still moves past
  // the bad byte.
  if (c.status != Utf8Char::Status::kOk) return {};
  return {IsControlCharacter(c.code_point) ? TextChar::Kind::kControl : TextChar::Kind::kShown, c.code_point,
          c.length};
}

// Stops at the first character that is not shown; empty text is plain.
bool IsPlainText(std::string_view text) {
  while (!text.empty()) {
    const TextChar c = NextTextChar(text);
    if (c.kind != TextChar::Kind::kShown) return false;
    text.remove_prefix(c.length);
  }
  return true;
}

std::string ShownText(std::string_view bytes) {
  // The choice covers the whole text: the bytes C3 A9 0A become three code page characters,
  // because the final newline rules out the valid two-byte character too.
  return IsPlainText(bytes) ? std::string(bytes) : Cp437Text(bytes);
}

}  // namespace platform
