// The terminal backend on a pseudo-terminal: what it writes there, read back from the master side.
// The real terminal path (tmux, signals) is exercised by the screen end-to-end tests.
#include "display/present_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "display/display_unit.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/runtime_stop.h"
#include "platform/terminal_restore.h"

namespace display {
namespace {

TEST(ChooseTerminalOutputTest, BestFormTheTerminalOffers) {
  struct Case {
    TerminalFeatures features;
    TerminalOutput want;
  };
  using P = TerminalPixels;
  using C = TerminalColours;
  const Case cases[] = {
      {{false, true, true, true, true, true}, {P::kKitty, C::kTrueColour}},
      {{false, false, true, true, true, false}, {P::kIterm2, C::kTrueColour}},
      {{false, false, false, true, false, true}, {P::kSixels, C::k256}},
      {{false, false, false, false, false, false}, {P::kSymbols, C::k16}},
      // Inside tmux or screen images do not get through: symbols, in the best colours there are.
      {{true, true, true, true, true, true}, {P::kSymbols, C::kTrueColour}},
      {{true, false, false, true, false, true}, {P::kSymbols, C::k256}},
  };
  for (const Case& c : cases) {
    const TerminalOutput got = ChooseTerminalOutput(c.features);
    EXPECT_EQ(got, c.want) << "multiplexer " << c.features.inside_multiplexer << " kitty " << c.features.kitty
                           << " iterm2 " << c.features.iterm2 << " sixels " << c.features.sixels;
  }
}

TEST(CellShapeOfTest, PixelSizeOrOneToTwo) {
  EXPECT_EQ(CellShapeOf(80, 24, 800, 480), (CellShape{10, 20}));
  EXPECT_EQ(CellShapeOf(100, 40, 900, 720), (CellShape{9, 18}));
  EXPECT_EQ(CellShapeOf(80, 24, 0, 0), (CellShape{1, 2}));     // tmux reports no pixels
  EXPECT_EQ(CellShapeOf(80, 24, 40, 480), (CellShape{1, 2}));  // less than a pixel a cell
  EXPECT_EQ(CellShapeOf(0, 0, 800, 480), (CellShape{1, 2}));
}

TEST(AnsiColourOfTest, TheEgasSixteenOneToOneAndTheMapPalettesDistinct) {
  // The EGA's own palette, colour n: each is ANSI colour n with red and blue swapped.
  const uint8_t ega[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                           0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (int n = 0; n < 16; ++n) {
    const int ansi = (n & 8) | (n & 4 ? 1 : 0) | (n & 2) | (n & 1 ? 4 : 0);
    EXPECT_EQ(AnsiColourOf(PaletteValueToRgb(ega[n])), ansi) << "EGA colour " << n;
  }
  // The map palette's seven colours stay seven (green 02h and 12h, blue 09h among them).
  const std::set<uint8_t> values(kMapPalette.begin(), kMapPalette.begin() + 16);
  std::set<int> shown;
  for (const uint8_t value : values) shown.insert(AnsiColourOf(PaletteValueToRgb(value)));
  EXPECT_EQ(shown.size(), values.size());
  EXPECT_EQ(AnsiColourOf(PaletteValueToRgb(0x09)), 12);  // 0000FF: bright blue
  EXPECT_EQ(AnsiColourOf(PaletteValueToRgb(0x12)), 10);  // 00FF00: bright green
  for (int value = 0; value < 64; ++value) {
    const int ansi = AnsiColourOf(PaletteValueToRgb(static_cast<uint8_t>(value)));
    EXPECT_TRUE(ansi >= 0 && ansi < 16) << value;
  }
}

// Each half cell takes the colour most of its pixels have: a thin line in a cell does not mix into a
// colour of its own, and a picture smaller than the cells still fills them.
TEST(SixteenColourCellsTest, HalvesTakeTheirCommonestColour) {
  const Rgb red = PaletteValueToRgb(0x3C), blue = PaletteValueToRgb(0x09), green = PaletteValueToRgb(0x02);
  struct Case {
    std::string what;
    int width, height;
    std::function<Rgb(int, int)> pixel;
    int columns, rows;
    std::vector<HalfCells> want;
  };
  const Case cases[] = {
      {"halves of their own", 4, 4, [&](int, int y) { return y < 2 ? red : blue; }, 2, 1, {{9, 12}, {9, 12}}},
      {"a one-pixel line in a 4x2 half stays out",
       4,
       4,
       [&](int x, int y) { return x == 1 && y < 2 ? green : red; },
       1,
       1,
       {{9, 9}}},
      {"a three-pixel column is most of its half",
       4,
       4,
       [&](int x, int y) { return x > 0 && y < 2 ? green : red; },
       1,
       1,
       {{2, 9}}},
      {"fewer pixels than halves",
       1,
       1,
       [&](int, int) { return blue; },
       2,
       2,
       {{12, 12}, {12, 12}, {12, 12}, {12, 12}}},
      {"no cells", 4, 4, [&](int, int) { return blue; }, 0, 3, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const Rgb p = c.pixel(x, y);
        rgb.insert(rgb.end(), {p.r, p.g, p.b});
      }
    }
    EXPECT_EQ(SixteenColourCells(rgb.data(), c.width, c.height, c.columns, c.rows), c.want) << c.what;
  }
}

// A uniform frame of colour index 1 with palette value value.
struct FlatFrame {
  FlatFrame(uint16_t w, uint16_t h, uint8_t value) {
    const uint32_t stride = w / 8u;
    planes[0].assign(static_cast<size_t>(stride) * h, 0xFF);
    for (int n = 1; n < 4; ++n) planes[n].assign(static_cast<size_t>(stride) * h, 0);
    frame.width = w;
    frame.height = h;
    frame.stride = stride;
    for (int n = 0; n < 4; ++n) frame.planes[n] = planes[n].data();
    frame.palette[1] = value;
  }
  std::array<std::vector<uint8_t>, 4> planes;
  Frame frame;
};

class TerminalBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TERM", "COLORTERM", "TMUX"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    setenv("TMUX", "tmux-test,1,0", 1);  // symbols, whatever the terminal database says of xterm
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    termios modes;
    tcgetattr(slave_, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave_, TCSANOW, &modes);
    reader_ = std::thread([this] {
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        written_.append(buffer, static_cast<size_t>(n));
      }
    });
    // Keys for the backend's key wait: one line.
    ASSERT_EQ(pipe(key_pipe_), 0);
    ASSERT_EQ(write(key_pipe_[1], "x\n", 2), 2);
    close(key_pipe_[1]);
    null_out_ = open("/dev/null", O_WRONLY);
    console_ = std::make_unique<platform::Console>(key_pipe_[0], null_out_);
  }

  void TearDown() override {
    console_.reset();
    close(key_pipe_[0]);
    close(null_out_);
    stop_ = true;
    reader_.join();
    if (master_ >= 0) close(master_);
    close(slave_);
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

  // Everything written since the last call, once the writer has been quiet for a moment.
  std::string Take() {
    std::string last;
    for (int quiet = 0; quiet < 5;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::lock_guard<std::mutex> lock(mutex_);
      quiet = written_.size() == last.size() ? quiet + 1 : 0;
      last = written_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    out.swap(written_);
    return out;
  }

  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  int master_ = -1, slave_ = -1;
  int key_pipe_[2] = {-1, -1};
  int null_out_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string written_;
  std::unique_ptr<platform::Console> console_;  // the backend's keys
};

TEST_F(TerminalBackendTest, AlternateScreenFrameAndBack) {
  TerminalFrameBackend backend(*console_, slave_);
  std::string reason;
  ASSERT_TRUE(backend.Start(&reason)) << reason;
  EXPECT_EQ(backend.output(), (TerminalOutput{TerminalPixels::kSymbols, TerminalColours::kTrueColour}));

  backend.EnterGraphics(640, 350);
  backend.EnterGraphics(640, 350);  // a second mode set keeps the screen
  EXPECT_EQ(Take(), "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J");
  EXPECT_TRUE(backend.ProvidesKeys());

  // 80x24 cells of 1:2: the 4:3 picture is 64x24 cells from column 9.
  FlatFrame ega(640, 350, 0x3C);
  backend.Present(ega.frame);
  EXPECT_EQ(backend.image_cells(), (FitRect{8, 0, 64, 24}));
  std::string out = Take();
  EXPECT_NE(out.find("\x1b[1;9H"), std::string::npos);
  EXPECT_NE(out.find("\x1b[24;9H"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[25;"), std::string::npos) << "nothing below the last row";
  EXPECT_NE(out.find("255;85;85"), std::string::npos) << "the frame's colour FF5555";
  EXPECT_EQ(backend.draws(), 1);

  backend.Present(ega.frame);
  EXPECT_EQ(backend.draws(), 1) << "the same frame is not drawn again";
  EXPECT_EQ(Take(), "");

  // The reset string the signal handlers write is ready while the alternate screen is on.
  platform::RestoreTerminal();
  EXPECT_EQ(Take(), "\x1b[0m\x1b[?25h\x1b[?1049l");

  // A resize (SIGWINCH) redraws on the next key wait, at the new size.
  winsize size{};
  size.ws_col = 40;
  size.ws_row = 30;
  ioctl(master_, TIOCSWINSZ, &size);
  raise(SIGWINCH);
  EXPECT_EQ(backend.ReadKey(), 'x');
  EXPECT_EQ(backend.draws(), 2);
  EXPECT_EQ(backend.image_cells(), (FitRect{0, 7, 40, 15}));
  out = Take();
  EXPECT_NE(out.find("\x1b[8;1H"), std::string::npos);

  backend.ReturnToText();
  EXPECT_FALSE(backend.ProvidesKeys());
  EXPECT_EQ(Take(), "\x1b[0m\x1b[?25h\x1b[?1049l");
  platform::RestoreTerminal();
  EXPECT_EQ(Take(), "") << "no reset string is left behind";
  struct sigaction action;
  sigaction(SIGWINCH, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_DFL) << "the handlers are gone with the alternate screen";

  // Entering again redraws the same frame on the fresh screen.
  backend.EnterGraphics(640, 350);
  backend.Present(ega.frame);
  EXPECT_EQ(backend.draws(), 3);
  backend.ReturnToText();
}

// Standard output not a terminal (mapdupe | tee log): the backend draws on the controlling terminal,
// and without one it does not start and says why. In a child that leads a session of its own, so the
// test decides which controlling terminal there is.
TEST_F(TerminalBackendTest, StandardOutputNotATerminalDrawsOnTheControllingOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto child = [this] {
    int fds[2];
    if (pipe(fds) != 0 || setsid() < 0) _exit(10);
    std::string reason;
    {
      TerminalFrameBackend backend(*console_, fds[1]);
      if (backend.Start(&reason) || reason != "not on stdout, no /dev/tty") {
        std::fprintf(stderr, "without a controlling terminal: [%s]\n", reason.c_str());
        _exit(11);
      }
    }
    if (ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(12);
    TerminalFrameBackend backend(*console_, fds[1]);
    if (!backend.Start(&reason)) {
      std::fprintf(stderr, "with one: [%s]\n", reason.c_str());
      _exit(13);
    }
    backend.EnterGraphics(640, 350);
    const std::string drawn = Take();
    close(fds[1]);
    char piped[64];
    if (drawn != "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J" || read(fds[0], piped, sizeof piped) != 0) {
      std::fprintf(stderr, "drawn [%s] or piped\n", drawn.c_str());
      _exit(14);
    }
    backend.ReturnToText();
    _exit(0);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

TEST_F(TerminalBackendTest, AWriteErrorStops) {
  TerminalFrameBackend backend(*console_, slave_);
  std::string reason;
  ASSERT_TRUE(backend.Start(&reason));
  backend.EnterGraphics(640, 480);
  Take();
  // The terminal hangs up: writes fail.
  stop_ = true;
  reader_.join();
  reader_ = std::thread([] {});
  close(master_);
  master_ = -1;
  FlatFrame vga(640, 480, 0x01);
  try {
    backend.Present(vga.frame);
    FAIL() << "no stop";
  } catch (const platform::RuntimeStop& stop) {
    EXPECT_EQ(stop.code, platform::kDiskWriteError);
    EXPECT_EQ(stop.place, "terminal output");
  }
}

TEST_F(TerminalBackendTest, NoColoursNoStart) {
  for (const char* term : {"dumb", ""}) {
    setenv("TERM", term, 1);
    TerminalFrameBackend backend(*console_, slave_);
    std::string reason;
    EXPECT_FALSE(backend.Start(&reason));
    EXPECT_EQ(reason, term[0] != '\0' ? "TERM=dumb has no colours" : "TERM is not set");
  }
}

}  // namespace
}  // namespace display
