// Text-to-number conversions; see number_parse.h for the accepted syntax.
#include "mapfile/number_parse.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace mapfile {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

size_t SkipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

size_t SkipDigits(std::string_view text, size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

}  // namespace

std::optional<int32_t> ParseInteger(std::string_view text) {
  constexpr uint64_t kMaxDecimal = 2147483647;
  size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t value = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    int digits = 0;
    for (; i < text.size() && HexValue(text[i]) >= 0; ++i) {
      if (++digits > 8) return std::nullopt;
      value = value * 16 + static_cast<uint32_t>(HexValue(text[i]));
    }
    if (digits == 0) return std::nullopt;
  } else {
    const size_t start = i;
    uint64_t magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
      if (magnitude > kMaxDecimal) return std::nullopt;
    }
    if (i == start) return std::nullopt;
    value = static_cast<uint32_t>(magnitude);
  }
  if (i != text.size()) return std::nullopt;
  if (negative) value = 0u - value;  // 32-bit two's-complement negation, wraps for 80000000h
  return static_cast<int32_t>(value);
}

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The common form of a trailer's number: blanks, a sign, digits, a point and digits, with at most 15
// digits in all and no exponent. Such digits are a whole number below 10^15 < 2^53.
struct ShortDecimal {
  bool negative = false;
  uint64_t digits = 0;  // all of them, the point left out
  size_t fraction = 0;  // how many follow the point
};

// The text read in one pass as a ShortDecimal; nullopt for any other text, which may still be a number.
[[gnu::always_inline]] inline std::optional<ShortDecimal> ReadShortDecimal(std::string_view text) {
  ShortDecimal number;
  size_t i = SkipBlanks(text);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    number.negative = text[i] == '-';
    ++i;
  }
  uint64_t digits = 0;  // wraps for more than 19 digits, and is then not used
  const size_t int_start = i;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    digits = digits * 10 + static_cast<uint64_t>(text[i] - '0');
  const size_t int_count = i - int_start;
  if (i < text.size() && text[i] == '.') {
    const size_t frac_start = ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i)
      digits = digits * 10 + static_cast<uint64_t>(text[i] - '0');
    number.fraction = i - frac_start;
    if (number.fraction == 0) return std::nullopt;
  }
  if (i != text.size() || int_count == 0 || int_count + number.fraction > 15) return std::nullopt;
  number.digits = digits;
  return number;
}

// A ShortDecimal's value: its digits and the power of ten of its point are both exact doubles, so the
// one division rounds to nearest exactly as a correctly rounded conversion of the text does, at a
// fraction of its cost.
double ValueOf(const ShortDecimal& number) {
  const double value = static_cast<double>(number.digits) / kPowersOfTen[number.fraction];
  return number.negative ? -value : value;
}

}  // namespace

std::optional<double> ParseReal(std::string_view text) {
  if (const std::optional<ShortDecimal> number = ReadShortDecimal(text)) return ValueOf(*number);
  size_t i = SkipBlanks(text);
  const size_t number_start = i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t int_start = i;
  i = SkipDigits(text, i);
  const std::string_view int_digits = text.substr(int_start, i - int_start);
  if (int_digits.empty()) return std::nullopt;
  std::string_view frac_digits;
  if (i < text.size() && text[i] == '.') {
    const size_t frac_start = ++i;
    i = SkipDigits(text, i);
    frac_digits = text.substr(frac_start, i - frac_start);
    if (frac_digits.empty()) return std::nullopt;
  }
  int64_t exponent = 0;  // saturated well beyond any double's range
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exponent_negative = text[i] == '-';
      ++i;
    }
    const size_t exp_start = i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == exp_start) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;

  // The text is now known to be well formed, and not of the short form (with an exponent, or with
  // more than 15 digits).
  // from_chars takes no '+' sign.
  const char* first = text.data() + number_start;
  if (*first == '+') ++first;
  double value = 0;
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Either too large or too small for a double. Find the decimal order of the leading non-zero
    // digit: a negative order means the magnitude is below 1, so the value underflowed.
    int64_t order = 0;
    const size_t lead = int_digits.find_first_not_of('0');
    if (lead != std::string_view::npos) {
      order = static_cast<int64_t>(int_digits.size() - lead);
    } else {
      const size_t frac_lead = frac_digits.find_first_not_of('0');
      order = -static_cast<int64_t>(frac_lead == std::string_view::npos ? 0 : frac_lead);
    }
    if (order + exponent < 0) return negative ? -0.0 : 0.0;
    return std::nullopt;
  }
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int64_t> TenthsOf(double value) {
  const double tenths = 10.0 * value;
  if (!std::isfinite(tenths)) return std::nullopt;
  // From 2^52 up every double is a whole number already. int64 covers [-2^63, 2^63); both bounds
  // are exact doubles.
  if (!(std::fabs(tenths) < 0x1p52)) {
    if (!(tenths >= -0x1p63 && tenths < 0x1p63)) return std::nullopt;
    return static_cast<int64_t>(tenths);
  }
  // Below 2^52 the whole part and the rest are exact, so the rounding is decided without touching
  // the floating-point environment: a rest beyond one half goes away from zero, exactly one half
  // goes to the even neighbour.
  int64_t whole = static_cast<int64_t>(tenths);  // towards zero
  const double rest = tenths - static_cast<double>(whole);
  const bool odd = (whole & 1) != 0;
  if (rest > 0.5 || (rest == 0.5 && odd)) {
    ++whole;
  } else if (rest < -0.5 || (rest == -0.5 && odd)) {
    --whole;
  }
  return whole;
}

std::optional<int64_t> TenthsOfText(std::string_view text) {
  // With one digit after the point at most (as trailers write them), the tenths are the digits
  // themselves, or ten times them: below 10^16 < 2^54 and even, exact in a double as well. The
  // double way comes to the same: for one digit, ValueOf is d / 10 within half an ulp, so 10 times it
  // lies within 5/8 of an ulp of d (< 2^50) and rounds to d or a neighbour, which TenthsOf's
  // rounding brings back to d; for none, it is d and 10 d exactly.
  if (const std::optional<ShortDecimal> number = ReadShortDecimal(text); number && number->fraction <= 1) {
    const auto tenths = static_cast<int64_t>(number->fraction == 1 ? number->digits : 10 * number->digits);
    return number->negative ? -tenths : tenths;
  }
  const std::optional<double> real = ParseReal(text);
  return real ? TenthsOf(*real) : std::nullopt;
}

}  // namespace mapfile
