// Tests of the integer and real conversions and of the rounding to tenths.
#include "mapfile/number_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace mapfile {
namespace {

struct IntegerCase {
  std::string_view text;
  std::optional<int32_t> expected;
};

TEST(ParseIntegerTest, Table) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const IntegerCase cases[] = {
      {"12", 12},
      {"   12", 12},
      {"+12", 12},
      {"012", 12},
      {"00000000000000000012", 12},
      {"$C", 12},
      {"$c", 12},
      {"+$1f", 31},
      {"-12", -12},
      {" -7", -7},
      {"-$C", -12},
      {"0", 0},
      {"-0", 0},
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", std::nullopt},  // the decimal magnitude may not exceed 2147483647
      {"99999999999999999999", std::nullopt},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", kMin},
      {"-$80000000", kMin},  // negated in 32 bits
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"$100000000", std::nullopt},  // nine digits
      {"$000000001", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"-$", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
      {"- 7", std::nullopt},
      {"\t12", std::nullopt},
      {"+-1", std::nullopt},
      {"$-1", std::nullopt},
      {"1x", std::nullopt},
      {"0x1F", std::nullopt},
      {"$G", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(ParseInteger(c.text), c.expected) << "text \"" << c.text << "\"";
  }
}

TEST(ParseIntegerTest, DoesNotReadPastTheView) {
  const std::string_view text = std::string_view("123456", 3);
  EXPECT_EQ(ParseInteger(text), 123);
}

struct RealCase {
  std::string_view text;
  std::optional<double> expected;
};

TEST(ParseRealTest, Table) {
  const RealCase cases[] = {
      {"12", 12.0},           {"0.25", 0.25},          {"  1.5", 1.5},           {"+1.5", 1.5},
      {"-1.5", -1.5},         {"1e3", 1000.0},         {"1E+3", 1000.0},         {"25e-1", 2.5},
      {"1.5e2", 150.0},       {"007.50", 7.5},         {"1e-999", 0.0},  // too small for a double: zero
      {"1.5 ", std::nullopt}, {"", std::nullopt},      {"   ", std::nullopt},    {"-", std::nullopt},
      {"1.", std::nullopt},   {".5", std::nullopt},    {"1.e5", std::nullopt},   {"1e", std::nullopt},
      {"1e+", std::nullopt},  {"e5", std::nullopt},    {"1,5", std::nullopt},    {"1..5", std::nullopt},
      {"--1", std::nullopt},  {"1e999", std::nullopt}, {"-1e999", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt},  {"0x1p3", std::nullopt}, {"\t1", std::nullopt},
  };
  for (const RealCase& c : cases) {
    EXPECT_EQ(ParseReal(c.text), c.expected) << "text \"" << c.text << "\"";
  }
}

TEST(ParseRealTest, UnderflowKeepsItsSign) {
  const std::optional<double> value = ParseReal("-0.0001e-400");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, 0.0);
  EXPECT_TRUE(std::signbit(*value));
}

// Plain decimals up to 15 digits take a short way; it must give the correctly rounded value bit for
// bit (sign of zero included), as the general conversion does for the same digits.
TEST(ParseRealTest, ShortDecimalsAreCorrectlyRounded) {
  std::mt19937_64 rng(20261225);
  for (int i = 0; i < 200000; ++i) {
    const int digit_count = 1 + static_cast<int>(rng() % 17);  // 16 and 17 take the long way
    const int point = static_cast<int>(rng() % static_cast<uint64_t>(digit_count));
    std::string digits;
    for (int d = 0; d < digit_count; ++d) digits += static_cast<char>('0' + rng() % 10);
    std::string text;
    if (i % 3 == 0) text.push_back('-');
    text.append(digits, 0, static_cast<size_t>(digit_count - point));
    if (point > 0) {
      text.push_back('.');
      text.append(digits, static_cast<size_t>(digit_count - point));
    }
    double expected = 0;
    ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), expected).ec, std::errc()) << text;
    const std::optional<double> value = ParseReal(text);
    ASSERT_TRUE(value.has_value()) << text;
    ASSERT_EQ(std::bit_cast<uint64_t>(*value), std::bit_cast<uint64_t>(expected))
        << "text \"" << text << "\"";
  }
  for (const std::string_view zero : {"-0", "-0.000", "-0e0"}) {
    const std::optional<double> value = ParseReal(zero);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(*value == 0.0 && std::signbit(*value)) << zero;
  }
}

// The tenths of a text come the short way for most trailer texts; they must equal the tenths of the
// text's value in every case, the long way's included.
TEST(TenthsOfTextTest, EqualsTheTenthsOfTheValue) {
  std::mt19937_64 rng(1225);
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "+5",
                                    " 12.5",
                                    "1.",
                                    ".5",
                                    "1e2",
                                    "-0.05",
                                    "0.25",
                                    "0.35",
                                    "999999999999999",
                                    "99999999999999.9",
                                    "9999999999999999",
                                    "1e400",
                                    "-922337203685477580.7",
                                    "922337203685477580.8",
                                    "",
                                    "x",
                                    "1.2.3"};
  for (int i = 0; i < 100000; ++i) {
    const int digit_count = 1 + static_cast<int>(rng() % 17);
    const int point =
        static_cast<int>(rng() % 4 == 0 ? rng() % static_cast<uint64_t>(digit_count) : rng() % 2);
    std::string text(rng() % 2 == 0 ? "" : rng() % 2 == 0 ? "-" : "+");
    for (int d = 0; d < digit_count; ++d) {
      if (d == digit_count - point && point > 0) text.push_back('.');
      text += static_cast<char>('0' + rng() % 10);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const std::optional<double> real = ParseReal(text);
    ASSERT_EQ(TenthsOfText(text), real ? TenthsOf(*real) : std::nullopt) << "text \"" << text << "\"";
  }
}

struct TenthsCase {
  double value;
  std::optional<int64_t> expected;
};

TEST(TenthsOfTest, RoundsHalfToEvenAtFullWidth) {
  const TenthsCase cases[] = {
      {0.25, 2},
      {0.75, 8},
      {-1.5, -15},
      {-0.25, -2},
      {45.01, 450},
      {45.04, 450},
      {45.06, 451},
      {0.0, 0},
      {0.05, 0},  // 10 x 0.05 is exactly one half in double
      {0.15, 2},
      {-0.05, 0},
      {(0x1p52 - 1.5) / 10, int64_t{4503599627370494}},  // a half just below 2^52, to even
      {(0x1p52 - 0.5) / 10, int64_t{4503599627370496}},
      {3276.8, 32768},  // beyond 16 bits: held, never wrapped
      {9830.4, 98304},
      {-3276.9, -32769},
      {0x1p59, int64_t{5764607523034234880}},
      {0x1p62, std::nullopt},  // 10 x 2^62 lies beyond int64
      {-0x1p62, std::nullopt},
      {1e308, std::nullopt},  // 10 x value overflows the double
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const TenthsCase& c : cases) {
    EXPECT_EQ(TenthsOf(c.value), c.expected) << "value " << c.value;
  }
}

// The rounding must equal the floating-point unit's own round-half-to-even: against nearbyint in the
// default mode on exact halves, on values a unit in the last place beside them and on random doubles
// of every magnitude the parameters can take.
TEST(TenthsOfTest, EqualsTheUnitsRoundingToNearest) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  const auto reference = [](double value) -> std::optional<int64_t> {
    const double rounded = std::nearbyint(10.0 * value);
    if (!(rounded >= -0x1p63 && rounded < 0x1p63)) return std::nullopt;
    return static_cast<int64_t>(rounded);
  };
  std::mt19937_64 rng(20261225);
  std::uniform_int_distribution<int64_t> whole(-(int64_t{1} << 53), int64_t{1} << 53);
  std::uniform_int_distribution<int> exponent(-60, 75);
  for (int i = 0; i < 200000; ++i) {
    const double half = (static_cast<double>(whole(rng) >> (i % 50)) + 0.5) / 10;
    const double near = std::nextafter(half, i % 2 == 0 ? 0x1p80 : -0x1p80);
    const double any = std::ldexp(std::bit_cast<double>((rng() >> 12) | 0x3FF0000000000000u), exponent(rng)) *
                       (i % 2 == 0 ? 1 : -1);
    for (const double value : {half, near, any}) {
      ASSERT_EQ(TenthsOf(value), reference(value)) << "value " << value;
    }
  }
}

}  // namespace
}  // namespace mapfile
