// JSON values and their writing; see json_value.h.
#include "json/json_value.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/shown_text.h"

namespace json {
namespace {

// SerializeTo uses this for string values and member names alike, so keys get the same escapes.
// Each pass handles the character at the front of the view and then removes it, so the loop ends
// only because every step takes at least one byte.
void AppendQuoted(std::string_view text, std::string* out) {
  out->push_back('"');
  while (!text.empty()) {
    const platform::TextChar c = platform::NextTextChar(text);
    // Only a one-byte character can match a short escape. A longer one is replaced by '\0' here
    // and falls to the default case, where its kind decides between an escape and a plain copy.
    switch (c.length == 1 ? text.front() : '\0') {
      case '"':
        *out += "\\\"";
        break;
      case '\\':
        *out += "\\\\";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\t':
        *out += "\\t";
        break;
      default:
        if (c.kind == platform::TextChar::Kind::kControl) {
          // Every control character, not only those JSON requires, so that no document can act
          // on the terminal it is shown on.
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c.code_point));
          *out += escape;
        } else {
          out->append(text.substr(0, c.length));
        }
    }
    text.remove_prefix(c.length);
  }
  out->push_back('"');
}

bool IsScalar(const JsonValue& value) {
  return value.kind() != JsonValue::Kind::kArray && value.kind() != JsonValue::Kind::kObject;
}

}  // namespace

// Searching first keeps keys unique, at a cost linear in the number of members. The returned
// reference points into the vector, so a later Set that adds a member can leave it dangling.
JsonValue& JsonValue::Set(std::string_view key, JsonValue value) {
  for (auto& member : members_) {
    if (member.first == key) {
      member.second = std::move(value);
      return member.second;
    }
  }
  members_.emplace_back(std::string(key), std::move(value));
  return members_.back().second;
}

JsonValue& JsonValue::Push(JsonValue value) {
  items_.push_back(std::move(value));
  return items_.back();
}

const JsonValue* JsonValue::Find(std::string_view key) const {
  for (const auto& member : members_) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

// Missing keys share one static null, so lookups can be chained: a null has no members, and
// indexing it gives null again.
const JsonValue& JsonValue::operator[](std::string_view key) const {
  static const JsonValue kNullValue;
  const JsonValue* value = Find(key);
  return value != nullptr ? *value : kNullValue;
}

std::string JsonValue::Serialize() const {
  std::string out;
  SerializeTo(&out, 0);
  return out;
}

// indent is the number of blanks before the closing bracket; the opening one goes wherever out
// already ends. At indent 0 the children are set in by two blanks and the bracket by none.
void JsonValue::SerializeTo(std::string* out, int indent) const {
  const std::string inner(static_cast<size_t>(indent + 2), ' ');
  switch (kind_) {
    case Kind::kNull:
      *out += "null";
      return;
    case Kind::kBool:
      *out += bool_ ? "true" : "false";
      return;
    case Kind::kNumber:
      if (is_integer_) {
        *out += std::to_string(integer_);
      } else {
        char text[32];
        // JSON has no infinity or NaN, so these are written as 0. Seventeen significant digits let
        // any finite double read back exactly.
        std::snprintf(text, sizeof text, "%.17g", std::isfinite(number_) ? number_ : 0.0);
        *out += text;
      }
      return;
    case Kind::kString:
      AppendQuoted(string_, out);
      return;
    case Kind::kArray: {
      bool all_scalars = true;
      // [1, 2] stays on one line, but [1, {}] gets a line per item, since even an empty object is
      // no scalar.
      for (const JsonValue& item : items_) all_scalars = all_scalars && IsScalar(item);
      if (items_.empty() || all_scalars) {
        out->push_back('[');
        for (size_t i = 0; i < items_.size(); ++i) {
          if (i > 0) *out += ", ";
          items_[i].SerializeTo(out, indent);
        }
        out->push_back(']');
        return;
      }
      *out += "[\n";
      for (size_t i = 0; i < items_.size(); ++i) {
        *out += inner;
        items_[i].SerializeTo(out, indent + 2);
        *out += i + 1 < items_.size() ? ",\n" : "\n";
      }
      *out += std::string(static_cast<size_t>(indent), ' ') + "]";
      return;
    }
    case Kind::kObject:
      if (members_.empty()) {
        *out += "{}";
        return;
      }
      *out += "{\n";
      for (size_t i = 0; i < members_.size(); ++i) {
        *out += inner;
        AppendQuoted(members_[i].first, out);
        *out += ": ";
        members_[i].second.SerializeTo(out, indent + 2);
        *out += i + 1 < members_.size() ? ",\n" : "\n";
      }
      *out += std::string(static_cast<size_t>(indent), ' ') + "}";
      return;
  }
}

}  // namespace json
