// The progress line and its terminal throttle; see progress_line.h.
#include "mapdupe/progress_line.h"

#include <charconv>
#include <string>
#include <string_view>
#include <utility>

namespace mapdupe {
namespace {

// Pascal's Write(value:5): right-aligned in 5 columns, longer values whole.
std::string RightAligned5(int64_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
  return text;
}

// The text of one show: the count as RightAligned5 gives it, "  MAP", the number and four blanks. Put
// together in place, a character at a time, since every map scanned has its show.
class ShowText {
 public:
  ShowText(int64_t count, int64_t number) {
    char digits[24];
    const char* digits_end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    for (auto width = digits_end - digits; width < 5; ++width) text_[length_++] = ' ';
    Put(digits, digits_end);
    Put("  MAP");
    digits_end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    Put(digits, digits_end);
    Put("    ");
  }
  std::string_view text() const { return std::string_view(text_, length_); }

 private:
  void Put(const char* first, const char* last) {
    while (first != last) text_[length_++] = *first++;
  }
  template <size_t N>
  void Put(const char (&literal)[N]) {
    Put(literal, literal + N - 1);
  }
  char text_[64];  // 5 + 20 + 5 + 20 + 4 characters at most
  size_t length_ = 0;
};

}  // namespace

ProgressLine::ProgressLine(platform::Console& console, Clock clock)
    : console_(console), clock_(std::move(clock)), throttled_(console.output_is_terminal()) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

ProgressLine::~ProgressLine() {
  if (!pending_) return;
  try {
    PutRow();
  } catch (...) {  // the console failed as well; the stop that unwinds us is what gets reported
  }
}

void ProgressLine::Begin() {
  console_.Write("Loading map specifications ");
  console_.GetCursor(&anchor_column_, &anchor_row_);
}

void ProgressLine::Show(int64_t count, int64_t number) {
  const ShowText show(count, number);
  const std::string_view text = show.text();
  // Later text covers earlier text; where an earlier text was longer, its end stays visible.
  if (row_.size() < text.size()) row_.resize(text.size());
  text.copy(row_.data(), text.size());
  last_length_ = text.size();
  pending_ = true;
  if (!throttled_) return;  // written at the end
  const auto now = clock_();
  if (!any_written_ || now - last_written_ >= kTerminalInterval) {
    PutRow();
    last_written_ = now;
  }
}

void ProgressLine::PutRow() {
  pending_ = false;
  any_written_ = true;
  console_.MoveCursor(anchor_column_ + 5, anchor_row_);
  console_.Write(row_);
  console_.MoveCursor(anchor_column_ + 5 + static_cast<int>(last_length_), anchor_row_);
  if (throttled_) console_.Flush();
}

void ProgressLine::End(int64_t count) {
  if (pending_) PutRow();
  console_.MoveCursor(anchor_column_ + 5, anchor_row_);
  console_.Write(RightAligned5(count));
  console_.EndLine();
  console_.EndLine();
}

}  // namespace mapdupe
