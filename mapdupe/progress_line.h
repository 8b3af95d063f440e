// The scan's progress line: "Loading map specifications " followed by a running count and the
// number of the map being read, rewritten in place at a fixed anchor on the console row. Owns the
// anchor and, on a terminal, what the row holds behind it; relies on platform/console.h.
#ifndef MAPDUPE_PROGRESS_LINE_H_
#define MAPDUPE_PROGRESS_LINE_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "mapdupe/catalogue.h"
#include "platform/console.h"

namespace mapdupe {

// On a terminal at most one show per kTerminalInterval reaches the screen (100,000 maps are not
// 100,000 terminal writes); each one written brings the row to what every show so far would have
// left there, and End writes a show still pending first, so the final screen is exactly that of
// writing every show. Output that is not a terminal keeps its row until the line ends, so only the
// row the shows leave behind ever reaches it: that is written once, at End (or when the scan stops),
// and the transcript is the same byte for byte as with every show written.
class ProgressLine : public ScanProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kTerminalInterval{50};

  // clock: the time source of the terminal throttle; null means std::chrono::steady_clock.
  explicit ProgressLine(platform::Console& console, Clock clock = nullptr);
  // A show still pending (the scan stopped half-way) is written, so the screen names the map being
  // read; a console failure at that point is ignored, the stop under way reports itself.
  ~ProgressLine() override;

  // Writes the label and remembers the cursor position right after it as the anchor.
  void Begin() override;
  // At anchor + 5: count right-aligned in 5 columns, "  MAP", number, four blanks; the line stays open.
  // On a terminal the writing may wait for the next show or End (see above).
  void Show(int64_t count, int64_t number) override;
  // At anchor + 5: the final count in 5 columns, then the line is ended and one empty line written.
  void End(int64_t count);

 private:
  // The row from anchor + 5 as the shows so far leave it, then the cursor where the last show's text
  // ends; on a terminal flushed at once.
  void PutRow();

  platform::Console& console_;
  Clock clock_;
  bool throttled_;
  int anchor_column_ = 1;
  int anchor_row_ = 1;
  std::string row_;           // the text from anchor + 5 that the shows so far leave
  size_t last_length_ = 0;    // length of the last show's text
  bool pending_ = false;      // a show not yet written
  bool any_written_ = false;  // terminal: a show has been written
  std::chrono::steady_clock::time_point last_written_{};
};

}  // namespace mapdupe

#endif  // MAPDUPE_PROGRESS_LINE_H_
