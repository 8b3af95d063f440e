// End-to-end runs of the installed mapdupe on real screens: the window backend on a private Xvfb
// server (screenshots compared with the png backend's frames, keys typed into the window) and the
// terminal backend in a private tmux server (cells read back, keys sent, the terminal's state after
// the run). Tests skip when Xvfb or tmux is not installed.
#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/backend_choice.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/screen/tmux_session.h"
#include "tests/support/png_read.h"
#if SCREEN_TESTS_HAVE_X11
#include <X11/keysym.h>

#include "tests/screen/x_display.h"
#endif

namespace {

using mapfile::Resolution;
using namespace std::chrono_literals;
using Rgb = std::array<uint8_t, 3>;

const char kPrompt[] = "[V]iew map, number-delete map#, [C]ontinue Search, [Q]uit - ";
// The window's titles while it shows the two maps of the group below.
const char kTitle3[] = "VGA   MAP3  Europe \u2014 mapdupe";
const char kTitle8[] = "EGA   MAP8  Europe \u2014 mapdupe";

// A map of the resolution: the top half in colour top, the bottom half in colour bottom with its left
// quarter in colour 8, so that the picture's edges and its middle line can be found on the screen.
bool WritePatternMap(e2e::TempDir& dir, const std::string& name, Resolution resolution, uint8_t top,
                     uint8_t bottom) {
  mapfile::MapDescription map;
  const mapfile::ImageSize size = mapfile::Dimensions(resolution);
  map.image.width = size.width;
  map.image.height = size.height;
  map.image.pixels.assign(static_cast<size_t>(size.width) * size.height, 0);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      map.image.at(x, y) = y < size.height / 2 ? top : (x < size.width / 4 ? 8 : bottom);
    }
  }
  map.trailer.projection = "POLAR";
  mapfile::PlaceKeyParameters({"45.0", "10.0", "20.0", "30.0"}, &map.trailer);
  map.trailer.name = "Europe";
  std::vector<uint8_t> bytes;
  std::string error;
  if (!mapfile::BuildMapFile(map, &bytes, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  return dir.WriteFile(name, bytes);
}

// A VGA map in colour 1 (0000ff) with bands of their own in its first and last 24 pixel rows: colour
// 13 (ffff55) under the caption and help line, colour 10 (00aa00) at the bottom.
bool WriteBandedMap(e2e::TempDir& dir, const std::string& name) {
  mapfile::MapDescription map;
  const mapfile::ImageSize size = mapfile::Dimensions(Resolution::kVga);
  map.image.width = size.width;
  map.image.height = size.height;
  map.image.pixels.assign(static_cast<size_t>(size.width) * size.height, 1);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      if (y < 24) map.image.at(x, y) = 13;
      if (y >= size.height - 24) map.image.at(x, y) = 10;
    }
  }
  map.trailer.projection = "POLAR";
  mapfile::PlaceKeyParameters({"45.0", "10.0", "20.0", "30.0"}, &map.trailer);
  map.trailer.name = "Europe";
  std::vector<uint8_t> bytes;
  std::string error;
  if (!mapfile::BuildMapFile(map, &bytes, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  return dir.WriteFile(name, bytes);
}

// The group of the tests: MAP3 (VGA, white over blue, or of the resolution first) and MAP8 (EGA,
// yellow over green). MAP3 is listed, and so shown, first.
void WriteGroup(e2e::TempDir& dir, Resolution first = Resolution::kVga) {
  ASSERT_TRUE(WritePatternMap(dir, "MAP3.EGA", first, 7, 1));
  ASSERT_TRUE(WritePatternMap(dir, "MAP8.EGA", Resolution::kEga, 5, 3));
}

e2e::RunOptions Options(std::string input, std::string display_setting) {
  e2e::RunOptions options;
  options.input = std::move(input);
  options.env = {{"TZ", "UTC"}, {"MAPDUPE_DISPLAY", std::move(display_setting)}};
  options.timeout = 60s;
  return options;
}

e2e::RunResult RunMapdupe(const e2e::TempDir& dir, const e2e::RunOptions& options) {
  return e2e::RunIn(dir, e2e::StagedProgram("mapdupe"), options);
}

#if SCREEN_TESTS_HAVE_X11
using Png = test_png::RgbImage;

using test_png::ReadPng;

// The png backend's frames of viewing the group: member 1, then member 2.
std::vector<Png> ReferenceFrames() {
  e2e::TempDir dir;
  WriteGroup(dir);
  const e2e::RunResult result = RunMapdupe(dir, Options("\nv\n\n\x1b\nq\n", "png:frames"));
  EXPECT_TRUE(result.exited && result.exit_code == 0) << result;
  return {ReadPng(dir.path() / "frames" / "frame-0001.png"),
          ReadPng(dir.path() / "frames" / "frame-0002.png")};
}

std::string Show(const Rgb& c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", c[0], c[1], c[2]);
  return text;
}

bool Near(const Rgb& a, const Rgb& b) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(a[i] - b[i]) > 8) return false;
  }
  return true;
}

// The smallest rectangle holding every pixel that is not black: the picture inside its letterbox.
display::FitRect NonBlackBox(const screen_test::Picture& picture) {
  int left = picture.width, top = picture.height, right = -1, bottom = -1;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Rgb c = picture.at(x, y);
      if (c[0] > 16 || c[1] > 16 || c[2] > 16) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Points of a frame inside its flat areas, as fractions of its size; two lie just above and below its
// middle line.
constexpr std::array<std::array<double, 2>, 7> kSamples = {
    {{0.05, 0.1}, {0.9, 0.3}, {0.1, 0.9}, {0.6, 0.75}, {0.95, 0.95}, {0.75, 0.47}, {0.75, 0.53}}};

struct Point {
  int x, y;
};

// Where the middle of frame pixel x, y lands when the frame is scaled into rect.
Point At(const display::FitRect& rect, const Png& frame, int x, int y) {
  return {rect.x + static_cast<int>((x + 0.5) * rect.width / frame.width),
          rect.y + static_cast<int>((y + 0.5) * rect.height / frame.height)};
}

// Compares the window's picture at the sampled points with the frame, the frame scaled into rect.
void ExpectShows(const screen_test::Picture& shot, const display::FitRect& rect, const Png& frame,
                 const std::string& what) {
  ASSERT_GT(frame.width, 0) << what;
  for (const auto& [fx, fy] : kSamples) {
    const int x = static_cast<int>(fx * frame.width);
    const int y = static_cast<int>(fy * frame.height);
    const Point w = At(rect, frame, x, y);
    ASSERT_LT(w.x, shot.width);
    ASSERT_LT(w.y, shot.height);
    EXPECT_TRUE(Near(shot.at(w.x, w.y), frame.at(x, y)))
        << what << ": frame (" << x << "," << y << ") " << Show(frame.at(x, y)) << ", window (" << w.x << ","
        << w.y << ") " << Show(shot.at(w.x, w.y));
  }
}

void ExpectBoxNear(const display::FitRect& got, const display::FitRect& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 2) << what;
  EXPECT_NEAR(got.y, want.y, 2) << what;
  EXPECT_NEAR(got.width, want.width, 2) << what;
  EXPECT_NEAR(got.height, want.height, 2) << what;
}

// ---- The window -------------------------------------------------------------------------------

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!display::HaveWindowBackend()) GTEST_SKIP() << "built without SDL2";
    if (!screen_test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<screen_test::XvfbServer>(1024, 768);
    ASSERT_FALSE(server_->display().empty()) << server_->error();
    client_ = std::make_unique<screen_test::XClient>(server_->display());
    ASSERT_TRUE(client_->ok()) << "cannot connect to " << server_->display();
  }

  // Runs mapdupe in dir on the private display while the test looks at its window.
  std::future<e2e::RunResult> Start(const e2e::TempDir& dir, std::string input,
                                    std::string setting = "window") {
    e2e::RunOptions options = Options(std::move(input), std::move(setting));
    options.env.push_back({"DISPLAY", server_->display()});
    options.env.push_back({"WAYLAND_DISPLAY", ""});
    return std::async(std::launch::async, [&dir, options] { return RunMapdupe(dir, options); });
  }

  std::unique_ptr<screen_test::XvfbServer> server_;
  std::unique_ptr<screen_test::XClient> client_;
};

// Each member in its mode, scaled into the window with the 4:3 shape; Enter steps, F11 toggles full
// screen without reaching the viewer, a key without a character code (F1) returns to the listing.
TEST_F(WindowTest, ShowsTheMapsWithTheirColoursAndShapeAndTakesTheKeys) {
  const std::vector<Png> frames = ReferenceFrames();
  ASSERT_EQ(frames[0].width, 640);
  ASSERT_EQ(frames[0].height, 480);
  ASSERT_EQ(frames[1].height, 350);

  e2e::TempDir dir;
  WriteGroup(dir);
  std::future<e2e::RunResult> run = Start(dir, "\nv\nq\n");
  const unsigned long window = client_->WaitForWindow(kTitle3, 30s);
  ASSERT_NE(window, 0u) << "no window";

  // Waits until the window shows frame pixel x, y of frame where the frame is scaled into rect.
  auto wait_for = [&](const display::FitRect& rect, const Png& frame, int x, int y) {
    const Point w = At(rect, frame, x, y);
    return client_->WaitUntilShows(window, w.x, w.y, frame.at(x, y), 10s);
  };

  // The VGA map in a 640x480 window: pixel for pixel.
  ASSERT_TRUE(client_->WaitForSize(window, 640, 480, 10s));
  const display::FitRect exact{0, 0, 640, 480};
  ASSERT_TRUE(wait_for(exact, frames[0], 320, 400));
  screen_test::Picture shot = client_->Capture(window);
  ExpectBoxNear(NonBlackBox(shot), exact, "VGA in 640x480");
  ExpectShows(shot, exact, frames[0], "VGA in 640x480");

  // A wide window: the picture keeps 4:3, letterboxed in the middle.
  client_->Resize(window, 900, 500);
  ASSERT_TRUE(client_->WaitForSize(window, 900, 500, 10s));
  const display::FitRect wide = display::FitAspect({4, 3}, 900, 500);
  ASSERT_EQ(wide, (display::FitRect{116, 0, 667, 500}));
  ASSERT_TRUE(wait_for(wide, frames[0], 2, 400));
  shot = client_->Capture(window);
  ExpectBoxNear(NonBlackBox(shot), wide, "VGA in 900x500");
  ExpectShows(shot, wide, frames[0], "VGA in 900x500");

  // Enter: the EGA map, 640x350 shown 4:3 with tall pixels, filling the same rectangle.
  client_->PressKey(window, XK_Return);
  ASSERT_TRUE(wait_for(wide, frames[1], 320, 300)) << "Enter did not step to the next map";
  EXPECT_TRUE(client_->WaitForTitle(window, kTitle8, 10s)) << client_->Title(window);
  int width = 0, height = 0;
  EXPECT_TRUE(client_->Size(window, &width, &height));
  EXPECT_EQ(width, 900) << "the size chosen stays while the shape does";
  shot = client_->Capture(window);
  ExpectBoxNear(NonBlackBox(shot), wide, "EGA in 900x500");
  ExpectShows(shot, wide, frames[1], "EGA in 900x500");

  // F11 toggles full screen (which needs a window manager to show) and never reaches the viewer:
  // the next Enter steps back to the first map.
  client_->PressKey(window, XK_F11);
  client_->PressKey(window, XK_F11);
  client_->PressKey(window, XK_Return);
  ASSERT_TRUE(wait_for(wide, frames[0], 320, 400)) << "F11 reached the viewer";

  // F1 (0, then scan code 3Bh) returns: the window goes and the dialogue goes on.
  client_->PressKey(window, XK_F1);
  EXPECT_TRUE(client_->WaitForNoWindow(kTitle3, 10s));
  const e2e::RunResult result = run.get();
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 0) << result;
  EXPECT_EQ(result.err, "");
  const std::string list = "MAP3     Polar    VGA";
  EXPECT_NE(result.out.find(std::string(kPrompt) + "\n\n" + list), std::string::npos)
      << "the listing follows the viewer\n"
      << result;
}

// Closing the window is Escape; the next view opens it again; the run never prints a notice. The
// default choice takes the window when there is a display.
TEST_F(WindowTest, ClosingTheWindowCountsAsEscape) {
  e2e::TempDir dir;
  WriteGroup(dir);
  std::future<e2e::RunResult> run = Start(dir, "\nv\nv\nq\n", "");
  unsigned long window = client_->WaitForWindow(kTitle3, 30s);
  ASSERT_NE(window, 0u);
  client_->Watch(window);
  for (int view = 1; view <= 2; ++view) {
    SCOPED_TRACE("view " + std::to_string(view));
    // A view shows the window, so it is mapped when the view is (again) waiting.
    ASSERT_EQ(client_->WaitForWindow(kTitle3, 30s), window);
    client_->RequestClose(window);
    ASSERT_TRUE(client_->WaitForUnmap(window, 10s));
  }
  const e2e::RunResult result = run.get();
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 0) << result;
  EXPECT_EQ(result.err, "");
  size_t prompts = 0;
  for (size_t at = result.out.find(kPrompt); at != std::string::npos; at = result.out.find(kPrompt, at + 1)) {
    ++prompts;
  }
  EXPECT_EQ(prompts, 3u) << result;
}

// Each map's window takes its mode's shape: 800x600 for SVGA, 640x480 for the 640x350 EGA map. F11
// without a window manager fills the screen with the picture letterboxed in it, and F11 again brings
// the window back.
TEST_F(WindowTest, SizedToEachModeAndFullScreenLetterboxed) {
  // A wide screen, so that full screen has bars.
  client_.reset();
  server_ = std::make_unique<screen_test::XvfbServer>(1280, 720);
  ASSERT_FALSE(server_->display().empty()) << server_->error();
  client_ = std::make_unique<screen_test::XClient>(server_->display());
  ASSERT_TRUE(client_->ok());
  e2e::TempDir dir;
  WriteGroup(dir, Resolution::kSvga);
  std::future<e2e::RunResult> run = Start(dir, "\nv\nq\n");
  const unsigned long window = client_->WaitForWindow("SVGA  MAP3  Europe \u2014 mapdupe", 30s);
  ASSERT_NE(window, 0u) << "no window";
  EXPECT_TRUE(client_->WaitForSize(window, 800, 600, 10s));
  ASSERT_TRUE(client_->WaitUntilShows(window, 400, 590, {0x00, 0x00, 0xFF}, 10s));

  client_->PressKey(window, XK_Return);
  ASSERT_TRUE(client_->WaitForTitle(window, kTitle8, 10s)) << client_->Title(window);
  EXPECT_TRUE(client_->WaitForSize(window, 640, 480, 10s));
  const Rgb yellow = {0xFF, 0xFF, 0x55};
  ASSERT_TRUE(client_->WaitUntilShows(window, 320, 100, yellow, 10s));

  client_->PressKey(window, XK_F11);
  ASSERT_TRUE(client_->WaitForSize(window, 1280, 720, 10s)) << "full screen";
  const display::FitRect full = display::FitAspect({4, 3}, 1280, 720);
  ASSERT_EQ(full, (display::FitRect{160, 0, 960, 720}));
  ASSERT_TRUE(client_->WaitUntilShows(window, 640, 700, {0x00, 0xFF, 0x00}, 10s)) << "drawn at the new size";
  const screen_test::Picture shot = client_->Capture(window);
  ExpectBoxNear(NonBlackBox(shot), full, "EGA full screen");
  EXPECT_TRUE(Near(shot.at(1100, 100), yellow)) << Show(shot.at(1100, 100));

  client_->PressKey(window, XK_F11);
  ASSERT_TRUE(client_->WaitForSize(window, 640, 480, 10s)) << "back from full screen";
  ASSERT_TRUE(client_->WaitUntilShows(window, 630, 470, {0x00, 0xFF, 0x00}, 10s));
  client_->PressKey(window, XK_Escape);
  const e2e::RunResult result = run.get();
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 0) << result;
}

// Keys typed in the terminal while the window shows a map act in the viewer (Enter steps, Escape
// returns) and never reach the prompt that follows.
TEST_F(WindowTest, KeysTypedInTheTerminalActInTheViewer) {
  if (!screen_test::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  e2e::TempDir dir;
  WriteGroup(dir);
  const std::string command =
      "'" + e2e::StagedProgram("mapdupe") + "'; echo $? > ../status.txt; exec sleep 600";
  screen_test::TmuxSession session(dir.root(), dir.path(), 100, 40,
                                   {{"MAPDUPE_DISPLAY", "window"},
                                    {"DISPLAY", server_->display()},
                                    {"WAYLAND_DISPLAY", ""},
                                    {"TZ", "UTC"}},
                                   command);
  ASSERT_TRUE(session.ok());
  auto wait_for_text = [&](const std::string& text) {
    // capture-pane drops the blanks at the ends of rows.
    const std::string visible = text.substr(0, text.find_last_not_of(' ') + 1);
    return session.WaitUntil([&] { return session.Text().find(visible) != std::string::npos; }, 20s);
  };
  ASSERT_TRUE(wait_for_text("Press any key when ready"));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(wait_for_text(kPrompt));
  session.SendKeys({"v", "Enter"});
  const unsigned long window = client_->WaitForWindow(kTitle3, 30s);
  ASSERT_NE(window, 0u) << session.Text();

  session.SendKeys({"Enter"});
  EXPECT_TRUE(client_->WaitForTitle(window, kTitle8, 10s)) << "Enter in the terminal did not step";
  session.SendKeys({"Escape"});
  ASSERT_TRUE(client_->WaitForNoWindow(kTitle8, 10s)) << "Escape in the terminal did not return";
  ASSERT_TRUE(wait_for_text(kPrompt));
  // The prompt waits for an answer of its own: nothing typed for the viewer answered it.
  std::this_thread::sleep_for(300ms);
  const std::string text = session.Text();
  const std::string last = text.substr(text.rfind("MAP8"));
  EXPECT_NE(last.find(std::string(kPrompt).substr(0, 40)), std::string::npos) << text;
  EXPECT_EQ(text.find("[V]iew"), text.rfind("[V]iew")) << "one prompt on the screen\n" << text;
  session.SendKeys({"q", "Enter"});
  ASSERT_TRUE(session.WaitUntil([&] { return std::filesystem::exists(dir.root() / "status.txt"); }, 20s))
      << session.Text();
}

#endif  // SCREEN_TESTS_HAVE_X11

// ---- Choosing and falling back (no display server needed) ---------------------------------------

// SDL starts only when a map is viewed: a run that views none is silent even when the display named
// cannot be reached; viewing falls back with one notice line and the dialogue is the same. Standard
// output is a pipe and the harness's programs have no controlling terminal, so no terminal shows a
// map either, and the line says so.
TEST(ScreenFallback, UnreachableDisplayFallsBackWithOneNoticeOnlyWhenViewing) {
  struct Case {
    std::string setting;
    std::string display;
    std::string input;
    std::string notice_start;  // "" for no notice
    std::string notice_end;
  };
  const std::string terminal =
      "no terminal (" +
      std::string(display::HaveTerminalBackend() ? "not on stdout, no /dev/tty"
                                                 : "this build has no terminal support") +
      "); maps are not shown.\n";
  const std::string view = "\nv\n\x1b\nq\n";
  const Case cases[] = {
      {"", ":65000", "\nq\n", "", ""},
      {"window", ":65000", "\nq\n", "", ""},
      // Without SDL2 in the build the default choice does not consider a window at all.
      {"", ":65000", view,
       display::HaveWindowBackend() ? "MAPDUPE_DISPLAY: no window (" : "MAPDUPE_DISPLAY: ", terminal},
      {"window", ":65000", view, "MAPDUPE_DISPLAY: no window (", "), " + terminal},
      {"terminal", ":65000", view, "MAPDUPE_DISPLAY: " + terminal, ""},
      // mapdupe | tee log where nothing can show a map: the line, and the same dialogue.
      {"", "", view, "MAPDUPE_DISPLAY: " + terminal, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("MAPDUPE_DISPLAY=" + c.setting + " DISPLAY=" + c.display + " input " +
                 testing::PrintToString(c.input));
    e2e::TempDir dir;
    WriteGroup(dir);
    e2e::RunOptions options = Options(c.input, c.setting);
    options.env.push_back({"DISPLAY", c.display});
    options.env.push_back({"WAYLAND_DISPLAY", ""});
    const e2e::RunResult result = RunMapdupe(dir, options);
    ASSERT_TRUE(result.exited) << result;
    EXPECT_EQ(result.exit_code, 0) << result;
    // The plug-ins load from the installed place: what failed is the device, not the loading.
    EXPECT_EQ(result.err.find("libsolmark-"), std::string::npos) << result.err;
    if (c.notice_start.empty() && c.notice_end.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.err.substr(0, c.notice_start.size()), c.notice_start) << result.err;
      ASSERT_GE(result.err.size(), c.notice_end.size());
      EXPECT_EQ(result.err.substr(result.err.size() - c.notice_end.size()), c.notice_end) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      if (c.notice_start.find("window") == std::string::npos) {
        EXPECT_LE(result.err.size(), 81u) << "one line of an 80-column terminal";
      }
    }
    e2e::TempDir same;
    WriteGroup(same);
    const e2e::RunResult plain = RunMapdupe(same, Options(c.input, "none"));
    EXPECT_EQ(result.out, plain.out) << "the dialogue does not depend on the display";
  }
}

// Without the plug-ins (as when the package's recommended graphics libraries are missing, their
// plug-ins cannot load) viewing falls back the same way, naming what is missing.
TEST(ScreenFallback, MissingPluginsFallBackWithOneNotice) {
  if (!display::HaveWindowBackend() || !display::HaveTerminalBackend()) {
    GTEST_SKIP() << "built without both backends";
  }
  e2e::TempDir empty;
  e2e::TempDir dir;
  WriteGroup(dir);
  e2e::RunOptions options = Options("\nv\n\x1b\nq\n", "window");
  options.env.push_back({"SOLMARK_PLUGIN_DIR", empty.path().string()});
  const e2e::RunResult result = RunMapdupe(dir, options);
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 0) << result;
  EXPECT_EQ(result.err,
            "MAPDUPE_DISPLAY: no window (libsolmark-window.so: No such file or directory), no terminal "
            "(libsolmark-terminal.so: No such file or directory); maps are not shown.\n");
  e2e::TempDir same;
  WriteGroup(same);
  EXPECT_EQ(result.out, RunMapdupe(same, Options("\nv\n\x1b\nq\n", "none")).out);
}

// ---- The terminal -------------------------------------------------------------------------------

// The colour a cell shows where the picture is flat: a blank shows its background, a full block its
// foreground.
std::string CellColour(const screen_test::Cell& cell) { return cell.text == "\u2588" ? cell.fg : cell.bg; }

class TerminalTest : public testing::Test {
 protected:
  static constexpr int kColumns = 100;
  static constexpr int kRows = 40;

  void SetUp() override {
    if (!display::HaveTerminalBackend()) GTEST_SKIP() << "built without libchafa";
    if (!screen_test::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    WriteGroup(dir_);
  }

  // Starts mapdupe in the pane through a shell that records the terminal's modes before and after it
  // and mapdupe's exit status; mapdupe's own pid goes to pid.txt.
  // env is set for mapdupe over the test's own variables (a true-colour terminal; tmux sets TERM
  // itself); pipe is a shell pipeline that mapdupe's standard output goes through.
  void StartSession(int columns = kColumns, int rows = kRows,
                    const std::vector<std::pair<std::string, std::string>>& env = {},
                    const std::string& pipe = "") {
    const std::string program = e2e::StagedProgram("mapdupe");
    std::string settings;
    for (const auto& [name, value] : env) settings += name + "='" + value + "' ";
    const std::string command = "trap : INT; stty -g > ../before.txt; " + settings +
                                "sh -c 'echo $$ > ../pid.txt; exec \"$0\"' '" + program + "'" + pipe +
                                "; echo $? > ../status.txt; stty -g > ../after.txt; exec sleep 600";
    session_ = std::make_unique<screen_test::TmuxSession>(
        dir_.root(), dir_.path(), columns, rows,
        std::vector<std::pair<std::string, std::string>>{
            {"MAPDUPE_DISPLAY", "terminal"}, {"COLORTERM", "truecolor"}, {"TZ", "UTC"}},
        command);
    ASSERT_TRUE(session_->ok()) << "tmux did not start";
  }

  bool WaitForText(const std::string& text) {
    // capture-pane drops the blanks at the ends of rows.
    const std::string visible = text.substr(0, text.find_last_not_of(' ') + 1);
    return session_->WaitUntil([&] { return session_->Text().find(visible) != std::string::npos; }, 20s);
  }

  // Waits until the cell at column x, row y shows colour.
  bool WaitForColour(int x, int y, const std::string& colour) {
    return session_->WaitUntil(
        [&] {
          return CellColour(session_->Cells()[static_cast<size_t>(y)][static_cast<size_t>(x)]) == colour;
        },
        20s);
  }

  // Waits until the cell at column x, row y shows any colour.
  bool WaitForColourAt(int x, int y) {
    return session_->WaitUntil(
        [&] {
          return !CellColour(session_->Cells()[static_cast<size_t>(y)][static_cast<size_t>(x)]).empty();
        },
        20s);
  }

  // The terminal after the program: normal screen, cursor shown, modes as before.
  void ExpectTerminalRestored() {
    ASSERT_TRUE(session_->WaitUntil([&] { return std::filesystem::exists(dir_.root() / "after.txt"); }, 20s));
    EXPECT_EQ(session_->Query("#{alternate_on}"), "0");
    EXPECT_EQ(session_->Query("#{cursor_flag}"), "1");
    EXPECT_EQ(ReadText("before.txt"), ReadText("after.txt")) << "terminal modes";
  }

  std::string ReadText(const std::string& name) {
    std::ifstream in(dir_.root() / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  pid_t ProgramPid() { return static_cast<pid_t>(std::atoi(ReadText("pid.txt").c_str())); }

  // Row row of the screen as plain text.
  std::string Row(int row) {
    std::istringstream text(session_->Text());
    std::string line;
    for (int n = 0; std::getline(text, line); ++n) {
      if (n == row) return line;
    }
    return "";
  }

  // Waits until row row shows text.
  bool WaitForRow(int row, const std::string& text) {
    return session_->WaitUntil([&] { return Row(row).find(text) != std::string::npos; }, 20s);
  }

  void ViewFirstMap() {
    ASSERT_TRUE(WaitForText("Press any key when ready"));
    session_->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForText(kPrompt));
    session_->SendKeys({"v", "Enter"});
    ASSERT_TRUE(session_->WaitUntil([&] { return session_->Query("#{alternate_on}") == "1"; }, 20s));
  }

  // One session in a terminal of columns x rows: the first map in the viewer, check on it (which may
  // step on through the group), then Escape and q, and the terminal as it was found. The session
  // ends either way, so that the next size starts afresh.
  void ViewAtSize(int columns, int rows, const std::function<void()>& check) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    StartSession(columns, rows);
    ViewFirstMap();
    if (!HasFatalFailure()) check();
    if (!HasFatalFailure()) {
      session_->SendKeys({"Escape"});
      EXPECT_TRUE(WaitForText(kPrompt));
      session_->SendKeys({"q", "Enter"});
      ExpectTerminalRestored();
    }
    std::filesystem::remove(dir_.root() / "after.txt");
    session_.reset();
  }

  e2e::TempDir dir_;
  std::unique_ptr<screen_test::TmuxSession> session_;
};

// The caption and help line on rows of their own above the picture, the whole frame keeping its shape
// in the rows left, in cells of 1:2 (tmux reports no pixel size); Enter shows the next map, Escape
// returns to the cleared listing.
TEST_F(TerminalTest, ShowsStepsReturnsAndRestoresTheTerminal) {
  StartSession();
  ViewFirstMap();
  // VGA and EGA (its tall pixels make it 4:3 as well) 100 x 38 cells under the two text rows.
  const display::FitRect cells{0, 2, 100, 38};
  ASSERT_TRUE(WaitForColour(70, cells.y + cells.height - 3, "0000ff")) << session_->Text();
  auto expect_picture = [&](const std::string& top, const std::string& low, const std::string& caption) {
    SCOPED_TRACE(caption);
    // Both centred, as on the screen of the mode.
    EXPECT_EQ(Row(cells.y - 2).find(caption), 50u - caption.size() / 2) << session_->Text();
    EXPECT_EQ(Row(cells.y - 1), "                             press enter for next map, escape to return");
    const std::vector<std::vector<screen_test::Cell>> screen = session_->Cells();
    const int bottom = cells.y + cells.height - 1;
    const int line = cells.y + cells.height / 2;  // the middle line of the map
    EXPECT_EQ(CellColour(screen[static_cast<size_t>(cells.y)][2]), top);
    EXPECT_EQ(CellColour(screen[static_cast<size_t>(cells.y)][50]), top) << "the picture under the caption";
    EXPECT_EQ(CellColour(screen[static_cast<size_t>(cells.y)][97]), top);
    EXPECT_EQ(CellColour(screen[static_cast<size_t>(bottom)][5]), "ff5555");
    EXPECT_EQ(CellColour(screen[static_cast<size_t>(bottom)][97]), low);
    EXPECT_EQ(CellColour(screen[static_cast<size_t>(line + 2)][80]), low);
    EXPECT_EQ(CellColour(screen[static_cast<size_t>(line - 2)][80]), top);
  };
  expect_picture("ffffff", "0000ff", "VGA   MAP3  Europe");

  session_->SendKeys({"Enter"});
  ASSERT_TRUE(WaitForColour(70, cells.y + cells.height - 3, "00ff00")) << "Enter did not step\n"
                                                                       << session_->Text();
  expect_picture("ffff55", "00ff00", "EGA   MAP8  Europe");

  session_->SendKeys({"Escape"});
  ASSERT_TRUE(session_->WaitUntil([&] { return session_->Query("#{alternate_on}") == "0"; }, 20s));
  ASSERT_TRUE(WaitForText(kPrompt));
  const std::string text = session_->Text();
  EXPECT_EQ(text.find("Press any key when ready"), std::string::npos) << "the screen was cleared\n" << text;
  EXPECT_EQ(text.substr(0, 22), "\nMAP3     Polar    VGA") << text;
  session_->SendKeys({"q", "Enter"});
  ExpectTerminalRestored();
  EXPECT_EQ(ReadText("status.txt"), "0\n");
}

// The caption and help line stay readable text in small and large terminals, directly above the
// picture.
TEST_F(TerminalTest, CaptionIsTextAtEverySize) {
  struct Case {
    int columns, rows;
    int caption_row;
  };
  // 80x24: the picture takes the 22 rows under the text; 160x50: 160 x 60 cells would not fit, so it
  // is 48 rows high and the text starts at row 0 as well; 60x40: 60 x 23 cells, the three centred.
  for (const Case& c : {Case{80, 24, 0}, Case{160, 50, 0}, Case{60, 40, 7}}) {
    ASSERT_NO_FATAL_FAILURE(ViewAtSize(c.columns, c.rows, [&] {
      ASSERT_TRUE(WaitForRow(c.caption_row, "VGA   MAP3  Europe")) << session_->Text();
      EXPECT_NE(Row(c.caption_row + 1).find("press enter for next map, escape to return"), std::string::npos)
          << session_->Text();
      ASSERT_TRUE(WaitForColour(c.columns / 2, c.caption_row + 3, "ffffff")) << "the picture under the text";
      session_->SendKeys({"Enter"});
      ASSERT_TRUE(session_->WaitUntil(
          [&] { return session_->Text().find("EGA   MAP8  Europe") != std::string::npos; }, 20s))
          << session_->Text();
    }));
  }
}

// Every row of the map is shown at every size: the band under the caption and help line, and the
// band at the bottom, across the picture's width.
TEST_F(TerminalTest, TheTopAndBottomRowsShowAtEverySize) {
  std::filesystem::remove(dir_.path() / "MAP3.EGA");
  ASSERT_TRUE(WriteBandedMap(dir_, "MAP3.EGA"));
  struct Case {
    int columns, rows;
    display::FitRect picture;  // 4:3 in cells of 1:2 under the two text rows
  };
  for (const Case& c : {Case{80, 24, {10, 2, 59, 22}}, Case{200, 60, {22, 2, 155, 58}}}) {
    ASSERT_NO_FATAL_FAILURE(ViewAtSize(c.columns, c.rows, [&] {
      const display::FitRect& p = c.picture;
      ASSERT_TRUE(WaitForColour(p.x + p.width / 2, p.y + p.height / 2, "0000ff")) << session_->Text();
      EXPECT_NE(Row(0).find("VGA   MAP3  Europe"), std::string::npos) << session_->Text();
      const std::vector<std::vector<screen_test::Cell>> screen = session_->Cells();
      for (const int x : {p.x, p.x + p.width / 2, p.x + p.width - 1}) {
        EXPECT_EQ(CellColour(screen[static_cast<size_t>(p.y)][static_cast<size_t>(x)]), "ffff55")
            << "top, column " << x;
        EXPECT_EQ(CellColour(screen[static_cast<size_t>(p.y + p.height - 1)][static_cast<size_t>(x)]),
                  "00aa00")
            << "bottom, column " << x;
      }
      EXPECT_EQ(CellColour(screen[static_cast<size_t>(p.y)][static_cast<size_t>(p.x) - 1]), "")
          << "left of it";
    }));
  }
}

// A terminal of 16 colours (the Linux console) shows each of the map's colours as its ANSI colour and
// no other: 0000ff (09h) bright blue, ffff55 bright yellow, 00aa00 green.
TEST_F(TerminalTest, SixteenColoursAreTheMapsOwn) {
  std::filesystem::remove(dir_.path() / "MAP3.EGA");
  ASSERT_TRUE(WriteBandedMap(dir_, "MAP3.EGA"));
  StartSession(80, 24, {{"TERM", "linux"}, {"COLORTERM", ""}});
  ViewFirstMap();
  const display::FitRect p{10, 2, 59, 22};
  ASSERT_TRUE(WaitForColourAt(p.x, p.y + p.height - 1)) << session_->Text();
  const std::vector<std::vector<screen_test::Cell>> screen = session_->Cells();
  std::set<std::string> shown;
  for (int y = p.y; y < p.y + p.height; ++y) {
    for (int x = p.x; x < p.x + p.width; ++x) {
      const screen_test::Cell& cell = screen[static_cast<size_t>(y)][static_cast<size_t>(x)];
      if (cell.text != " ") shown.insert(cell.fg);
      if (cell.text != "\u2588") shown.insert(cell.bg);
    }
  }
  EXPECT_EQ(shown, (std::set<std::string>{"i12", "i11", "i2"})) << session_->Text();
  session_->SendKeys({"Escape"});
  ASSERT_TRUE(WaitForText(kPrompt));
  session_->SendKeys({"q", "Enter"});
  ExpectTerminalRestored();
}

// mapdupe | tee log: the map is drawn on the controlling terminal, while the transcript goes down the
// pipe untouched by it.
TEST_F(TerminalTest, StandardOutputPipedDrawsOnTheControllingTerminal) {
  StartSession(kColumns, kRows, {}, " | tee ../log.txt");
  ViewFirstMap();
  ASSERT_TRUE(WaitForColour(70, 36, "0000ff")) << session_->Text();
  EXPECT_NE(Row(0).find("VGA   MAP3  Europe"), std::string::npos) << session_->Text();
  session_->SendKeys({"Escape"});
  ASSERT_TRUE(session_->WaitUntil([&] { return session_->Query("#{alternate_on}") == "0"; }, 20s));
  session_->SendKeys({"q", "Enter"});
  ExpectTerminalRestored();
  const std::string log = ReadText("log.txt");
  EXPECT_NE(log.find("MAP3     Polar    VGA"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << "no picture in the transcript";
}

// TERM=dumb: one line on standard error says why no map is shown, the first time only; the viewer then
// returns at once instead of waiting for a key nothing asks for, and the line stays on the screen.
TEST_F(TerminalTest, DumbTerminalSaysWhyOnceAndDoesNotWait) {
  StartSession(kColumns, kRows, {{"TERM", "dumb"}});
  ASSERT_TRUE(WaitForText("Press any key when ready"));
  session_->SendKeys({"Enter"});
  const std::string notice = "MAPDUPE_DISPLAY: no terminal (TERM=dumb has no colours); maps are not shown.";
  auto prompts = [&] {
    const std::string text = session_->Text();
    size_t count = 0;
    for (size_t at = text.find("[V]iew map"); at != std::string::npos; at = text.find("[V]iew map", at + 1)) {
      ++count;
    }
    return count;
  };
  ASSERT_TRUE(WaitForText(kPrompt));
  for (size_t view = 1; view <= 2; ++view) {
    session_->SendKeys({"v", "Enter"});
    // No key is sent: the prompt comes back by itself.
    ASSERT_TRUE(session_->WaitUntil([&] { return prompts() == view + 1; }, 20s)) << session_->Text();
  }
  const std::string text = session_->Text();
  EXPECT_NE(text.find(notice), std::string::npos) << text;
  EXPECT_EQ(text.find("MAPDUPE_DISPLAY"), text.rfind("MAPDUPE_DISPLAY")) << "once\n" << text;
  EXPECT_EQ(session_->Query("#{alternate_on}"), "0");
  session_->SendKeys({"q", "Enter"});
  ExpectTerminalRestored();
  EXPECT_EQ(ReadText("status.txt"), "0\n");
}

// Interrupted in the viewer, by Ctrl+C or by SIGTERM, the program leaves the terminal as it found it.
TEST_F(TerminalTest, InterruptedViewerRestoresTheTerminal) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "Ctrl+C" : "SIGTERM");
    std::filesystem::remove(dir_.root() / "after.txt");
    StartSession();
    ViewFirstMap();
    ASSERT_TRUE(WaitForColour(70, 36, "0000ff"));
    if (sig == SIGINT) {
      session_->SendKeys({"C-c"});
    } else {
      ASSERT_EQ(kill(ProgramPid(), SIGTERM), 0);
    }
    ExpectTerminalRestored();
    EXPECT_EQ(ReadText("status.txt"), std::to_string(128 + sig) + "\n");
    session_.reset();
  }
}

// A resize redraws the picture to the new size. Ctrl+Z in an interactive shell gives the terminal
// back to the shell until the job is brought back with fg, which redraws the picture.
TEST_F(TerminalTest, ResizeAndStopRedrawTheFrame) {
  std::ofstream(dir_.root() / "bashrc") << "PS1='ready$ '\n";
  session_ = std::make_unique<screen_test::TmuxSession>(dir_.root(), dir_.path(), kColumns, kRows,
                                                        std::vector<std::pair<std::string, std::string>>{},
                                                        "exec bash --rcfile ../bashrc --noprofile -i");
  ASSERT_TRUE(session_->ok());
  auto type = [&](const std::string& line) {
    ASSERT_TRUE(WaitForText("ready$"));
    session_->SendKeys({"-l", line});
    session_->SendKeys({"Enter"});
  };
  type("clear; stty -g > ../before.txt");
  type("MAPDUPE_DISPLAY=terminal COLORTERM=truecolor TZ=UTC '" + e2e::StagedProgram("mapdupe") + "'");
  ViewFirstMap();
  ASSERT_TRUE(WaitForColour(70, 36, "0000ff"));

  // 60 x 23 cells under the two text rows, from row 4.
  session_->Resize(60, 30);
  const display::FitRect small{0, 4, 60, 23};
  ASSERT_TRUE(WaitForRow(small.y - 2, "VGA   MAP3  Europe")) << "not redrawn after the resize\n"
                                                             << session_->Text();
  ASSERT_TRUE(WaitForColour(5, small.y, "ffffff"));
  EXPECT_EQ(CellColour(session_->Cells()[static_cast<size_t>(small.y + small.height - 1)][55]), "0000ff");
  EXPECT_EQ(CellColour(session_->Cells()[static_cast<size_t>(small.y + small.height)][55]), "");

  session_->SendKeys({"C-z"});
  ASSERT_TRUE(WaitForText("Stopped")) << session_->Text();
  EXPECT_EQ(session_->Query("#{alternate_on}"), "0");
  EXPECT_EQ(session_->Query("#{cursor_flag}"), "1");
  type("fg");
  ASSERT_TRUE(session_->WaitUntil([&] { return session_->Query("#{alternate_on}") == "1"; }, 20s));
  ASSERT_TRUE(WaitForColour(55, small.y + small.height - 1, "0000ff")) << "not redrawn after fg";
  EXPECT_NE(Row(small.y - 2).find("VGA   MAP3  Europe"), std::string::npos) << session_->Text();

  session_->SendKeys({"Escape"});
  ASSERT_TRUE(WaitForText(kPrompt));
  session_->SendKeys({"q", "Enter"});
  type("echo $? > ../status.txt; stty -g > ../after.txt");
  ExpectTerminalRestored();
  EXPECT_EQ(ReadText("status.txt"), "0\n");
}

}  // namespace
