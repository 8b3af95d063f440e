// The terminal key decoder as a table: byte sequences to DOS key codes and the bytes they use.
#include "platform/key_decoder.h"

#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Every key of bytes, decoded as the console does once no more bytes follow.
std::vector<int> DecodeAll(std::string_view bytes) {
  // The false flag matters: a lone ESC or a cut-short sequence must resolve to codes now instead
  // of asking for more input with consumed 0.
  std::vector<int> codes;
  while (!bytes.empty()) {
    const DecodedKey key = DecodeKey(bytes, false);
    if (key.consumed == 0) {
      // The codes are bytes, so -1 matches no expected list. The break is needed because bytes
      // would not shrink and the loop would not end.
      codes.push_back(-1);  // must not happen: shows up as a mismatch
      break;
    }
    // A dropped sequence has count 0: it adds no code here, yet its bytes are still removed below.
    for (size_t i = 0; i < key.count; ++i) codes.push_back(key.codes[i]);
    bytes.remove_prefix(key.consumed);
  }
  return codes;
}

TEST(KeyDecoderTest, Table) {
  struct Case {
    const char* what;
    // A std::string keeps its own length, so the NUL row can hold one zero byte; a plain C string
    // would read as empty there.
    std::string bytes;
    std::vector<int> codes;
  };
  // A sequence that fails to complete gives up only its ESC, and the rest decodes as ordinary
  // keys. So "\x1b[1" takes three passes and gives 27, '[' and '1'. An unknown but complete
  // sequence is consumed whole: in "\x1b[99~x" only the 'x' comes out.
  const Case cases[] = {
      {"letter", "v", {'v'}},
      {"CR is Enter", "\r", {13}},
      {"LF is Enter", "\n", {13}},
      {"DEL is backspace", "\x7f", {8}},
      {"NUL", std::string(1, '\0'), {0, 3}},
      {"lone ESC", "\x1b", {27}},
      {"ESC ESC", "\x1b\x1b", {27, 27}},
      {"ESC letter", "\x1bx", {27, 'x'}},
      {"up CSI", "\x1b[A", {0, 0x48}},
      {"down CSI", "\x1b[B", {0, 0x50}},
      {"right CSI", "\x1b[C", {0, 0x4D}},
      {"left CSI", "\x1b[D", {0, 0x4B}},
      {"up SS3", "\x1bOA", {0, 0x48}},
      {"left SS3", "\x1bOD", {0, 0x4B}},
      {"home CSI H", "\x1b[H", {0, 0x47}},
      {"end CSI F", "\x1b[F", {0, 0x4F}},
      {"home SS3", "\x1bOH", {0, 0x47}},
      {"end SS3", "\x1bOF", {0, 0x4F}},
      {"home vt220", "\x1b[1~", {0, 0x47}},
      {"insert", "\x1b[2~", {0, 0x52}},
      {"delete", "\x1b[3~", {0, 0x53}},
      {"end vt220", "\x1b[4~", {0, 0x4F}},
      {"page up", "\x1b[5~", {0, 0x49}},
      {"page down", "\x1b[6~", {0, 0x51}},
      {"home rxvt", "\x1b[7~", {0, 0x47}},
      {"end rxvt", "\x1b[8~", {0, 0x4F}},
      {"F1 SS3", "\x1bOP", {0, 0x3B}},
      {"F4 SS3", "\x1bOS", {0, 0x3E}},
      {"F1 vt220", "\x1b[11~", {0, 0x3B}},
      {"F5", "\x1b[15~", {0, 0x3F}},
      {"F6", "\x1b[17~", {0, 0x40}},
      {"F10", "\x1b[21~", {0, 0x44}},
      {"F11", "\x1b[23~", {0, 0x85}},
      {"F12", "\x1b[24~", {0, 0x86}},
      {"F1 Linux console", "\x1b[[A", {0, 0x3B}},
      {"F5 Linux console", "\x1b[[E", {0, 0x3F}},
      {"shift tab", "\x1b[Z", {0, 0x0F}},
      {"ctrl up, modifier ignored", "\x1b[1;5A", {0, 0x48}},
      {"shift F1 xterm", "\x1b[1;2P", {0, 0x3B}},
      {"unknown sequence dropped", "\x1b[99~x", {'x'}},
      {"bracketed paste marks dropped", "\x1b[200~ab\x1b[201~", {'a', 'b'}},
      {"cut short", "\x1b[1", {27, '[', '1'}},
      {"not a sequence", "\x1b[\x01", {27, '[', 1}},
      {"overlong CSI", "\x1b[" + std::string(40, '1') + "~",
       [] {
         // The 43 bytes of this row (ESC, '[', 40 digits, '~') are expected back as 43 codes, one
         // for each byte, because a sequence this long is not accepted as one.
         std::vector<int> codes = {27, '['};
         codes.insert(codes.end(), 40, '1');
         codes.push_back('~');
         return codes;
       }()},
      {"two keys", "\x1b[Aq", {0, 0x48, 'q'}},
      {"UTF-8 e acute", "\xc3\xa9", {0x82}},
      {"UTF-8 box drawing", "\xe2\x95\x90", {0xCD}},
      {"UTF-8 not in CP437", "\xe2\x82\xac", {'?'}},
      {"UTF-8 four bytes", "\xf0\x9f\x98\x80", {'?'}},
      {"stray continuation", "\x80", {'?'}},
      {"overlong UTF-8", "\xc0\xaf", {'?', '?'}},
      {"surrogate", "\xed\xa0\x80", {'?', '?', '?'}},
      {"UTF-8 cut short", "\xc3", {'?'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), c.codes) << c.what;
  }
}

// Covers the more_may_follow flag, which the table above leaves false.
TEST(KeyDecoderTest, WaitsForTheRestOfASequence) {
  for (const char* prefix : {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[1;5", "\x1b[[", "\xe2", "\xe2\x95"}) {
    // The message skips the first byte, ESC or a UTF-8 lead byte, so a raw ESC is not printed to
    // the terminal. For the one-byte prefixes it shows nothing after "prefix of".
    EXPECT_EQ(DecodeKey(prefix, true).consumed, 0u) << "prefix of " << prefix + 1;
  }
  // A complete sequence is taken at once even though more bytes may follow: ESC, '[' and 'A' make
  // 3.
  const DecodedKey up = DecodeKey("\x1b[A", true);
  EXPECT_EQ(up.consumed, 3u);
  // Empty input uses nothing under either flag, so a caller that loops must test for empty bytes
  // itself.
  EXPECT_EQ(DecodeKey("", true).consumed, 0u);
  EXPECT_EQ(DecodeKey("", false).consumed, 0u);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The one UTF-8 decoder of the code base: shortest forms only, no surrogates, nothing above 10FFFFh,
// and a sequence cut short is told apart from a broken one.
TEST(DecodeUtf8CharTest, Table) {
  using Status = Utf8Char::Status;
  // code_point and length are compared only in the kOk rows; the zeros in the other rows state no
  // expectation.
  struct Case {
    std::string_view bytes;
    Status status;
    char32_t code_point;
    size_t length;
  };
  // Example: E2 94 80 carries the bits 2h, 14h and 0, so the code point is 2000h + 500h + 0 =
  // 2500h with length 3. The "\xC3\xA9x" row has length 2, which shows that the byte after the
  // character is not counted.
  const Case cases[] = {
      {"A", Status::kOk, U'A', 1},
      {"\xC3\xA9x", Status::kOk, 0xE9, 2},
      {"\xE2\x94\x80", Status::kOk, 0x2500, 3},
      {"\xF0\x9F\x98\x80", Status::kOk, 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", Status::kOk, 0x10FFFF, 4},
      {"\xE2\x94", Status::kIncomplete, 0, 0},
      {"\xF0", Status::kIncomplete, 0, 0},
      {"", Status::kInvalid, 0, 0},
      {"\x80", Status::kInvalid, 0, 0},              // continuation byte first
      {"\xC0\x80", Status::kInvalid, 0, 0},          // overlong NUL
      {"\xE0\x80\x80", Status::kInvalid, 0, 0},      // overlong three-byte form
      {"\xED\xA0\x80", Status::kInvalid, 0, 0},      // surrogate D800h
      {"\xF4\x90\x80\x80", Status::kInvalid, 0, 0},  // above 10FFFFh
      {"\xC3\x41", Status::kInvalid, 0, 0},          // ASCII where a continuation belongs
  };
  for (const Case& c : cases) {
    const Utf8Char got = DecodeUtf8Char(c.bytes);
    // PrintToString escapes the bytes that cannot be printed, so a failing row can be told from
    // its message.
    EXPECT_EQ(got.status, c.status) << testing::PrintToString(std::string(c.bytes));
    if (c.status == Status::kOk) {
      EXPECT_EQ(got.code_point, c.code_point);
      EXPECT_EQ(got.length, c.length);
    }
  }
}

}  // namespace
}  // namespace platform
