#include "display/display_unit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "display/adapter.h"
#include "display/frame_backend.h"
#include "display/video_bios.h"
#include "platform/console.h"

namespace display {
namespace {

// A console whose keyboard is a pipe holding the given input lines, output discarded.
class PipeConsole {
 public:
  explicit PipeConsole(const std::string& input) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fds[1]);
    in_ = fds[0];
    out_ = open("/dev/null", O_WRONLY);
    console_ = std::make_unique<platform::Console>(in_, out_);
  }
  ~PipeConsole() {
    console_.reset();
    close(in_);
    close(out_);
  }
  platform::Console* get() { return console_.get(); }

 private:
  int in_, out_;
  std::unique_ptr<platform::Console> console_;
};

class DisplayUnitTest : public ::testing::Test {
 protected:
  DisplayUnitTest() {
    unit_.InitDisplay();
    unit_.ResetDisplayDefaults();
  }
  int ModeSets() const { return unit_.bios().counters().mode_sets; }
  int PaletteLoads() const { return unit_.bios().counters().palette_loads; }

  PipeConsole console_{""};  // ReturnToTextMode clears this console's screen
  DisplayUnit unit_{nullptr, console_.get()};
};

TEST_F(DisplayUnitTest, SelectDisplayModeClampsAndBuildsRowOffsets) {
  struct Case {
    uint8_t max, mode, current;
    uint16_t max_x, max_y;
    int row;
    uint16_t offset;
  };
  const Case cases[] = {
      {0, 2, 0, 639, 349, 349, 27920}, {2, 2, 2, 799, 599, 1, 100}, {2, 2, 2, 799, 599, 599, 59900},
      {2, 1, 1, 639, 479, 479, 38320}, {1, 2, 1, 639, 479, 1, 80},  {2, 0, 0, 639, 349, 0, 0},
      {2, 7, 2, 799, 599, 599, 59900}, {9, 9, 2, 799, 599, 2, 200},  // out-of-range values held at 2
  };
  for (const Case& c : cases) {
    unit_.set_max_display_mode(c.max);
    unit_.SelectDisplayMode(c.mode);
    SCOPED_TRACE(testing::Message() << "max " << int{c.max} << " mode " << int{c.mode});
    EXPECT_EQ(unit_.current_mode(), c.current);
    EXPECT_EQ(unit_.screen_max_x(), c.max_x);
    EXPECT_EQ(unit_.screen_max_y(), c.max_y);
    EXPECT_EQ(unit_.row_offset(c.row), c.offset);
  }
  EXPECT_EQ(ModeSets(), 0);  // no hardware access
}

TEST_F(DisplayUnitTest, LoadPaletteReachesTheHardwareOnlyWhenNeeded) {
  unit_.LoadPalette(kMapPalette);  // stale at start
  EXPECT_EQ(PaletteLoads(), 1);
  unit_.LoadPalette(kMapPalette);  // same bytes, not stale
  EXPECT_EQ(PaletteLoads(), 1);
  EXPECT_FALSE(unit_.palette_stale());

  PaletteTable border = kMapPalette;
  border[16] = 0x01;  // only the overscan differs
  unit_.LoadPalette(border);
  EXPECT_EQ(PaletteLoads(), 2);
  EXPECT_EQ(unit_.current_palette(), border);
  EXPECT_EQ(unit_.adapter().palette().overscan, 0x01);

  unit_.LoadPalette(kMapPaletteE);
  EXPECT_EQ(PaletteLoads(), 3);
  EXPECT_EQ(unit_.adapter().palette().registers[2], 0x10);

  unit_.ReturnToTextMode();  // equal bytes, but stale after text mode
  EXPECT_TRUE(unit_.palette_stale());
  unit_.LoadPalette(unit_.current_palette());
  EXPECT_EQ(PaletteLoads(), 4);

  unit_.ResetDisplayDefaults();
  unit_.LoadPalette(kMapPaletteE);
  EXPECT_EQ(PaletteLoads(), 5);
}

TEST_F(DisplayUnitTest, EnterGraphicsModeTwiceCallsTheBiosTwiceAndResetsRegisters) {
  unit_.LoadPalette(kMapPalette);
  const int loads = PaletteLoads();
  for (int i = 1; i <= 2; ++i) {
    unit_.foreground_color = 3;
    unit_.background_color = 9;
    unit_.adapter().OutW(kGraphicsIndexPort, 0x1803);  // XOR, as something else left it
    unit_.EnterGraphicsMode();
    EXPECT_EQ(ModeSets(), i);
    EXPECT_EQ(PaletteLoads(), loads + i);  // CurrentPalette reloaded over the BIOS default
    EXPECT_EQ(unit_.adapter().palette().registers[0], kMapPalette[0]);
    const GraphicsController& gc = unit_.adapter().graphics_controller();
    EXPECT_EQ(gc.set_reset, 0x0F);
    EXPECT_EQ(gc.enable_set_reset, 0x0F);
    EXPECT_EQ(gc.bit_mask, 0xFF);
    EXPECT_EQ(gc.data_rotate, 0x00);
    EXPECT_EQ(gc.mode, 0x00);
    EXPECT_EQ(unit_.adapter().sequencer().map_mask, 0x0F);
    EXPECT_EQ(unit_.foreground_color, 15);
    EXPECT_EQ(unit_.background_color, 0);
  }
}

TEST_F(DisplayUnitTest, EnterGraphicsModeAppliesALoweredMaxDisplayMode) {
  unit_.SelectDisplayMode(2);
  unit_.set_max_display_mode(1);
  unit_.EnterGraphicsMode();
  EXPECT_EQ(unit_.current_mode(), 1);
  EXPECT_EQ(unit_.adapter().geometry().height, 480);
  EXPECT_EQ(unit_.row_offset(479), 38320);
}

TEST_F(DisplayUnitTest, ModeRecordKeepBitKeepsVideoMemory) {
  unit_.EnterGraphicsMode();
  unit_.adapter().mutable_plane(2)[500] = 0x77;
  unit_.mode_registers()[0].ax = 0x0090;  // mode 10h, keep memory
  unit_.EnterGraphicsMode();
  EXPECT_EQ(unit_.adapter().plane(2)[500], 0x77);
  unit_.mode_registers()[0].ax = 0x0010;
  unit_.EnterGraphicsMode();
  EXPECT_EQ(unit_.adapter().plane(2)[500], 0x00);
}

TEST_F(DisplayUnitTest, RecordsDecideTheAdapterModeAndTheTableTheUnitDimensions) {
  struct Case {
    uint8_t mode;
    ModeRegisters record;
    uint16_t adapter_width, adapter_height;
  };
  const Case cases[] = {
      {0, {.ax = 0x0012}, 640, 480},                // VGA's call in the EGA record: the adapter obeys it
      {0, {.ax = 0x0077}, 640, 350},                // unknown: the DisplayMode's own geometry
      {2, {.ax = 0x4F02, .bx = 0x0105}, 800, 600},  // unknown VESA mode
      {1, {.ax = 0x0003}, 640, 480},                // text mode is no graphics mode
      {1, {.ax = 0xFFFF, .bx = 0xFFFF}, 640, 480},
  };
  for (const Case& c : cases) {
    unit_.mode_registers() = kDefaultModeRegisters;
    unit_.mode_registers()[c.mode] = c.record;
    unit_.SelectDisplayMode(c.mode);
    unit_.EnterGraphicsMode();
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " AX " << std::hex << c.record.ax);
    EXPECT_TRUE(unit_.adapter().graphics());
    EXPECT_EQ(unit_.adapter().geometry().width, c.adapter_width);
    EXPECT_EQ(unit_.adapter().geometry().height, c.adapter_height);
    EXPECT_EQ(unit_.current_mode(), c.mode);
    EXPECT_EQ(unit_.screen_max_y(), kModeDimensions[c.mode].max_y);
  }
  // The BIOS works on a copy: the record itself is never written.
  EXPECT_EQ(unit_.mode_registers()[1].ax, 0xFFFF);
}

TEST_F(DisplayUnitTest, ReturnToTextMode) {
  unit_.EnterGraphicsMode();
  unit_.ReturnToTextMode();
  EXPECT_FALSE(unit_.adapter().graphics());
  EXPECT_EQ(ModeSets(), 2);
}

// Records what it is shown; optionally supplies keys of its own.
class RecordingBackend : public FrameBackend {
 public:
  explicit RecordingBackend(std::vector<uint8_t> keys = {}, bool provides = false)
      : keys_(std::move(keys)), provides_(provides) {}
  std::string_view name() const override { return "recording"; }
  void Present(const Frame& frame) override { frames.push_back(frame); }
  bool ProvidesKeys() const override { return provides_; }
  bool KeyWaiting() override { return next_ < keys_.size(); }
  uint8_t ReadKey() override { return next_ < keys_.size() ? keys_[next_++] : 27; }

  std::vector<Frame> frames;

 private:
  std::vector<uint8_t> keys_;
  size_t next_ = 0;
  bool provides_;
};

TEST(WaitForKeyTest, PresentsTheFrameAndReturnsTheLastKeyOfTheConsoleLine) {
  PipeConsole console("xy\x1b\n\nq\n");
  auto backend = std::make_unique<RecordingBackend>();
  RecordingBackend* recorder = backend.get();
  DisplayUnit unit(std::move(backend), console.get());
  unit.InitDisplay();
  unit.ResetDisplayDefaults();
  unit.set_max_display_mode(1);
  unit.SelectDisplayMode(1);
  unit.EnterGraphicsMode();
  unit.LoadPalette(kMapPalette);

  EXPECT_EQ(unit.WaitForKey(), 27);  // x, y, Escape: the last decides
  ASSERT_EQ(recorder->frames.size(), 1u);
  const Frame& frame = recorder->frames[0];
  EXPECT_EQ(frame.width, 640);
  EXPECT_EQ(frame.height, 480);
  EXPECT_EQ(frame.stride, 80u);
  EXPECT_EQ(frame.planes[3], unit.adapter().plane(3));
  EXPECT_EQ(frame.palette[0], kMapPalette[0]);

  EXPECT_EQ(unit.WaitForKey(), 13);  // an empty line is Enter
  EXPECT_EQ(unit.WaitForKey(), 'q');
  EXPECT_EQ(unit.WaitForKey(), 27);  // end of input
  EXPECT_EQ(recorder->frames.size(), 4u);
}

// The frame carries the text drawn into it and the caption, each until the next mode set.
TEST(WaitForKeyTest, TheFrameCarriesItsTextAndCaption) {
  PipeConsole console("\n\n");
  auto backend = std::make_unique<RecordingBackend>();
  RecordingBackend* recorder = backend.get();
  DisplayUnit unit(std::move(backend), console.get());
  unit.InitDisplay();
  unit.EnterGraphicsMode();
  unit.DrawText(100, 1, "MAP1");
  unit.DrawText(0, 340, "low");  // 10 rows left above the bottom of 640x350
  unit.set_caption("EGA   MAP1  World");
  unit.WaitForKey();
  ASSERT_EQ(recorder->frames.size(), 1u);
  EXPECT_EQ(std::vector<FrameText>(recorder->frames[0].texts.begin(), recorder->frames[0].texts.end()),
            (std::vector<FrameText>{{100, 1, 14, "MAP1", std::vector<uint8_t>(32 * 14, 0)},
                                    {0, 340, 10, "low", std::vector<uint8_t>(24 * 10, 0)}}));
  EXPECT_EQ(recorder->frames[0].caption, "EGA   MAP1  World");

  unit.EnterGraphicsMode();
  unit.WaitForKey();
  ASSERT_EQ(recorder->frames.size(), 2u);
  EXPECT_TRUE(recorder->frames[1].texts.empty());
  EXPECT_EQ(recorder->frames[1].caption, "");
}

TEST(WaitForKeyTest, KeysFromABackendThatProvidesThem) {
  PipeConsole console("a\n");  // not read
  DisplayUnit unit(std::make_unique<RecordingBackend>(std::vector<uint8_t>{13, 0, 59}, true), console.get());
  unit.InitDisplay();
  unit.EnterGraphicsMode();
  EXPECT_EQ(unit.WaitForKey(), 59);  // a function key: 0, then its second code
}

// A unit that only draws has no console: its key wait ends at once, as at the end of input.
TEST(WaitForKeyTest, WithoutAConsoleEscapeAtOnce) {
  auto backend = std::make_unique<RecordingBackend>();
  RecordingBackend* recorder = backend.get();
  DisplayUnit unit(std::move(backend));
  unit.InitDisplay();
  unit.EnterGraphicsMode();
  EXPECT_EQ(unit.WaitForKey(), 27);
  EXPECT_EQ(recorder->frames.size(), 1u);
  unit.ReturnToTextMode();  // no screen to clear
}

// Where no device shows the frames (the fallback found none and said why), a key wait at a terminal
// does not wait for a key nobody sees is awaited, and the return to text mode keeps the terminal's
// screen with that notice; keys from a pipe are read as ever and its screen "cleared" as ever.
TEST(WaitForKeyTest, NothingShownNoWaitAtATerminal) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "a terminal" : "a pipe");
    int in = -1, out = -1, master = -1;
    if (terminal) {
      ASSERT_EQ(openpty(&master, &in, nullptr, nullptr, nullptr), 0);
      termios modes;
      ASSERT_EQ(tcgetattr(in, &modes), 0);
      cfmakeraw(&modes);  // a key is there to be read without a line end
      ASSERT_EQ(tcsetattr(in, TCSANOW, &modes), 0);
      out = dup(in);
      ASSERT_EQ(write(master, "x", 1), 1);  // a key typed, for a wait that would read it
      pollfd typed{in, POLLIN, 0};
      ASSERT_EQ(poll(&typed, 1, 10000), 1) << "the key has reached the terminal";
    } else {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      ASSERT_EQ(write(fds[1], "x\n", 2), 2);
      close(fds[1]);
      in = fds[0];
      out = open("/dev/null", O_WRONLY);
    }
    {
      platform::Console console(in, out);
      std::vector<std::unique_ptr<DeviceFrameBackend>> devices;
      devices.push_back(std::make_unique<UnbuiltFrameBackend>("terminal"));
      DisplayUnit unit(std::make_unique<FallbackFrameBackend>(std::move(devices)), &console);
      EXPECT_TRUE(unit.backend()->ShowsFrames()) << "before the choice";
      unit.InitDisplay();
      testing::internal::CaptureStderr();
      unit.EnterGraphicsMode();
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                "MAPDUPE_DISPLAY: no terminal (this build has no terminal support); maps are not shown.\n");
      EXPECT_FALSE(unit.backend()->ShowsFrames());
      EXPECT_EQ(unit.WaitForKey(), terminal ? 27 : 'x');
      if (terminal) {
        EXPECT_TRUE(console.KeyWaiting()) << "the key typed is left for the next question";
      }
      unit.ReturnToTextMode();
      console.Flush();
    }
    if (terminal) {
      // What the console wrote (it has flushed), without waiting for more.
      std::string written;
      char buffer[256];
      pollfd ready{master, POLLIN, 0};
      while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        written.append(buffer, static_cast<size_t>(n));
      }
      EXPECT_EQ(written.find("\x1b[2J"), std::string::npos) << "the screen with the notice stays";
      close(master);
    }
    close(in);
    close(out);
  }
}

}  // namespace
}  // namespace display
