// The scan's progress line: "Loading map specifications " followed by a running count and the
// number of the map being read, rewritten in place at a fixed anchor on the console row.
#ifndef MAPDUPE_PROGRESS_LINE_H_
#define MAPDUPE_PROGRESS_LINE_H_

#include <cstdint>

#include "mapdupe/catalogue.h"
#include "platform/console.h"

namespace mapdupe {

class ProgressLine : public ScanProgress {
 public:
  explicit ProgressLine(platform::Console& console) : console_(console) {}

  // Writes the label and remembers the cursor position right after it as the anchor.
  void Begin() override;
  // At anchor + 5: count right-aligned in 5 columns, "  MAP", number, four blanks; the line stays open.
  void Show(int64_t count, int64_t number) override;
  // At anchor + 5: the final count in 5 columns, then the line is ended and one empty line written.
  void End(int64_t count);

 private:
  platform::Console& console_;
  int anchor_column_ = 1;
  int anchor_row_ = 1;
};

}  // namespace mapdupe

#endif  // MAPDUPE_PROGRESS_LINE_H_
