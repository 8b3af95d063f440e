// The progress line and its terminal throttle; see progress_line.h.
#include "mapdupe/progress_line.h"

#include <string>
#include <utility>

namespace mapdupe {
namespace {

// Pascal's Write(value:5): right-aligned in 5 columns, longer values whole.
std::string RightAligned5(int64_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
  return text;
}

std::string ShowText(int64_t count, int64_t number) {
  std::string text = RightAligned5(count);
  text.append("  MAP").append(std::to_string(number)).append("    ");
  return text;
}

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
  const std::string text = ShowText(count, number);
  if (!throttled_) {
    console_.MoveCursor(anchor_column_ + 5, anchor_row_);
    console_.Write(text);
    return;
  }
  // Later text covers earlier text; where an earlier text was longer, its end stays visible.
  row_.replace(0, text.size(), text);
  last_length_ = text.size();
  pending_ = true;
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
  console_.Flush();
}

void ProgressLine::End(int64_t count) {
  if (pending_) PutRow();
  console_.MoveCursor(anchor_column_ + 5, anchor_row_);
  console_.Write(RightAligned5(count));
  console_.EndLine();
  console_.EndLine();
}

}  // namespace mapdupe
