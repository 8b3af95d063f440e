// The window backend on SDL's dummy video driver, whose software renderer can be read back; the real
// X11 path is exercised by the screen end-to-end tests.
#include "display/present_sdl.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/frame_rgb.h"
#include "platform/console.h"

namespace display {
namespace {

// A frame whose pixels come from colour(x, y), with a palette of one distinct colour per index.
struct PatternFrame {
  // Calls colour once for each pixel and splits the 4-bit result over the four planes. The stride
  // is width / 8, rounded down, so width must be a multiple of 8, as 640 and 800 are.
  PatternFrame(uint16_t width, uint16_t height, const std::function<uint8_t(int, int)>& colour) {
    const uint32_t stride = width / 8u;
    for (auto& plane : planes) plane.assign(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t c = colour(x, y);
        for (int n = 0; n < 4; ++n) {
          // Bit n of the colour goes to plane n, with the leftmost pixel of a byte in its highest
          // bit. Colour 12 at x = 10 sets mask 0x20 in byte 1 of the row, in planes 2 and 3 only.
          if ((c >> n) & 1)
            planes[n][static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
    }
    frame.width = width;
    frame.height = height;
    frame.stride = stride;
    // The frame only points into the vectors of this object, so they must not be resized from here
    // on, and a copy of the object would still point at the original's planes.
    for (int n = 0; n < 4; ++n) frame.planes[n] = planes[n].data();
    // The index and the palette value differ from 8 up: colour 9 shows value 0x39, 12 shows 0x3C
    // and 14 shows 0x3E, which are the values the tests hand to PaletteValueToRgb. Index 6 is
    // 0x14.
    frame.palette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  }
  std::array<std::vector<uint8_t>, 4> planes;
  Frame frame;
};

// Top half colour 9, bottom half colour 12, left eighth colour 14.
uint8_t Pattern(int x, int y, int width, int height) {
  // Tested before the halves, so the strip runs the full height. At width 640 it covers x 0 to 79.
  if (x < width / 8) return 14;
  return y < height / 2 ? 9 : 12;
}

class SdlBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // Copied into a string because the setenv below may invalidate the pointer getenv returned. An
    // empty optional records that the variable was unset, which TearDown must tell apart from a
    // value.
    saved_driver_ = driver != nullptr ? std::optional<std::string>(driver) : std::nullopt;
    // Must come before Start, since SDL reads the variable when its video is initialised.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string reason;
    // A fatal failure here skips the test's body, which needs a window and renderer, but TearDown
    // still runs and puts the environment back.
    ASSERT_TRUE(backend_.Start(&reason)) << reason;
  }
  void TearDown() override {
    if (saved_driver_) {
      setenv("SDL_VIDEODRIVER", saved_driver_->c_str(), 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
  }

  // The colour the renderer shows at x, y.
  Rgb Pixel(int x, int y) {
    uint32_t pixel = 0;
    const SDL_Rect rect{x, y, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(backend_.renderer(), &rect, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0)
        << SDL_GetError();
    // ARGB8888 is defined as a 32-bit value, not as a byte sequence, so these shifts hold on
    // either byte order. The alpha in the top byte is ignored.
    return Rgb{static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
               static_cast<uint8_t>(pixel)};
  }

  // Only queues the press. The backend acts on it when it next handles the window's events, for
  // example in KeyWaiting.
  void Push(SDL_Keycode key, uint16_t mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(backend_.window());
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
  }

  void PushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SDL_GetWindowID(backend_.window());
    // Copies at most one byte less than the array holds. The event was zeroed, so the text stays
    // terminated even when it is cut.
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    SDL_PushEvent(&event);
  }

  // Drains the queue. KeyWaiting has to be asked before each ReadKey, which would otherwise wait
  // for a key that never comes. The codes are kept as int so that a failed comparison prints
  // numbers.
  std::vector<int> Keys() {
    std::vector<int> keys;
    while (backend_.KeyWaiting()) keys.push_back(backend_.ReadKey());
    return keys;
  }

  std::optional<std::string> saved_driver_;
  // The terminal's keys are not the test's: a console over a file, which the backend never reads.
  struct NullFile {
    int fd = open("/dev/null", O_RDWR);
    ~NullFile() { close(fd); }
  } null_;
  // The order of these members matters: the backend holds a reference to the console, which uses
  // the descriptor. Destruction runs in reverse, so the backend goes first and the descriptor is
  // closed last.
  platform::Console console_{null_.fd, null_.fd};
  SdlFrameBackend backend_{console_};
};

TEST_F(SdlBackendTest, TallPixelsFillA43WindowAndLetterboxInAWideOne) {
  PatternFrame ega(640, 350, [](int x, int y) { return Pattern(x, y, 640, 350); });
  backend_.EnterGraphics(640, 350);
  EXPECT_FALSE(backend_.visible()) << "shown with the first frame";
  backend_.Present(ega.frame);
  ASSERT_TRUE(backend_.visible());
  int width = 0, height = 0;
  SDL_GetWindowSize(backend_.window(), &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480) << "640x350 opens a 4:3 window";
  EXPECT_EQ(backend_.image_rect(), (FitRect{0, 0, 640, 480}));
  const Rgb top = PaletteValueToRgb(0x39), bottom = PaletteValueToRgb(0x3C), left = PaletteValueToRgb(0x3E);
  EXPECT_EQ(Pixel(320, 10), top);
  EXPECT_EQ(Pixel(320, 230), top);  // row 167 of 350
  // Row 250 * 350 / 480 = 182 of the frame, just past the colour change at row 175.
  EXPECT_EQ(Pixel(320, 250), bottom);
  EXPECT_EQ(Pixel(320, 470), bottom);
  EXPECT_EQ(Pixel(40, 240), left);

  SDL_SetWindowSize(backend_.window(), 1000, 480);
  EXPECT_FALSE(backend_.KeyWaiting());  // handles the resize and redraws
  // The height is the limit: 480 * 4 / 3 = 640 pixels wide, leaving 1000 - 640 = 360, half of it
  // on each side.
  EXPECT_EQ(backend_.image_rect(), (FitRect{180, 0, 640, 480}));
  EXPECT_EQ(Pixel(100, 240), (Rgb{0, 0, 0})) << "bars beside the picture";
  EXPECT_EQ(Pixel(900, 240), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(180 + 320, 10), top);
  EXPECT_EQ(Pixel(180 + 40, 240), left);
  EXPECT_EQ(Pixel(180 + 320, 470), bottom);
}

TEST_F(SdlBackendTest, PresentsOnlyWhenTheFrameChanged) {
  PatternFrame vga(640, 480, [](int x, int y) { return Pattern(x, y, 640, 480); });
  backend_.EnterGraphics(640, 480);
  backend_.Present(vga.frame);
  backend_.Present(vga.frame);
  EXPECT_EQ(backend_.uploads(), 1);
  // The planes are untouched, so an upload here shows that frames are compared by the colours they
  // produce and not by their pixel indices.
  vga.frame.palette[9] = 0x3F;  // same pixels, another colour
  backend_.Present(vga.frame);
  EXPECT_EQ(backend_.uploads(), 2);
  EXPECT_EQ(Pixel(320, 10), (Rgb{0xFF, 0xFF, 0xFF}));
  // Hidden and shown again: the same frame is drawn again without another upload.
  backend_.ReturnToText();
  EXPECT_FALSE(backend_.visible());
  backend_.EnterGraphics(640, 480);
  backend_.Present(vga.frame);
  EXPECT_EQ(backend_.uploads(), 2);
  EXPECT_EQ(Pixel(320, 10), (Rgb{0xFF, 0xFF, 0xFF}));
}

// The window takes the size of each mode's shape, keeps a size the user chose while the shape stays,
// and carries the caption in its title.
TEST_F(SdlBackendTest, SizedToTheModeAndTitledWithTheCaption) {
  auto size = [&] {
    WindowSize got;
    SDL_GetWindowSize(backend_.window(), &got.width, &got.height);
    return got;
  };
  PatternFrame vga(640, 480, [](int x, int y) { return Pattern(x, y, 640, 480); });
  PatternFrame ega(640, 350, [](int x, int y) { return Pattern(x, y, 640, 350); });
  PatternFrame svga(800, 600, [](int x, int y) { return Pattern(x, y, 800, 600); });
  svga.frame.caption = "SVGA  MAP1  W\x94rld";  // CP437 94h is \u00f6
  // There is no EnterGraphics call in this test: Present alone sizes, titles and shows the window.
  backend_.Present(svga.frame);
  EXPECT_EQ(size(), (WindowSize{800, 600}));
  EXPECT_STREQ(SDL_GetWindowTitle(backend_.window()), "SVGA  MAP1  W\u00f6rld \u2014 mapdupe");
  EXPECT_EQ(backend_.image_rect(), (FitRect{0, 0, 800, 600}));
  EXPECT_EQ(Pixel(400, 590), PaletteValueToRgb(0x3C));

  // This frame has no caption, so the title of the previous frame must not linger.
  backend_.Present(ega.frame);
  EXPECT_EQ(size(), (WindowSize{640, 480}));
  EXPECT_STREQ(SDL_GetWindowTitle(backend_.window()), "mapdupe");
  // Stands for the user dragging the window to a size that no mode asks for.
  SDL_SetWindowSize(backend_.window(), 900, 500);
  backend_.Present(vga.frame);
  EXPECT_EQ(size(), (WindowSize{900, 500})) << "640x480 wants the window 640x350 had";
  // 800x600 differs from the 640x480 last given for a mode, so the size the user chose is given
  // up.
  backend_.Present(svga.frame);
  EXPECT_EQ(size(), (WindowSize{800, 600}));
}

TEST(WindowTitleTest, CaptionThenProgram) {
  EXPECT_EQ(WindowTitle("EGA   MAP1  World"), "EGA   MAP1  World \u2014 mapdupe");
  EXPECT_EQ(WindowTitle("\x01\x1b"), "\u263a\u2190 \u2014 mapdupe");  // control codes as their glyphs
  EXPECT_EQ(WindowTitle(""), "mapdupe");
}

TEST_F(SdlBackendTest, KeysOfTheWindowAreTheKeyboard) {
  PatternFrame vga(640, 480, [](int, int) { return 1; });
  backend_.EnterGraphics(640, 480);
  backend_.Present(vga.frame);
  EXPECT_TRUE(backend_.ProvidesKeys());

  Push(SDLK_RETURN);
  Push(SDLK_F1);
  Push(SDLK_a);  // its character comes as text
  PushText("a");
  Push(SDLK_a, KMOD_LALT);
  PushText("a");         // dropped: Alt+A has no character
  PushText("\xC3\xA9");  // é, CP437 82h
  Push(SDLK_F11);        // full screen, not a key for the program
  // Each press without a character gives two codes, 0 and a scan code: F1 gives 0, 0x3B and Alt+A
  // gives 0, 0x1E. The plain A press adds nothing itself, so 'a' appears once, from its text
  // event.
  EXPECT_EQ(Keys(), (std::vector<int>{13, 0, 0x3B, 'a', 0, 0x1E, 0x82}));
  EXPECT_NE(SDL_GetWindowFlags(backend_.window()) & SDL_WINDOW_FULLSCREEN, 0u);
  // The same toggle by its other key, with the right Alt. It must leave full screen and deliver no
  // 13.
  Push(SDLK_RETURN, KMOD_RALT);
  EXPECT_EQ(Keys(), std::vector<int>{});
  EXPECT_EQ(SDL_GetWindowFlags(backend_.window()) & SDL_WINDOW_FULLSCREEN, 0u);

  // Closing the window is Escape, and hides it until the next graphics mode.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(backend_.window());
  SDL_PushEvent(&close);
  // ReadKey handles the queued close event itself, so no KeyWaiting call is needed first.
  EXPECT_EQ(backend_.ReadKey(), 27);
  EXPECT_FALSE(backend_.visible());

  // Keys typed before the window is shown again are dropped.
  Push(SDLK_x);
  backend_.EnterGraphics(640, 480);
  backend_.Present(vga.frame);
  EXPECT_TRUE(backend_.visible());
  EXPECT_EQ(Keys(), std::vector<int>{});
}

// The translation depends only on its two arguments, so this test needs no window and no SDL
// video.
TEST(TranslateWindowKeyTest, DosCodes) {
  struct Case {
    SDL_Keycode key;
    uint16_t mod;
    std::vector<int> codes;
    bool toggle;
  };
  // Several rows check the ends of a run of codes. F1 to F10 run from 0x3B to 0x3B + 9 = 0x44,
  // with F12 outside that run. Alt+1 to Alt+0 run from 0x78 to 0x81, with 0 counted as the tenth
  // digit. Ctrl+letter is the letter's place in the alphabet, 3 for C and 26 for Z.
  const Case cases[] = {
      {SDLK_RETURN, KMOD_NONE, {13}, false},
      {SDLK_KP_ENTER, KMOD_NONE, {13}, false},
      {SDLK_ESCAPE, KMOD_NONE, {27}, false},
      {SDLK_BACKSPACE, KMOD_NONE, {8}, false},
      {SDLK_TAB, KMOD_NONE, {9}, false},
      {SDLK_TAB, KMOD_LSHIFT, {0, 0x0F}, false},
      {SDLK_F1, KMOD_NONE, {0, 0x3B}, false},
      {SDLK_F10, KMOD_NONE, {0, 0x44}, false},
      {SDLK_F12, KMOD_NONE, {0, 0x86}, false},
      {SDLK_UP, KMOD_NONE, {0, 0x48}, false},
      {SDLK_DOWN, KMOD_NONE, {0, 0x50}, false},
      {SDLK_LEFT, KMOD_NONE, {0, 0x4B}, false},
      {SDLK_RIGHT, KMOD_NONE, {0, 0x4D}, false},
      {SDLK_HOME, KMOD_NONE, {0, 0x47}, false},
      {SDLK_END, KMOD_NONE, {0, 0x4F}, false},
      {SDLK_PAGEUP, KMOD_NONE, {0, 0x49}, false},
      {SDLK_PAGEDOWN, KMOD_NONE, {0, 0x51}, false},
      {SDLK_INSERT, KMOD_NONE, {0, 0x52}, false},
      {SDLK_DELETE, KMOD_NONE, {0, 0x53}, false},
      {SDLK_c, KMOD_LCTRL, {3}, false},
      {SDLK_z, KMOD_RCTRL, {26}, false},
      {SDLK_q, KMOD_LALT, {0, 0x10}, false},
      {SDLK_m, KMOD_LALT, {0, 0x32}, false},
      {SDLK_1, KMOD_LALT, {0, 0x78}, false},
      {SDLK_0, KMOD_LALT, {0, 0x81}, false},
      {SDLK_q, KMOD_RALT, {}, false},  // AltGr: the layout's character comes as text
      {SDLK_a, KMOD_NONE, {}, false},
      {SDLK_a, KMOD_LSHIFT, {}, false},
      {SDLK_LSHIFT, KMOD_LSHIFT, {}, false},
      {SDLK_F11, KMOD_NONE, {}, true},
      {SDLK_RETURN, KMOD_LALT, {}, true},
      {SDLK_KP_ENTER, KMOD_RALT, {}, true},
  };
  for (const Case& c : cases) {
    const WindowKey key = TranslateWindowKey(c.key, c.mod);
    // Only the first count codes are compared, so a key that delivers nothing matches an empty
    // list, while the leading 0 of a two-code key is still checked.
    EXPECT_EQ(std::vector<int>(key.codes, key.codes + key.count), c.codes)
        << SDL_GetKeyName(c.key) << " " << c.mod;
    EXPECT_EQ(key.full_screen_toggle, c.toggle) << SDL_GetKeyName(c.key);
  }
}

TEST(SdlBackendStartTest, NeedsADisplayUnlessADriverIsNamed) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    // The value is copied before unsetenv, after which the pointer from getenv may no longer be
    // valid.
    saved.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    unsetenv(name);
  }
  setenv("DISPLAY", "", 1);
  {
    platform::Console console(-1, -1);
    SdlFrameBackend backend(console);
    std::string reason;
    // The checks in this block are EXPECT and not ASSERT: an ASSERT that failed would return from
    // the test before the loop below restores the environment for the tests that follow.
    EXPECT_FALSE(backend.Start(&reason));
    EXPECT_EQ(reason, "no graphical display: DISPLAY and WAYLAND_DISPLAY are not set");
    EXPECT_FALSE(backend.ProvidesKeys());
    backend.EnterGraphics(640, 480);  // harmless when not started
    backend.ReturnToText();
  }
  // Runs after the block above has destroyed the backend and console. Variables that were unset at
  // the start are unset again instead of being left empty.
  for (const Saved& s : saved) {
    if (s.value) {
      setenv(s.name, s.value->c_str(), 1);
    } else {
      unsetenv(s.name);
    }
  }
}

}  // namespace
}  // namespace display
