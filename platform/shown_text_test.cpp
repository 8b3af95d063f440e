// Which characters count as controls, and the shown form of text: plain text stays, anything else
// goes out byte by byte as code page 437.
#include "platform/shown_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace platform {
namespace {

TEST(ShownTextTest, ControlCharactersAndTheirNeighbours) {
  const struct {
    char32_t c;
    bool control;
  } cases[] = {
      {0x00, true},    {0x1F, true},    {0x20, false},   {0x7E, false},   {0x7F, true},    {0x80, true},
      {0x9F, true},    {0xA0, false},   {0x061B, false}, {0x061C, true},  {0x200D, false}, {0x200E, true},
      {0x200F, true},  {0x2010, false}, {0x2029, false}, {0x202A, true},  {0x202E, true},  {0x202F, false},
      {0x2065, false}, {0x2066, true},  {0x2069, true},  {0x206A, false}, {0xFFFD, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsControlCharacter(c.c), c.control) << std::hex << static_cast<uint32_t>(c.c);
}

TEST(ShownTextTest, PlainTextStaysAndAnythingElseGoesOutAsCp437) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"MAP1.EGA", "MAP1.EGA"},
      {"caf\xC3\xA9 \xE2\x94\x80", "caf\xC3\xA9 \xE2\x94\x80"},  // UTF-8 stays
      {"a\x1b[2Jb", "a\u2190[2Jb"},                              // ESC as its glyph
      {"tab\t", "tab\u25CB"},
      {"del\x7F", "del\u2302"},
      {std::string("nul\0", 4), "nul "},
      // Once one byte is not plain, every byte is read as CP437, the UTF-8 ones too.
      {"caf\xC3\xA9\n", "caf\u251C\u2310\u25D9"},
      {"bad\xFF", "bad\u00A0"},
      {"cut\xE2\x80", "cut\u0393\u00C7"},
      {"long\xC0\x80", "long\u2514\u00C7"},  // an overlong NUL
      {"c1\xC2\x85", "c1\u252C\u00E0"},
      {"rlo\xE2\x80\xAE", "rlo\u0393\u00C7\u00AB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainText(c.bytes), c.bytes == c.shown) << c.bytes;
    EXPECT_EQ(ShownText(c.bytes), c.shown) << c.bytes;
    EXPECT_TRUE(IsPlainText(ShownText(c.bytes))) << c.bytes;
  }
}

}  // namespace
}  // namespace platform
