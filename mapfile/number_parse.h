// Conversion of texts to numbers: the integer form of map-number texts and review replies, the real
// form of trailer parameter fields, and the rounding of a real to whole tenths. Pure functions over
// the text; no locale, no allocation, nothing read past the end of the view.
//
// Integer syntax: blanks (' ' only) are skipped, then an optional '+' or '-', then either one or more
// decimal digits whose value is at most 2147483647, or '$' and one to eight hexadecimal digits
// (either case) read as a 32-bit two's-complement value. A '-' negates the value in 32 bits. Nothing
// may follow, not even a blank. So "-2147483648" fails (its magnitude is above 2147483647) while
// "$80000000" and "-$80000000" both give -2147483648, and "-$FFFFFFFF" gives 1.
//
// Real syntax: blanks (' ' only) are skipped, then an optional sign, one or more digits, optionally a
// '.' followed by one or more digits, optionally 'E' or 'e', an optional sign and one or more digits.
// Nothing may follow. A point must have digits on both sides: "1." and ".5" fail, as does "1.e5".
// A value too large for a double fails; one too small for it reads as zero of its sign.
#ifndef MAPFILE_NUMBER_PARSE_H_
#define MAPFILE_NUMBER_PARSE_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace mapfile {

// On success returns the value; on any syntax or range failure returns nullopt.
std::optional<int32_t> ParseInteger(std::string_view text);

// On success returns the value (always finite); on failure returns nullopt.
std::optional<double> ParseReal(std::string_view text);

// 10 x value computed in double, rounded to the nearest integer with an exact half going to the even
// neighbour (0.25 gives 2, 0.75 gives 8, -1.5 gives -15). Returns nullopt when value is not finite
// or the result lies outside int64.
std::optional<int64_t> TenthsOf(double value);

// TenthsOf(ParseReal(text)): nullopt when the text is no real or its tenths are out of range. The
// trailer's parameters go through here, most of them without a floating-point step.
std::optional<int64_t> TenthsOfText(std::string_view text);

}  // namespace mapfile

#endif  // MAPFILE_NUMBER_PARSE_H_
