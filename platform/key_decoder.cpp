// The terminal key decoder: escape sequences to DOS scan codes, UTF-8 to CP437.
#include "platform/key_decoder.h"

#include "platform/cp437.h"

namespace platform {
namespace {

// Longest CSI sequence looked at; anything longer is not a key.
constexpr size_t kMaxCsiLength = 32;

DecodedKey Character(size_t consumed, uint8_t code) {
  DecodedKey key;
  key.consumed = consumed;
  key.codes[0] = code;
  key.count = 1;
  return key;
}

DecodedKey Extended(size_t consumed, uint8_t scan) {
  DecodedKey key;
  key.consumed = consumed;
  key.codes[1] = scan;
  key.count = 2;
  return key;
}

DecodedKey Dropped(size_t consumed) {
  DecodedKey key;
  key.consumed = consumed;
  return key;
}

// An ESC whose sequence is cut short: wait for more, or take it as the Escape key.
DecodedKey Incomplete(bool more_may_follow) {
  return more_may_follow ? DecodedKey{} : Character(1, kKeyEscape);
}

// Scan code of the final letter of "ESC [ ... letter" or "ESC O letter"; 0 when not a key.
uint8_t LetterKey(char letter) {
  switch (letter) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<uint8_t>(kScanF1 + (letter - 'P'));
    default:
      return 0;
  }
}

// Scan code of "ESC [ number ~"; 0 when not a key.
uint8_t TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanInsert;
    case 3:
      return kScanDelete;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPageUp;
    case 6:
      return kScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(kScanF1 + (number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(kScanF1 + 5 + (number - 17));
    case 23:
      return kScanF11;
    case 24:
      return kScanF12;
    default:
      return 0;
  }
}

// bytes starts with ESC '['.
DecodedKey DecodeCsi(std::string_view bytes, bool more_may_follow) {
  if (bytes.size() < 3) return Incomplete(more_may_follow);
  if (bytes[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (bytes.size() < 4) return Incomplete(more_may_follow);
    const char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') return Extended(4, static_cast<uint8_t>(kScanF1 + (letter - 'A')));
    return Dropped(4);
  }
  // Parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh, a final byte 40h-7Eh.
  int first_number = 0;  // the first parameter, capped so that it cannot overflow
  bool in_first = true;
  for (size_t i = 2; i < bytes.size() && i < kMaxCsiLength; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= '0' && c <= '9') {
      if (in_first && first_number < 1000) first_number = first_number * 10 + (c - '0');
    } else if (c >= 0x30 && c <= 0x3F) {
      in_first = false;
    } else if (c >= 0x20 && c <= 0x2F) {
      in_first = false;
    } else if (c >= 0x40 && c <= 0x7E) {
      const size_t consumed = i + 1;
      uint8_t scan = 0;
      if (c == '~') {
        scan = TildeKey(first_number);
      } else if (c == 'Z') {
        scan = kScanShiftTab;
      } else {
        scan = LetterKey(static_cast<char>(c));
      }
      return scan != 0 ? Extended(consumed, scan) : Dropped(consumed);
    } else {
      return Character(1, kKeyEscape);  // not a sequence after all
    }
  }
  if (bytes.size() >= kMaxCsiLength) return Character(1, kKeyEscape);
  return Incomplete(more_may_follow);
}

DecodedKey DecodeEscape(std::string_view bytes, bool more_may_follow) {
  if (bytes.size() < 2) return Incomplete(more_may_follow);
  if (bytes[1] == '[') return DecodeCsi(bytes, more_may_follow);
  if (bytes[1] == 'O') {
    if (bytes.size() < 3) return Incomplete(more_may_follow);
    const uint8_t scan = LetterKey(bytes[2]);
    return scan != 0 ? Extended(3, scan) : Dropped(3);
  }
  return Character(1, kKeyEscape);
}

// A character typed as UTF-8, delivered as its CP437 byte ('?' where the code page has none).
DecodedKey DecodeTypedCharacter(std::string_view bytes, bool more_may_follow) {
  const Utf8Char typed = DecodeUtf8Char(bytes);
  switch (typed.status) {
    case Utf8Char::Status::kOk: {
      const int cp437 = Cp437FromCodePoint(typed.code_point);
      return Character(typed.length, cp437 >= 0 ? static_cast<uint8_t>(cp437) : '?');
    }
    case Utf8Char::Status::kIncomplete:
      return more_may_follow ? DecodedKey{} : Character(1, '?');
    case Utf8Char::Status::kInvalid:
      break;
  }
  return Character(1, '?');
}

}  // namespace

DecodedKey DecodeKey(std::string_view bytes, bool more_may_follow) {
  if (bytes.empty()) return DecodedKey{};
  const unsigned char first = static_cast<unsigned char>(bytes[0]);
  switch (first) {
    case 0x1B:
      return DecodeEscape(bytes, more_may_follow);
    case 0x00:
      return Extended(1, 3);
    case '\n':
    case '\r':
      return Character(1, kKeyEnter);
    case 0x7F:
      return Character(1, 8);
    default:
      break;
  }
  if (first < 0x80) return Character(1, first);
  return DecodeTypedCharacter(bytes, more_may_follow);
}

}  // namespace platform
