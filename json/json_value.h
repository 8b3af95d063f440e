// JSON values, for maptool's --json output: a small tree of null, booleans, integers, strings,
// arrays and objects (members kept in the order they were set), written as indented UTF-8 text (the
// tests read it back with tests/support/json_parse.h, as scripts would). Owns its values; relies on
// the control classification of platform/shown_text.h. Strings must be valid UTF-8 (a file name
// goes in as platform::ShownText makes it).
#ifndef JSON_JSON_VALUE_H_
#define JSON_JSON_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

class JsonValue {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  JsonValue() = default;  // null
  JsonValue(std::nullptr_t) {}
  JsonValue(bool value) : kind_(Kind::kBool), bool_(value) {}
  JsonValue(int value) : JsonValue(static_cast<int64_t>(value)) {}
  JsonValue(unsigned value) : JsonValue(static_cast<int64_t>(value)) {}
  JsonValue(int64_t value) : kind_(Kind::kNumber), integer_(value), number_(static_cast<double>(value)) {}
  JsonValue(uint64_t value) : JsonValue(static_cast<int64_t>(value)) {}
  JsonValue(std::string value) : kind_(Kind::kString), string_(std::move(value)) {}
  JsonValue(std::string_view value) : JsonValue(std::string(value)) {}
  JsonValue(const char* value) : JsonValue(std::string(value)) {}

  static JsonValue Array() { return JsonValue(Kind::kArray); }
  static JsonValue Object() { return JsonValue(Kind::kObject); }

  Kind kind() const { return kind_; }
  bool is_integer() const { return kind_ == Kind::kNumber && is_integer_; }

  // Object: adds the member (or replaces the value of an existing key, keeping its place).
  JsonValue& Set(std::string_view key, JsonValue value);
  // Array: appends the value.
  JsonValue& Push(JsonValue value);

  // Reading. The accessors of another kind give false, 0, "" or nothing.
  bool boolean() const { return kind_ == Kind::kBool && bool_; }
  int64_t integer() const { return is_integer() ? integer_ : 0; }
  double number() const { return kind_ == Kind::kNumber ? number_ : 0; }
  const std::string& string() const { return string_; }
  const std::vector<JsonValue>& items() const { return items_; }
  const std::vector<std::pair<std::string, JsonValue>>& members() const { return members_; }
  // The value of an object's member, or nullptr.
  const JsonValue* Find(std::string_view key) const;
  // Find(key), or a null value when there is none.
  const JsonValue& operator[](std::string_view key) const;
  size_t size() const { return kind_ == Kind::kArray ? items_.size() : members_.size(); }

  // The text: two blanks of indent a level, arrays of scalars on one line, no line break at the end.
  std::string Serialize() const;

  friend bool operator==(const JsonValue&, const JsonValue&) = default;

 private:
  explicit JsonValue(Kind kind) : kind_(kind) {}
  friend class JsonReader;
  void SerializeTo(std::string* out, int indent) const;

  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  bool is_integer_ = true;
  int64_t integer_ = 0;
  double number_ = 0;
  std::string string_;
  std::vector<JsonValue> items_;
  std::vector<std::pair<std::string, JsonValue>> members_;
};

}  // namespace json

#endif  // JSON_JSON_VALUE_H_
