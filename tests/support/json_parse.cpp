// The strict JSON reader; see json_parse.h.
#include "tests/support/json_parse.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/cp437.h"

namespace json {
namespace {

// ReadDocument starts at depth 0 and each array or object adds one, so a value at depth 200 is
// still read and one at depth 201 is refused.
constexpr int kMaxDepth = 200;

}  // namespace

// A recursive-descent reader over the text; every read is bounds-checked.
class JsonReader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Writes *error only on failure. The message joins the reason left by Fail with pos_, which
  // stays where reading stopped.
  std::optional<JsonValue> ReadDocument(std::string* error) {
    JsonValue value;
    SkipBlanks();
    if (!ReadValue(&value, 0)) {
      *error = "offset " + std::to_string(pos_) + ": " + error_;
      return std::nullopt;
    }
    SkipBlanks();
    // ReadValue stops right after its value, so leftovers are caught here: "1 2" leaves pos_ at 2
    // of 3 and gives "offset 2: text after the value".
    if (pos_ != text_.size()) {
      *error = "offset " + std::to_string(pos_) + ": text after the value";
      return std::nullopt;
    }
    return value;
  }

 private:
  // Returns false so a caller can write "return Fail(...)". It must not move pos_, which becomes
  // the reported offset.
  bool Fail(const char* what) {
    error_ = what;
    return false;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // The '\0' given at the end matches no JSON token, so the callers' "expected" branches also
  // handle text that stops short.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++pos_;
  }
  bool Literal(std::string_view word) {
    // substr cuts the word off at the end of the text, so "tru" simply compares unequal. With
    // "truex" the word matches, and the caller then refuses the 'x'.
    if (text_.substr(pos_, word.size()) != word) return Fail("unknown word");
    pos_ += word.size();
    return true;
  }

  // Picks the reader from the first character alone. The caller must have skipped blanks before it
  // and must skip those after it.
  bool ReadValue(JsonValue* value, int depth) {
    if (depth > kMaxDepth) return Fail("nested too deeply");
    switch (Peek()) {
      case '{':
        return ReadObject(value, depth);
      case '[':
        return ReadArray(value, depth);
      case '"':
        *value = JsonValue(JsonValue::Kind::kString);
        return ReadString(&value->string_);
      case 't':
        *value = JsonValue(true);
        return Literal("true");
      case 'f':
        *value = JsonValue(false);
        return Literal("false");
      case 'n':
        *value = JsonValue();
        return Literal("null");
      default:
        // Also reached at the end of the text and on stray characters, which ReadNumber turns into
        // "a value expected".
        return ReadNumber(value);
    }
  }

  bool ReadObject(JsonValue* value, int depth) {
    *value = JsonValue::Object();
    ++pos_;  // '{'
    SkipBlanks();
    if (Peek() == '}') {
      ++pos_;
      return true;
    }
    // A comma always leads back to the name check, so {"a":1,} fails at the '}' with "a member
    // name expected".
    for (;;) {
      SkipBlanks();
      if (Peek() != '"') return Fail("a member name expected");
      std::string key;
      if (!ReadString(&key)) return false;
      SkipBlanks();
      if (Peek() != ':') return Fail("':' expected");
      ++pos_;
      SkipBlanks();
      JsonValue member;
      if (!ReadValue(&member, depth + 1)) return false;
      if (value->Find(key) != nullptr) return Fail("a member name given twice");
      value->members_.emplace_back(std::move(key), std::move(member));
      SkipBlanks();
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      if (Peek() == '}') {
        ++pos_;
        return true;
      }
      return Fail("',' or '}' expected");
    }
  }

  bool ReadArray(JsonValue* value, int depth) {
    *value = JsonValue::Array();
    ++pos_;  // '['
    SkipBlanks();
    if (Peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipBlanks();
      JsonValue item;
      // After a comma a value is required: in [1,] the ']' reaches ReadNumber and fails there.
      if (!ReadValue(&item, depth + 1)) return false;
      value->items_.push_back(std::move(item));
      SkipBlanks();
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      if (Peek() == ']') {
        ++pos_;
        return true;
      }
      return Fail("',' or ']' expected");
    }
  }

  bool ReadHex4(char32_t* value) {
    // This check covers all four digits, which lets the loop index text_ directly.
    if (pos_ + 4 > text_.size()) return Fail("short \\u escape");
    *value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return Fail("bad \\u escape");
      *value = *value * 16 + static_cast<char32_t>(digit);
    }
    return true;
  }

  // One UTF-8 sequence starting at pos_, checked (shortest form, no surrogates, at most 10FFFFh).
  bool CopyUtf8(std::string* out) {
    const platform::Utf8Char c = platform::DecodeUtf8Char(text_.substr(pos_));
    if (c.status != platform::Utf8Char::Status::kOk) return Fail("invalid UTF-8");
    out->append(text_.substr(pos_, c.length));
    pos_ += c.length;
    return true;
  }

  // Expects pos_ on the opening quote and leaves it after the closing one. AtEnd is asked directly
  // because a '\0' from Peek would not tell the end from a zero byte.
  bool ReadString(std::string* out) {
    ++pos_;  // '"'
    out->clear();
    for (;;) {
      if (AtEnd()) return Fail("unterminated string");
      // Unsigned, since a signed char would make bytes from 0x80 up negative and fail them as
      // control characters.
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return Fail("control character in a string");
      if (c >= 0x80) {
        if (!CopyUtf8(out)) return false;
        continue;
      }
      ++pos_;
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        continue;
      }
      if (AtEnd()) return Fail("unterminated string");
      const char escape = text_[pos_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out->push_back(escape);
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          char32_t cp = 0;
          if (!ReadHex4(&cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("lone low surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low = 0;
            if (text_.substr(pos_, 2) != "\\u") return Fail("lone high surrogate");
            pos_ += 2;
            if (!ReadHex4(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("lone high surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          platform::AppendUtf8(cp, out);
          break;
        }
        default:
          return Fail("unknown escape");
      }
    }
  }

  // Checks the JSON grammar by hand first, because strtod alone would also take forms such as
  // "inf" or hexadecimal.
  bool ReadNumber(JsonValue* value) {
    const size_t start = pos_;
    const auto digits = [&] {
      const size_t from = pos_;
      while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++pos_;
      return pos_ - from;
    };
    if (Peek() == '-') ++pos_;
    // A leading zero stands alone: "012" is read as 0, and the caller then stumbles over the "12".
    if (Peek() == '0') {
      ++pos_;
    } else if (digits() == 0) {
      return Fail("a value expected");
    }
    bool integral = true;
    if (Peek() == '.') {
      ++pos_;
      integral = false;
      if (digits() == 0) return Fail("digits expected after '.'");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++pos_;
      integral = false;
      if (Peek() == '+' || Peek() == '-') ++pos_;
      if (digits() == 0) return Fail("digits expected in the exponent");
    }
    // strtod and strtoll need a terminated string, which a view into the text is not.
    const std::string number_text(text_.substr(start, pos_ - start));
    *value = JsonValue(JsonValue::Kind::kNumber);
    value->number_ = std::strtod(number_text.c_str(), nullptr);
    value->is_integer_ = false;
    if (integral) {
      // strtoll sets errno on overflow but does not clear it, and strtod may have set it just
      // before. 9223372036854775808 is one too large for long long, so it keeps only its double
      // value.
      errno = 0;
      const long long integer = std::strtoll(number_text.c_str(), nullptr, 10);
      if (errno == 0) {
        value->is_integer_ = true;
        value->integer_ = integer;
      }
    }
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

std::optional<JsonValue> ParseJson(std::string_view text, std::string* error) {
  return JsonReader(text).ReadDocument(error);
}

}  // namespace json
