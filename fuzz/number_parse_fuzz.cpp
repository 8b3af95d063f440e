// libFuzzer target for the number parsers: map-number texts and review replies (ParseInteger), key
// parameter texts (ParseReal, TenthsOf) and data-file names (sweeper::DataFileNumber). Each result is
// checked against an independent reading of the same text with the C library.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mapfile/number_parse.h"
#include "sweeper/sweeper.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "number_parse_fuzz: %s for \"%.*s\"\n", what, static_cast<int>(text.size()),
               text.data());
  std::abort();
}

// Blanks, an optional sign, then decimal digits or "$" and hex digits, nothing else: the integer
// syntax. Returns the value by strtoull over the digits, or false.
bool ReferenceInteger(std::string_view text, int32_t* value) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  const std::string digits(text.substr(i));
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) return false;
  const size_t significant = digits.find_first_not_of('0');
  if (hex && digits.size() > 8) return false;
  if (!hex && significant != std::string::npos && digits.size() - significant > 10) return false;
  const unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (!hex && magnitude > 2147483647ull) return false;
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  *value = static_cast<int32_t>(bits);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  int32_t expected = 0;
  const bool valid = ReferenceInteger(text, &expected);
  const std::optional<int32_t> integer = mapfile::ParseInteger(text);
  if (integer.has_value() != valid) Fail("integer syntax differs", text);
  if (integer && *integer != expected) Fail("integer value differs", text);

  if (const std::optional<double> real = mapfile::ParseReal(text)) {
    if (!std::isfinite(*real)) Fail("real not finite", text);
    // The syntax accepted is a subset of strtod's, and both round correctly; a result below the
    // normal range may read as zero here.
    const double reference = std::strtod(text.c_str(), nullptr);
    if (*real != 0.0 ? *real != reference : std::fabs(reference) >= DBL_MIN) Fail("real value differs", text);
    // The tenths are the unit's own rounding to nearest, half to even (the default mode).
    const double rounded = std::nearbyint(10.0 * *real);
    if (const std::optional<int64_t> tenths = mapfile::TenthsOf(*real)) {
      if (static_cast<double>(*tenths) != rounded) Fail("tenths not the nearest integer, half to even", text);
    } else if (std::fabs(10.0 * *real) < 0x1p62) {
      Fail("tenths refused within range", text);
    }
  }

  // A data-file number is valid exactly when the name is "SOL" + its value in decimal + ".DAT", in
  // any letter case, for a value from 1 to 65535.
  std::string upper = text;
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  bool canonical = false;
  if (upper.size() > 7 && upper.size() <= 12 && upper.rfind("SOL", 0) == 0 &&
      upper.compare(upper.size() - 4, 4, ".DAT") == 0) {
    const std::string digits = upper.substr(3, upper.size() - 7);
    canonical = digits.find_first_not_of("0123456789") == std::string::npos && digits[0] != '0' &&
                std::stoul(digits) <= 65535;
  }
  const std::optional<uint32_t> number = sweeper::DataFileNumber(text);
  if (number.has_value() != canonical) Fail("data-file name rule differs", text);
  if (number && upper != "SOL" + std::to_string(*number) + ".DAT") Fail("data-file number differs", text);
  return 0;
}
