// JSON values: what maptool writes reads back equal, and the reader refuses what RFC 8259 refuses.
#include "json/json_value.h"
#include "tests/support/json_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace json {
namespace {

TEST(JsonValueTest, WrittenTextReadsBackEqual) {
  JsonValue value = JsonValue::Object();
  value.Set("text", "replaced later, and kept in its place");
  // This reference into value's members is last used before the next Set, which may move them.
  JsonValue& numbers = value.Set("numbers", JsonValue::Array());
  for (const int64_t n : {int64_t{0}, int64_t{-1}, int64_t{4294967295}, INT64_MIN, INT64_MAX})
    numbers.Push(n);
  JsonValue nested = JsonValue::Array();
  nested.Push(JsonValue::Object());
  nested.Push(true);
  nested.Push(nullptr);
  value.Set("nested", std::move(nested));
  // The NUL is appended as a std::string because a plain literal converted from const char* would
  // end at it.
  value.Set("text", "quote \" backslash \\ tab \t nul " + std::string(1, '\0') +
                        " del \x7F nel \xC2\x85 rlo \xE2\x80\xAE \xC3\xA9 \xE2\x94\x82");

  const std::string text = value.Serialize();
  std::string error;
  const std::optional<JsonValue> read = ParseJson(text, &error);
  ASSERT_TRUE(read) << error << "\n" << text;
  // Equality compares every field, so the integer flag and the double copy must survive the round
  // trip too.
  EXPECT_EQ(*read, value);
  EXPECT_EQ(read->members().front().first, "text");
  EXPECT_EQ((*read)["numbers"].items()[3].integer(), INT64_MIN);
  // Every control character is escaped, the C1 ones and the bidirectional ones too.
  for (const std::string_view raw : {"\t", "\x7F", "\xC2\x85", "\xE2\x80\xAE"}) {
    EXPECT_EQ(text.find(raw), std::string::npos) << text;
  }
  EXPECT_NE(text.find("nel \\u0085 rlo \\u202e \xC3\xA9"), std::string::npos) << text;
}

TEST(JsonValueTest, ReaderDecodesEscapesAndRefusesMalformedText) {
  std::string error;
  // The surrogate pair joins into one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four
  // bytes in UTF-8.
  const auto read =
      ParseJson(R"( {"a": "\u00e9\ud83d\ude00\/", "b": [1.5e2, -0, 12345678901234567890]} )", &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ((*read)["a"].string(), "\xC3\xA9\xF0\x9F\x98\x80/");
  EXPECT_EQ((*read)["b"].items()[0].number(), 150);
  // The value is whole, but written with a fraction and an exponent it does not count as an
  // integer.
  EXPECT_FALSE((*read)["b"].items()[0].is_integer());
  EXPECT_FALSE((*read)["b"].items()[2].is_integer()) << "beyond int64";

  const std::string bad[] = {
      "",
      "{",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "01",
      "1.",
      ".5",
      "+1",
      "[1] 2",
      "\"\\x\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\xC3\"",
      "\"\xC0\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"tab\there\"",
      "{\"a\":1,\"a\":2}",
      "tru",
      "nul",
      "[\"a\" \"b\"]",
      std::string(1000, '['),
  };
  for (const std::string& text : bad) {
    EXPECT_FALSE(ParseJson(text, &error)) << text.substr(0, 40);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace json
