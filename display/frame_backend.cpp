// Frame capture from the adapter, the shape frames are shown with and the fallback between devices.
#include "display/frame_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/adapter.h"
#include "platform/shown_text.h"

namespace display {

Frame CaptureFrame(const Adapter& adapter) {
  Frame frame;
  const Geometry geometry = adapter.geometry();
  frame.width = geometry.width;
  frame.stride = geometry.stride();
  // Never let a frame reach past the 64 KiB planes.
  const uint32_t rows_in_plane = frame.stride == 0 ? 0 : Adapter::kPlaneSize / frame.stride;
  // A stride of 100 bytes leaves room for 65536 / 100 = 655 rows, so 600 rows pass unchanged; a
  // zero stride gives height 0 instead of a division by zero.
  frame.height = static_cast<uint16_t>(geometry.height < rows_in_plane ? geometry.height : rows_in_plane);
  for (int n = 0; n < 4; ++n) frame.planes[n] = adapter.plane(n);
  // The registers are copied while the planes are only pointed at, so the adapter's memory must
  // outlive the frame. Texts and caption stay empty here.
  frame.palette = adapter.palette().registers;
  frame.overscan = adapter.palette().overscan;
  return frame;
}

uint16_t FrameText::width(uint16_t frame_width) const {
  // A line that starts at or past the right edge covers nothing; the subtraction below would
  // otherwise go negative and, as size_t, no longer limit the width.
  if (x >= frame_width) return 0;
  // Cells are 8 pixels wide and clipped at the right edge: three characters at x 632 of 640 cover
  // 8 pixels, not 24.
  return static_cast<uint16_t>(std::min<size_t>(8 * text.size(), frame_width - x));
}

// ---- How a frame is shown ---------------------------------------------------------------------

ShownAspect ShownAspectOf(uint16_t width, uint16_t height) {
  if (width == 640 && height == 350) return ShownAspect{4, 3};
  return ShownAspect{width, height};
}

// Tries the full area width first and turns to the full height when that comes out too tall. For
// 4:3 in 900x500, width 900 asks for 675 rows, so height becomes 500 and width 667; the 233 spare
// columns split into 116 left and 117 right.
FitRect FitAspect(ShownAspect aspect, int area_width, int area_height, int unit_width, int unit_height) {
  if (aspect.width == 0 || aspect.height == 0 || area_width <= 0 || area_height <= 0 || unit_width <= 0 ||
      unit_height <= 0) {
    return FitRect{};
  }
  // All products stay far below 2^63: sides below 2^31, aspect terms below 2^32.
  const auto rounded_div = [](int64_t num, int64_t den) { return (num + den / 2) / den; };
  int64_t width = area_width;
  // The unit sizes bring cells to a common measure: 100 cells of 1:2 at 4:3 need 300 / 8 = 37.5
  // rows, rounded to 38.
  int64_t height = rounded_div(width * unit_width * aspect.height, int64_t{aspect.width} * unit_height);
  if (height > area_height) {
    height = area_height;
    width = std::min<int64_t>(
        area_width, rounded_div(height * unit_height * aspect.width, int64_t{aspect.height} * unit_width));
  }
  FitRect rect;
  rect.width = static_cast<int>(std::max<int64_t>(width, 1));
  rect.height = static_cast<int>(std::max<int64_t>(height, 1));
  rect.x = (area_width - rect.width) / 2;
  rect.y = (area_height - rect.height) / 2;
  return rect;
}

WindowSize WindowSizeFor(uint16_t width, uint16_t height) {
  const ShownAspect aspect = ShownAspectOf(width, height);
  if (aspect.width == 0 || aspect.height == 0) return WindowSize{};
  const int64_t shown_height = (int64_t{width} * aspect.height + aspect.width / 2) / aspect.width;
  return WindowSize{width, static_cast<int>(std::max<int64_t>(shown_height, 1))};
}

namespace {

// text cut into rows of at most columns characters: at the last blank that fits, the blanks there
// dropped, or at columns when no blank fits.
std::vector<std::string> WrapText(std::string_view text, int columns) {
  std::vector<std::string> rows;
  const size_t width = static_cast<size_t>(columns);
  while (text.size() > width) {
    // The search includes the position just past the row, so a word ending exactly at the limit
    // still fits.
    size_t end = text.rfind(' ', width);
    size_t next = end;
    while (end != std::string_view::npos && end > 0 && text[end - 1] == ' ') --end;
    // Cutting at width when the only blanks are leading ones avoids an empty row and keeps the
    // loop moving, provided columns is positive.
    if (end == std::string_view::npos || end == 0) {
      end = next = width;
    }
    rows.emplace_back(text.substr(0, end));
    text.remove_prefix(next);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  if (!text.empty()) rows.emplace_back(text);
  return rows;
}

}  // namespace

TerminalLayout LayOutTerminal(uint16_t width, uint16_t height, std::span<const FrameText> texts, int columns,
                              int rows, int unit_width, int unit_height, bool keep_last_row_free) {
  TerminalLayout layout;
  if (width == 0 || height == 0 || columns <= 0 || rows <= 0) return layout;
  std::vector<const FrameText*> upper_texts, lower_texts;
  for (const FrameText& text : texts) {
    if (text.text.empty()) continue;
    (2 * int64_t{text.y} + text.rows < height ? upper_texts : lower_texts).push_back(&text);
  }
  const auto by_row = [](const FrameText* a, const FrameText* b) { return a->y < b->y; };
  // Stable, so lines starting on the same pixel row keep the order they were drawn in.
  std::stable_sort(upper_texts.begin(), upper_texts.end(), by_row);
  std::stable_sort(lower_texts.begin(), lower_texts.end(), by_row);

  // Each row of a line, centred on the column of the line's middle.
  const auto rows_of = [&](const std::vector<const FrameText*>& lines) {
    std::vector<TextRow> placed;
    for (const FrameText* text : lines) {
      const int64_t middle = int64_t{text->x} + 4 * static_cast<int64_t>(text->text.size());
      // Rounded to the nearest column: a middle of 320 in 640 pixels gives column 40 of 80, and 18
      // characters then start at 40 - 9 = 31.
      const int64_t middle_column = (2 * middle * columns + width) / (2 * int64_t{width});
      for (std::string& part : WrapText(text->text, columns)) {
        const int64_t length = static_cast<int64_t>(part.size());
        // WrapText keeps length within columns, so the upper bound is not below 0, as std::clamp
        // requires.
        const int64_t column = std::clamp<int64_t>(middle_column - length / 2, 0, columns - length);
        placed.push_back(TextRow{0, static_cast<int>(column), std::move(part)});
      }
    }
    return placed;
  };
  std::vector<TextRow> upper = rows_of(upper_texts), lower = rows_of(lower_texts);

  const int usable = rows - (keep_last_row_free && lower.empty() && rows >= 2 ? 1 : 0);
  // Lines above the picture claim rows first, those below take what remains, and the picture gets
  // the rest, so the total stays within usable and top cannot be negative.
  const int upper_rows = std::min<int>(static_cast<int>(upper.size()), usable);
  const int lower_rows = std::min<int>(static_cast<int>(lower.size()), usable - upper_rows);
  const int area_rows = usable - upper_rows - lower_rows;
  FitRect picture;
  if (area_rows > 0)
    picture = FitAspect(ShownAspectOf(width, height), columns, area_rows, unit_width, unit_height);
  const int top = (usable - (upper_rows + picture.height + lower_rows)) / 2;
  // FitAspect centred the picture in its own area; here the whole block is centred, so y is
  // replaced while x stands.
  if (picture.height > 0) picture.y = top + upper_rows;
  layout.picture = picture;
  for (int i = 0; i < upper_rows; ++i) {
    upper[i].row = top + i;
    layout.text.push_back(std::move(upper[i]));
  }
  for (int i = 0; i < lower_rows; ++i) {
    lower[i].row = top + upper_rows + picture.height + i;
    layout.text.push_back(std::move(lower[i]));
  }
  return layout;
}

std::string PrintableText(std::string_view text, size_t max_length) {
  // A UTF-8 character has at most four bytes, so the cut steps back at most three and stops there
  // if the bytes are not UTF-8. text[max_length] exists because the text is longer than the limit.
  if (text.size() > max_length) {
    // Cut before a character, not inside one, so that a well-formed message stays so.
    size_t cut = max_length;
    while (cut > 0 && max_length - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  return platform::ShownText(text);
}

// ---- Fallback -----------------------------------------------------------------------------------

bool UnbuiltFrameBackend::Start(std::string* reason) {
  *reason = "this build has no " + device_ + " support";
  return false;
}

FallbackFrameBackend::FallbackFrameBackend(std::vector<std::unique_ptr<DeviceFrameBackend>> candidates)
    : candidates_(std::move(candidates)) {}

FallbackFrameBackend::~FallbackFrameBackend() = default;

std::string_view FallbackFrameBackend::name() const {
  if (chosen_ != nullptr) return chosen_->name();
  if (chosen_yet_ || candidates_.empty()) return "none";
  return candidates_.front()->name();
}

// Searches once, whatever the outcome: devices that failed are not tried again. chosen_ points
// into candidates_, which owns the devices and is not changed after construction.
void FallbackFrameBackend::Choose() {
  if (chosen_yet_) return;
  chosen_yet_ = true;
  std::string failures;
  for (const auto& candidate : candidates_) {
    std::string reason;
    if (candidate->Start(&reason)) {
      chosen_ = candidate.get();
      break;
    }
    if (!failures.empty()) failures += ", ";
    failures += "no " + std::string(candidate->device());
    if (!reason.empty()) failures += " (" + PrintableText(reason) + ")";
  }
  // Either the first candidate started or there were none: no notice.
  if (failures.empty()) return;
  const std::string outcome =
      chosen_ != nullptr ? "showing maps in the " + std::string(chosen_->device()) : "maps are not shown";
  std::fprintf(stderr, "MAPDUPE_DISPLAY: %s; %s.\n", failures.c_str(), outcome.c_str());
}

void FallbackFrameBackend::EnterGraphics(uint16_t width, uint16_t height) {
  Choose();
  if (chosen_ != nullptr) chosen_->EnterGraphics(width, height);
}

// Does not call Choose, so a return to text before any graphics starts no device.
void FallbackFrameBackend::ReturnToText() {
  if (chosen_ != nullptr) chosen_->ReturnToText();
}

void FallbackFrameBackend::Present(const Frame& frame) {
  Choose();
  if (chosen_ != nullptr) chosen_->Present(frame);
}

bool FallbackFrameBackend::ProvidesKeys() const { return chosen_ != nullptr && chosen_->ProvidesKeys(); }

bool FallbackFrameBackend::KeyWaiting() { return chosen_ != nullptr && chosen_->KeyWaiting(); }

uint8_t FallbackFrameBackend::ReadKey() { return chosen_ != nullptr ? chosen_->ReadKey() : 27; }

}  // namespace display
