// Text on its way to a person: which characters a terminal acts on instead of showing, and the one
// form in which bytes of unknown origin (file names, arguments, settings, a library's messages) go
// out as text, so that none of them can move the cursor, recolour the screen or reorder a line.
// Owns nothing; relies on cp437.h for the UTF-8 decoding and the code page.
#ifndef PLATFORM_SHOWN_TEXT_H_
#define PLATFORM_SHOWN_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// True for a character a terminal acts on instead of showing it: a C0 or C1 control
// (U+0000..U+001F, U+0080..U+009F), DEL, or a bidirectional override, embedding, isolate or mark
// (U+202A..U+202E, U+2066..U+2069, U+200E, U+200F, U+061C), which would reorder what follows it.
bool IsControlCharacter(char32_t c);

// The character a non-empty text begins with, as output sees it.
struct TextChar {
  enum class Kind {
    kShown,    // a well-formed UTF-8 sequence of a character that is shown
    kControl,  // a well-formed sequence of a control character (IsControlCharacter)
    kNotUtf8,  // a byte that begins no well-formed sequence (a cut one at the end included)
  };
  Kind kind = Kind::kNotUtf8;
  char32_t code_point = 0;  // of kShown and kControl
  size_t length = 1;        // in bytes; 1 for kNotUtf8
};
TextChar NextTextChar(std::string_view text);

// True when text is valid UTF-8 (shortest forms, no surrogates) without control characters.
bool IsPlainText(std::string_view text);

// Bytes of unknown origin as they go out as text: unchanged when they are plain text
// (IsPlainText), else every byte as its code page 437 character (Cp437Text), which shows each byte
// and acts on none; the original bytes can be read back from either form.
std::string ShownText(std::string_view bytes);

}  // namespace platform

#endif  // PLATFORM_SHOWN_TEXT_H_
