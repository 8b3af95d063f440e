// A strict reader of RFC 8259 text, with which the tests check scripts' view of maptool's --json
// output. Relies on JsonValue (json/json_value.h) for the values it builds.
#ifndef TESTS_SUPPORT_JSON_PARSE_H_
#define TESTS_SUPPORT_JSON_PARSE_H_

#include <optional>
#include <string>
#include <string_view>

#include "json/json_value.h"

namespace json {

// Reads one JSON text (RFC 8259: one value, surrounding white space allowed). Strings must be valid
// UTF-8 without raw control characters; escapes, surrogate pairs included, are decoded. A number
// without fraction or exponent that fits int64 is an integer. On success returns the value; on
// failure returns nullopt with the byte offset and what was wrong in *error. Nesting is limited to
// 200 levels, so no input can exhaust the stack.
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error);

}  // namespace json

#endif  // TESTS_SUPPORT_JSON_PARSE_H_
