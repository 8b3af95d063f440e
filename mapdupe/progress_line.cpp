#include "mapdupe/progress_line.h"

#include <string>

namespace mapdupe {
namespace {

// Pascal's Write(value:5): right-aligned in 5 columns, longer values whole.
std::string RightAligned5(int64_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
  return text;
}

}  // namespace

void ProgressLine::Begin() {
  console_.Write("Loading map specifications ");
  console_.GetCursor(&anchor_column_, &anchor_row_);
}

void ProgressLine::Show(int64_t count, int64_t number) {
  console_.MoveCursor(anchor_column_ + 5, anchor_row_);
  console_.Write(RightAligned5(count) + "  MAP" + std::to_string(number) + "    ");
}

void ProgressLine::End(int64_t count) {
  console_.MoveCursor(anchor_column_ + 5, anchor_row_);
  console_.Write(RightAligned5(count));
  console_.EndLine();
  console_.EndLine();
}

}  // namespace mapdupe
