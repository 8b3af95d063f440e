// The terminal backend over libchafa. chafa_term_db_detect reads the terminal's kind from the
// environment; the pixel and colour modes are chosen here from the sequences it knows. Everything
// the operating system does for the screen (size, writes, resize and stop hooks) is in
// platform/terminal_screen.h.
#include "display/present_terminal.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "display/frame_rgb.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/runtime_stop.h"
#include "platform/terminal_restore.h"
#include "platform/terminal_screen.h"

namespace display {
namespace {

constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
static_assert(sizeof kEnterScreen - 1 <= platform::kMaxScreenEnterBytes);
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char kKittyDeleteImages[] = "\x1b_Ga=d\x1b\\";
constexpr char kClear[] = "\x1b[0m\x1b[2J";
constexpr char kTextStyle[] = "\x1b[0;1m";  // a frame's text lines: bold in the terminal's own colours
constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 24;
constexpr int kAssumedCellPixels = 10;  // cell width in pixels for image protocols when unknown

// ---- Detection ------------------------------------------------------------------------------

bool StartsWith(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).substr(0, prefix.size()) == prefix;
}

bool InsideMultiplexer() {
  const char* term = std::getenv("TERM");
  const char* tmux = std::getenv("TMUX");
  const char* screen = std::getenv("STY");
  return (tmux != nullptr && tmux[0] != '\0') || (screen != nullptr && screen[0] != '\0') ||
         StartsWith(term, "tmux") || StartsWith(term, "screen");
}

std::string Cup(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

TerminalOutput ChooseTerminalOutput(const TerminalFeatures& features) {
  TerminalOutput output;
  if (!features.inside_multiplexer) {
    if (features.kitty) {
      output.pixels = TerminalPixels::kKitty;
    } else if (features.iterm2) {
      output.pixels = TerminalPixels::kIterm2;
    } else if (features.sixels) {
      output.pixels = TerminalPixels::kSixels;
    }
  }
  output.colours = features.direct_colour ? TerminalColours::kTrueColour
                   : features.colours_256 ? TerminalColours::k256
                                          : TerminalColours::k16;
  return output;
}

int AnsiColourOf(Rgb colour) {
  // Each component in steps of 55h: 0 to 3.
  const int r = (colour.r + 0x2A) / 0x55, g = (colour.g + 0x2A) / 0x55, b = (colour.b + 0x2A) / 0x55;
  const bool bright = std::max({r, g, b}) == 3 || (r == 1 && g == 1 && b == 1);
  const int lit = bright ? 2 : 1;
  return (bright ? 8 : 0) | (r >= lit ? 1 : 0) | (g >= lit ? 2 : 0) | (b >= lit ? 4 : 0);
}

std::vector<HalfCells> SixteenColourCells(const uint8_t* rgb, int width, int height, int columns, int rows) {
  std::vector<HalfCells> cells;
  if (width <= 0 || height <= 0 || columns <= 0 || rows <= 0) return cells;
  // The ANSI colour of every pixel, found once per colour.
  std::vector<uint8_t> ansi(static_cast<size_t>(width) * height);
  std::array<int, 64> of_value;
  of_value.fill(-1);
  for (size_t i = 0; i < ansi.size(); ++i) {
    const uint8_t* p = rgb + 3 * i;
    const int value = (p[0] / 0x55) << 4 | (p[1] / 0x55) << 2 | (p[2] / 0x55);
    if (of_value[value] < 0) of_value[value] = AnsiColourOf(Rgb{p[0], p[1], p[2]});
    ansi[i] = static_cast<uint8_t>(of_value[value]);
  }
  // Pixel i of n parts of a side of size pixels starts at i * size / n; a part has at least one pixel.
  const auto start = [](int i, int n, int size) { return static_cast<int>(int64_t{i} * size / n); };
  const auto end = [&](int i, int n, int size) {
    return std::max(start(i + 1, n, size), start(i, n, size) + 1);
  };
  const auto most = [&](int x0, int x1, int y0, int y1) {
    std::array<int, 16> count{};
    for (int y = y0; y < std::min(y1, height); ++y) {
      const uint8_t* row = ansi.data() + static_cast<size_t>(y) * width;
      for (int x = x0; x < std::min(x1, width); ++x) ++count[row[x]];
    }
    return static_cast<uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
  };
  cells.reserve(static_cast<size_t>(columns) * rows);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int x0 = start(column, columns, width), x1 = end(column, columns, width);
      cells.push_back(
          HalfCells{most(x0, x1, start(2 * row, 2 * rows, height), end(2 * row, 2 * rows, height)),
                    most(x0, x1, start(2 * row + 1, 2 * rows, height), end(2 * row + 1, 2 * rows, height))});
    }
  }
  return cells;
}

CellShape CellShapeOf(int columns, int rows, int pixel_width, int pixel_height) {
  if (columns <= 0 || rows <= 0 || pixel_width <= 0 || pixel_height <= 0) return CellShape{};
  const int width = pixel_width / columns;
  const int height = pixel_height / rows;
  if (width <= 0 || height <= 0) return CellShape{};
  return CellShape{width, height};
}

TerminalFrameBackend::TerminalFrameBackend(platform::Console& console, int out_fd)
    : console_(console), out_fd_(out_fd) {}

TerminalFrameBackend::~TerminalFrameBackend() {
  LeaveAlternateScreen(false);
  if (term_info_ != nullptr) chafa_term_info_unref(term_info_);
  platform::CloseControllingTerminal(own_fd_);
}

bool TerminalFrameBackend::Start(std::string* reason) {
  if (started_) return true;
  // Which terminal, then whether it can show colours; a failure leaves nothing open.
  const auto fail = [&](const char* why) {
    *reason = why;
    platform::CloseControllingTerminal(own_fd_);
    own_fd_ = fd_ = -1;
    return false;
  };
  if (platform::IsTerminal(out_fd_)) {
    fd_ = out_fd_;
  } else {
    // Standard output is a pipe or a file (mapdupe | tee log): the person is at the controlling terminal.
    own_fd_ = platform::OpenControllingTerminal();
    if (own_fd_ < 0) return fail("not on stdout, no /dev/tty");
    fd_ = own_fd_;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0') return fail("TERM is not set");
  if (std::string_view(term) == "dumb") return fail("TERM=dumb has no colours");
  gchar** environment = g_get_environ();
  term_info_ = chafa_term_db_detect(chafa_term_db_get_default(), environment);
  g_strfreev(environment);
  if (term_info_ == nullptr) return fail("the terminal could not be identified");
  TerminalFeatures features;
  features.inside_multiplexer = InsideMultiplexer();
  features.kitty = chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  features.iterm2 = chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
  features.sixels = chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  features.direct_colour = chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT);
  features.colours_256 = chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256);
  output_ = ChooseTerminalOutput(features);
  started_ = true;
  return true;
}

void TerminalFrameBackend::WriteOut(std::string_view bytes) {
  if (platform::WriteAll(fd_, bytes) != platform::kOk) {
    platform::Stop(platform::kDiskWriteError, "terminal output");
  }
}

void TerminalFrameBackend::EnterGraphics(uint16_t, uint16_t) {
  if (!started_ || on_alternate_screen_) return;
  // Text written so far belongs on the normal screen.
  console_.Flush();
  std::string leave = kLeaveScreen;
  if (output_.pixels == TerminalPixels::kKitty) leave = kKittyDeleteImages + leave;
  platform::SetTerminalResetString(fd_, leave);
  platform::InstallScreenHooks(fd_, std::string_view(kEnterScreen, sizeof kEnterScreen - 1));
  on_alternate_screen_ = true;  // before the write: a failing write still leaves the screen on exit
  platform::ClearRedrawWanted();
  needs_draw_ = true;
  layout_ = TerminalLayout{};
  WriteOut(kEnterScreen);
}

void TerminalFrameBackend::LeaveAlternateScreen(bool may_stop) {
  if (!on_alternate_screen_) return;
  on_alternate_screen_ = false;
  platform::RemoveScreenHooks();
  platform::SetTerminalResetString(fd_, "");
  std::string leave = kLeaveScreen;
  if (output_.pixels == TerminalPixels::kKitty) leave = kKittyDeleteImages + leave;
  if (may_stop) {
    WriteOut(leave);
  } else {
    platform::WriteAllNoFail(fd_, leave);
  }
}

void TerminalFrameBackend::ReturnToText() {
  if (!on_alternate_screen_) return;
  console_.Flush();
  LeaveAlternateScreen(true);
}

void TerminalFrameBackend::Present(const Frame& frame) {
  if (!started_ || frame.width == 0 || frame.height == 0) return;
  if (!on_alternate_screen_) EnterGraphics(frame.width, frame.height);
  incoming_.resize(static_cast<size_t>(frame.width) * frame.height * 3);
  FramePictureToRgb(frame, incoming_.data());  // the text goes on rows of its own
  const bool same_texts = std::equal(frame.texts.begin(), frame.texts.end(), texts_.begin(), texts_.end());
  if (frame.width != frame_width_ || frame.height != frame_height_ || incoming_ != rgb_ || !same_texts) {
    rgb_.swap(incoming_);
    texts_.assign(frame.texts.begin(), frame.texts.end());
    frame_width_ = frame.width;
    frame_height_ = frame.height;
    needs_draw_ = true;
  }
  RedrawIfNeeded();
}

void TerminalFrameBackend::RedrawIfNeeded() {
  if (platform::TakeRedrawWanted()) {
    needs_draw_ = true;
    layout_ = TerminalLayout{};  // the screen is cleared first
  }
  if (needs_draw_ && on_alternate_screen_ && frame_width_ != 0) Draw();
}

void TerminalFrameBackend::Draw() {
  needs_draw_ = false;
  const platform::TerminalSize size = platform::QueryTerminalSize(fd_);
  int columns = kDefaultColumns, rows = kDefaultRows;
  if (size.columns > 0 && size.rows > 0) {
    columns = size.columns;
    rows = size.rows;
  }
  const bool symbols = output_.pixels == TerminalPixels::kSymbols;
  const CellShape cell = CellShapeOf(columns, rows, size.pixel_width, size.pixel_height);
  // An image in the last row could scroll the screen.
  const TerminalLayout layout =
      LayOutTerminal(frame_width_, frame_height_, texts_, columns, rows, cell.width, cell.height, !symbols);

  std::string out;
  if (output_.pixels == TerminalPixels::kKitty) out += kKittyDeleteImages;
  if (layout != layout_) out += kClear;
  for (const TextRow& line : layout.text) {
    out += Cup(line.row + 1, line.column + 1);
    out += kTextStyle;
    for (const char c : line.text) out.append(platform::Cp437ToUtf8(static_cast<uint8_t>(c)));
    out += "\x1b[0m";
  }
  if (layout.picture.width > 0 && layout.picture.height > 0) AppendPicture(layout, cell, size, &out);
  layout_ = layout;
  ++draws_;
  WriteOut(out);
}

void TerminalFrameBackend::AppendSixteenColourPicture(const FitRect& cells, std::string* out) const {
  const std::vector<HalfCells> halves =
      SixteenColourCells(rgb_.data(), frame_width_, frame_height_, cells.width, cells.height);
  const auto sgr = [](int base, int colour) {
    return std::to_string(colour < 8 ? base + colour : base + 60 + colour - 8);
  };
  for (int row = 0; row < cells.height; ++row) {
    *out += Cup(cells.y + 1 + row, cells.x + 1);
    int fg = -1, bg = -1;
    for (int column = 0; column < cells.width; ++column) {
      const HalfCells cell = halves[static_cast<size_t>(row) * cells.width + column];
      // A cell of one colour is a full block; of two, the bright one (if any) in the foreground, as a
      // console without bright backgrounds (the Linux one) shows it.
      int want_fg = cell.top, want_bg = bg;  // the background of a full block does not show
      const char* glyph = "\u2588";
      if (cell.top != cell.bottom) {
        const bool lower_bright = cell.bottom >= 8 && cell.top < 8;
        want_fg = lower_bright ? cell.bottom : cell.top;
        want_bg = lower_bright ? cell.top : cell.bottom;
        glyph = lower_bright ? "\u2584" : "\u2580";
      }
      std::string codes;
      if (want_fg != fg) codes += sgr(30, want_fg);
      if (want_bg != bg) {
        if (!codes.empty()) codes += ';';
        codes += sgr(40, want_bg);
      }
      if (!codes.empty()) out->append("\x1b[").append(codes).append("m");
      fg = want_fg;
      bg = want_bg;
      *out += glyph;
    }
    *out += "\x1b[0m";
  }
}

void TerminalFrameBackend::AppendPicture(const TerminalLayout& layout, CellShape cell,
                                         const platform::TerminalSize& size, std::string* out) {
  const bool symbols = output_.pixels == TerminalPixels::kSymbols;
  const FitRect& cells = layout.picture;
  if (symbols && output_.colours == TerminalColours::k16) {
    // The terminal's own 16 colours, one for each EGA colour: a quantizer's guesses at the terminal's
    // palette and its mixed colours would show colours the map does not have.
    AppendSixteenColourPicture(cells, out);
    return;
  }
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, cells.width, cells.height);
  switch (output_.colours) {
    case TerminalColours::kTrueColour:
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
      break;
    case TerminalColours::k256:
      // The 16 lowest colours are the user's own; the cube and grey ramp are fixed.
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_240);
      break;
    case TerminalColours::k16:
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
      break;
  }
  switch (output_.pixels) {
    case TerminalPixels::kSymbols:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
      break;
    case TerminalPixels::kSixels:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
      break;
    case TerminalPixels::kKitty:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_KITTY);
      break;
    case TerminalPixels::kIterm2:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_ITERM2);
      break;
  }
  if (!symbols) {
    const bool known = size.pixel_width > 0 && size.pixel_height > 0;
    chafa_canvas_config_set_cell_geometry(config, known ? cell.width : kAssumedCellPixels,
                                          known ? cell.height : 2 * kAssumedCellPixels);
  }
  ChafaSymbolMap* symbol_map = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbol_map,
      static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_SPACE));
  chafa_canvas_config_set_symbol_map(config, symbol_map);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  const size_t row_bytes = size_t{frame_width_} * 3;
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb_.data(), frame_width_, frame_height_,
                               static_cast<gint>(row_bytes));
  GString* printed = chafa_canvas_print(canvas, term_info_);
  const std::string_view art(printed->str, printed->len);

  if (symbols) {
    // Row by row, each placed at the picture's left edge.
    size_t start = 0;
    for (int row = 0; start <= art.size() && row < cells.height; ++row) {
      const size_t end = std::min(art.find('\n', start), art.size());
      *out += Cup(cells.y + 1 + row, cells.x + 1);
      out->append(art.substr(start, end - start));
      start = end + 1;
    }
  } else {
    *out += Cup(cells.y + 1, cells.x + 1);
    out->append(art);
  }
  *out += "\x1b[0m";
  g_string_free(printed, TRUE);
  chafa_canvas_unref(canvas);
  chafa_symbol_map_unref(symbol_map);
  chafa_canvas_config_unref(config);
}

bool TerminalFrameBackend::KeyWaiting() {
  RedrawIfNeeded();
  return console_.KeyWaiting();
}

uint8_t TerminalFrameBackend::ReadKey() {
  for (;;) {
    RedrawIfNeeded();
    // The console's key test waits a little when nothing has come, so this loop does not spin.
    if (console_.KeyWaiting()) return console_.ReadKey();
  }
}

}  // namespace display
