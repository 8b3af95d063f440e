// Turns the bytes a terminal sends for keys into DOS key codes: a character key gives its code, a
// key without a character code gives 0 and then its DOS scan code. A pure function, so that it can
// be tested by tables and fuzzed; the console (console_posix.cpp) feeds it and queues the codes.
#ifndef PLATFORM_KEY_DECODER_H_
#define PLATFORM_KEY_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// DOS scan codes of the keys without a character code.
inline constexpr uint8_t kScanShiftTab = 0x0F;
inline constexpr uint8_t kScanF1 = 0x3B;  // F1 to F10 are 3Bh to 44h
inline constexpr uint8_t kScanHome = 0x47;
inline constexpr uint8_t kScanUp = 0x48;
inline constexpr uint8_t kScanPageUp = 0x49;
inline constexpr uint8_t kScanLeft = 0x4B;
inline constexpr uint8_t kScanRight = 0x4D;
inline constexpr uint8_t kScanEnd = 0x4F;
inline constexpr uint8_t kScanDown = 0x50;
inline constexpr uint8_t kScanPageDown = 0x51;
inline constexpr uint8_t kScanInsert = 0x52;
inline constexpr uint8_t kScanDelete = 0x53;
inline constexpr uint8_t kScanF11 = 0x85;
inline constexpr uint8_t kScanF12 = 0x86;

inline constexpr uint8_t kKeyEnter = 13;
inline constexpr uint8_t kKeyEscape = 27;

// One key decoded from the front of a byte sequence.
struct DecodedKey {
  // Bytes of the input used. 0 only when the input is empty or when more_may_follow was given and
  // the bytes so far are the start of a longer sequence: wait for more and decode again.
  size_t consumed = 0;
  // count 1: a character code; count 2: 0 then a scan code; count 0: the bytes were an unknown
  // escape sequence and are dropped.
  uint8_t codes[2] = {0, 0};
  size_t count = 0;
};

// Decodes the key at the front of bytes. Escape sequences (CSI and SS3 forms of the cursor keys,
// Home/End/PgUp/PgDn/Ins/Del and F1-F12, with the xterm, vt220, rxvt and Linux console variants;
// modifier parameters are ignored) give 0 and the scan code. A lone ESC, and an ESC that does not
// start a complete sequence once no more bytes follow, gives 27. LF and CR give Enter (13), DEL
// (7Fh) gives backspace (8), NUL gives 0 and 3. UTF-8 characters give their CP437 byte, '?' when
// the code page has none; a byte that is not valid UTF-8 gives '?'. Never reads past bytes.
DecodedKey DecodeKey(std::string_view bytes, bool more_may_follow);

}  // namespace platform

#endif  // PLATFORM_KEY_DECODER_H_
