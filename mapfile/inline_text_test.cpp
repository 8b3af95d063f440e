// Tests of the in-place short text: its capacity, and equality that sees only the text.
#include "mapfile/inline_text.h"

#include <gtest/gtest.h>

#include <string>

namespace mapfile {
namespace {

TEST(InlineTextTest, HoldsUpToItsCapacityAndComparesByContent) {
  InlineText<7> text = "ABCDEFGHI";
  EXPECT_EQ(text, "ABCDEFG");
  EXPECT_EQ(text.size(), 7u);
  // A shorter text after a longer one leaves nothing of the longer behind.
  text = "AE";
  EXPECT_EQ(text, InlineText<7>("AE"));
  EXPECT_NE(text, InlineText<7>("AEF"));
  EXPECT_EQ(std::string("flags ") + text, "flags AE");
  text = std::string();
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text, InlineText<7>());
}

}  // namespace
}  // namespace mapfile
