// The text forms' fitting to a width: breaking long lines and shortening fields, counted in UTF-8
// characters.
#include "tools/maptool/command_support.h"

#include <gtest/gtest.h>

#include <string>

namespace maptool {
namespace {

TEST(WrapLinesTest, BreaksAtTheLastBlankThatFitsAndIndentsTheRest) {
  struct Case {
    const char* text;
    size_t width;
    const char* wrapped;
  };
  const Case cases[] = {
      {"short line\n", 20, "short line\n"},
      {"one two three four\n", 10, "one two\n    three\n    four\n"},
      {"  ab cd ef gh ij\n", 11, "  ab cd ef\n      gh ij\n"},
      // No blank to break at: a hard break at the width, between characters, never inside one.
      {"abcdefghijkl", 8, "abcdefgh\n    ijkl"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 x\n", 8,
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n    \xC3\xA9 x\n"},
      // Blanks at the break are dropped on both sides; lines that fit and empty lines stay.
      {"aaaa   bbbb\n\nok\n", 8, "aaaa\n    bbbb\n\nok\n"},
  };
  for (const Case& c : cases) {
    const std::string wrapped = WrapLines(c.text, c.width);
    EXPECT_EQ(wrapped, c.wrapped) << c.text;
  }
}

TEST(ShortenedTest, EndsInAnEllipsisOnlyWhenCut) {
  EXPECT_EQ(Shortened("MAP1.EGA", 12), "MAP1.EGA");
  EXPECT_EQ(Shortened("MAP65535.EGA", 12), "MAP65535.EGA");
  EXPECT_EQ(Shortened("MAP000009.EGA", 12), "MAP000009.E\u2026");
  EXPECT_EQ(Shortened("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\u2026");
  EXPECT_EQ(Shortened("abc", 0), "");
}

}  // namespace
}  // namespace maptool
