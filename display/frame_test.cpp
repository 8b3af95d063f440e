/*
 * Exercises a frame's way to its outputs: from palette values and planes to RGB bytes, from there
 * to PNG files read back through libpng, and onto windows and terminals as layout arithmetic.
 * Random planes and a slow per-pixel look-up serve as the reference for the fast conversion. The
 * fallback tests use fake devices that append to a shared log, so the order of starts, mode sets
 * and frames can be compared as a list, and they capture standard error to check the notices.
 * Tests that write files work in a temporary directory that is removed afterwards.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/adapter.h"
#include "display/backend_choice.h"
#include "display/display_unit.h"
#include "display/frame_backend.h"
#include "display/frame_rgb.h"
#include "display/present_png.h"
#include "platform/console.h"
#include "platform/runtime_stop.h"

namespace display {
namespace {

TEST(PaletteValueToRgbTest, AllSixtyFourValues) {
  for (int v = 0; v < 64; ++v) {
    // Bits 2, 1, 0 are the strong red, green, blue (AAh), bits 5, 4, 3 the weak ones (55h).
    const int r = ((v & 0x04) ? 0xAA : 0) + ((v & 0x20) ? 0x55 : 0);
    const int g = ((v & 0x02) ? 0xAA : 0) + ((v & 0x10) ? 0x55 : 0);
    const int b = ((v & 0x01) ? 0xAA : 0) + ((v & 0x08) ? 0x55 : 0);
    EXPECT_EQ(PaletteValueToRgb(static_cast<uint8_t>(v)),
              (Rgb{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)}))
        << "value " << v;
    EXPECT_EQ(PaletteValueToRgb(static_cast<uint8_t>(v | 0xC0)), PaletteValueToRgb(static_cast<uint8_t>(v)));
  }
  EXPECT_EQ(PaletteValueToRgb(0x14), (Rgb{0xAA, 0x55, 0x00}));  // brown
  EXPECT_EQ(PaletteValueToRgb(0x3F), (Rgb{0xFF, 0xFF, 0xFF}));
}

// A frame over random planes with a palette that gives each index its own colour.
struct TestFrame {
  // The same seed gives the same planes, so a failure can be repeated. Width must be a multiple of
  // 8, as the stride is width / 8 without rounding up. Do not copy a TestFrame: frame.planes
  // points into this object's vectors, and a copy would still point at the original's.
  TestFrame(uint16_t width, uint16_t height, uint32_t seed) {
    for (auto& plane : planes) {
      plane.resize(Adapter::kPlaneSize);
      for (auto& byte : plane) {
        // Unsigned arithmetic wraps modulo 2^32 here; the top byte is taken because the low bits
        // of such a generator repeat after short periods.
        seed = seed * 1664525 + 1013904223;
        byte = static_cast<uint8_t>(seed >> 24);
      }
    }
    frame.width = width;
    frame.height = height;
    frame.stride = width / 8;
    for (int n = 0; n < 4; ++n) frame.planes[n] = planes[n].data();
    frame.palette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  }
  // The reference look-up: one bit from each plane, plane n giving bit n. Pixel x = 10 lies in
  // byte 1, shifted right by 5, as bit 7 is the leftmost pixel.
  uint8_t Index(uint32_t x, uint32_t y) const {
    int index = 0;
    for (int n = 0; n < 4; ++n) index |= ((planes[n][y * frame.stride + x / 8] >> (7 - x % 8)) & 1) << n;
    return static_cast<uint8_t>(index);
  }
  std::array<std::vector<uint8_t>, 4> planes;
  Frame frame;
};

TEST(FrameToRgbTest, MatchesPixelByPixelLookUp) {
  for (auto [width, height] : {std::pair{640, 350}, std::pair{640, 480}, std::pair{800, 600}}) {
    TestFrame t(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                static_cast<uint32_t>(width + height));
    // Exactly the size of the image, with no room to spare, so the conversion must not write its
    // two spare bytes after the last pixel.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    FrameToRgb(t.frame, rgb.data());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb want = PaletteValueToRgb(t.frame.palette[t.Index(x, y)]);
        const uint8_t* got = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        // ASSERT stops at the first wrong pixel; EXPECT could report 480000 of them for 800x600.
        ASSERT_EQ((Rgb{got[0], got[1], got[2]}), want)
            << width << "x" << height << " pixel " << x << "," << y;
      }
    }
  }
}

// Reads a PNG back: its size, bit depth and colour type, and its RGB bytes.
struct PngImage {
  // Both stay 0 when ReadPng could not open or decode the file.
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0;
  std::vector<uint8_t> rgb;
};

// The libpng part of ReadPng; false when libpng reports an error.
bool DecodePng(FILE* file, PngImage* image) {
  // With no error handlers given, libpng reports an error by jumping back to the setjmp below.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // png and info are set before setjmp and not changed by this function until they are destroyed,
  // so both still hold their values when libpng jumps back here. The pixel vector belongs to the
  // caller, so the jump skips no destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image->width = png_get_image_width(png, info);
  image->height = png_get_image_height(png, info);
  image->bit_depth = png_get_bit_depth(png, info);
  image->color_type = png_get_color_type(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  image->rgb.resize(row_bytes * image->height);
  for (png_uint_32 y = 0; y < image->height; ++y) png_read_row(png, &image->rgb[row_bytes * y], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

PngImage ReadPng(const std::string& path) {
  PngImage image;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return image;
  // A decode that broke off may have filled in the size already; the reset makes the result look
  // like that of a missing file.
  if (!DecodePng(file, &image)) image = PngImage{};
  std::fclose(file);
  return image;
}

class PngBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (std::filesystem::temp_directory_path() / "display-png-XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the writable name.data().
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    root_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(PngBackendTest, NumberedFramesOfTheModesSizeReadBack) {
  const std::string dir = (root_ / "frames").string();  // created: only the directory itself
  PngFrameBackend backend(dir);
  TestFrame ega(640, 350, 1), svga(800, 600, 2);
  backend.Present(ega.frame);
  backend.Present(svga.frame);
  EXPECT_EQ(backend.frames_written(), 2);

  const PngImage first = ReadPng(dir + "/frame-0001.png");
  EXPECT_EQ(first.width, 640u);
  // The file keeps the mode's own 350 rows; the 4:3 shape is applied for windows and terminals.
  EXPECT_EQ(first.height, 350u);
  EXPECT_EQ(first.bit_depth, 8);
  EXPECT_EQ(first.color_type, PNG_COLOR_TYPE_RGB);
  const PngImage second = ReadPng(dir + "/frame-0002.png");
  ASSERT_EQ(second.width, 800u);
  ASSERT_EQ(second.height, 600u);
  // The corners catch a wrong row length or order; 321 is the second pixel of its byte, away from
  // a byte boundary.
  for (auto [x, y] :
       {std::pair{0, 0}, std::pair{799, 0}, std::pair{0, 599}, std::pair{799, 599}, std::pair{321, 77}}) {
    const uint8_t* got = &second.rgb[(static_cast<size_t>(y) * 800 + x) * 3];
    EXPECT_EQ((Rgb{got[0], got[1], got[2]}), PaletteValueToRgb(svga.frame.palette[svga.Index(x, y)]))
        << "pixel " << x << "," << y;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/frame-0003.png"));

  // A new run numbers from 0001 again.
  PngFrameBackend again(dir);
  again.Present(svga.frame);
  // This file was 640 wide before, so a width of 800 proves it was replaced.
  EXPECT_EQ(ReadPng(dir + "/frame-0001.png").width, 800u);
}

// A directory that cannot be made or written ends the frames, never the run; a missing parent is
// not made.
TEST_F(PngBackendTest, AnUnusableDirectoryEndsTheFramesNotTheRun) {
  const std::filesystem::path file = root_ / "plain-file";
  std::ofstream(file) << "x";
  // A plain file in place of the directory, a path below that file, and a directory whose parent
  // is missing.
  for (const std::filesystem::path& dir : {file, file / "sub", root_ / "missing" / "frames"}) {
    SCOPED_TRACE(dir);
    TestFrame t(640, 350, 3);
    PngFrameBackend backend(dir.string());
    backend.Present(t.frame);
    // The second call checks that a backend that could not write still takes frames without ending
    // the run.
    backend.Present(t.frame);
    EXPECT_EQ(backend.frames_written(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(root_ / "missing"));
}

// What a PNG may replace is what we made: a file WritePng wrote carries the marker, one of another
// program (no text chunk, another "Software" text, or ours only in part) does not, and a frame name
// that holds one is left as it is and ends the frame output.
TEST_F(PngBackendTest, OnlyAPngOfOursIsReplaced) {
  const std::string ours = (root_ / "ours.png").string();
  const std::vector<uint8_t> rgb(4 * 3 * 3, 0x40);
  ASSERT_EQ(WritePng(ours, 4, 3, rgb.data(), "maptool"), 0);
  std::ifstream in(ours, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The length is given because the literal holds a zero byte between keyword and text: 12 + 1 +
  // 21 = 34.
  ASSERT_NE(bytes.find(std::string("tEXtSoftware\0solmark-tools maptool", 34)), std::string::npos);
  EXPECT_EQ(ReadPng(ours).width, 4u);

  std::vector<uint8_t> unmarked;
  ASSERT_EQ(EncodeSmallPngToMemory(4, 3, rgb.data(), &unmarked), 0);
  const auto retext = [&](const std::string& text) {  // the same length, so the chunk stays whole
    // The chunk's CRC stays as it was, so the mapdupe case also shows that PngOwnership does not
    // insist on a matching one.
    std::string changed = bytes;
    changed.replace(changed.find("solmark-tools maptool"), text.size(), text);
    return changed;
  };
  // An empty answer means the file is ours. The marker is the words before the program name
  // together with the blank, so mapdupe passes and an X for the blank does not. Forty bytes hold
  // the 8-byte signature, the 25-byte header chunk and 7 bytes of the next chunk, too few for any
  // text.
  const std::pair<std::string, const char*> cases[] = {
      {bytes, ""},
      {retext("solmark-tools mapdupe"), ""},
      {std::string(unmarked.begin(), unmarked.end()), "is a PNG file of another program"},
      {retext("another painter 1.0.x"), "is a PNG file of another program"},
      {retext("solmark-toolsXmaptool"), "is a PNG file of another program"},
      {bytes.substr(0, 40), "is a PNG file of another program"},
      {"notes", "is not a PNG file"},
  };
  for (const auto& [head, expected] : cases) EXPECT_EQ(PngOwnership(head), expected) << head.size();

  const std::string foreign = (root_ / "frames" / "frame-0001.png").string();
  std::filesystem::create_directory(root_ / "frames");
  std::ofstream(foreign, std::ios::binary) << std::string(unmarked.begin(), unmarked.end());
  std::string why;
  EXPECT_TRUE(MayReplaceWithPng(ours, {}, &why)) << why;
  EXPECT_FALSE(MayReplaceWithPng(foreign, {}, &why));
  EXPECT_EQ(why, "is a PNG file of another program");
  PngFrameBackend backend((root_ / "frames").string());
  TestFrame frame(640, 350, 1);
  backend.Present(frame.frame);
  // The backend stops rather than moving on to the next number.
  EXPECT_TRUE(backend.stopped());
  EXPECT_EQ(backend.frames_written(), 0);
  EXPECT_EQ(ReadPng(foreign).width, 4u);
}

// An image of at most 16 colours goes into memory as a 4-bit palette PNG, one of up to 256 as an
// 8-bit palette PNG, one of more as 8-bit RGB; each decodes to the same pixels (an odd width too).
TEST(EncodeSmallPngTest, PaletteForUpTo256ColoursRgbBeyond) {
  for (const int colours : {1, 16, 17, 256, 257}) {
    SCOPED_TRACE(colours);
    // 297 pixels, enough for all 257 colours to occur. At 4 bits a pixel the odd width leaves half
    // a byte unused at the end of each row.
    const uint32_t width = 33, height = 9;
    std::vector<uint8_t> rgb;
    for (uint32_t i = 0; i < width * height; ++i) {
      // Red alone tells colours 0 to 255 apart; colour 256 has red 0 again and differs from colour
      // 0 in green and blue.
      const int c = static_cast<int>(i) % colours;
      rgb.insert(rgb.end(),
                 {static_cast<uint8_t>(c), static_cast<uint8_t>(255 - c / 2), static_cast<uint8_t>(c / 256)});
    }
    std::vector<uint8_t> png;
    ASSERT_EQ(EncodeSmallPngToMemory(width, height, rgb.data(), &png), 0);
    // Bit depth and colour type follow the 8-byte signature, the chunk's length and type (4 each)
    // and width and height (4 each), which puts them at offsets 24 and 25.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], colours <= 16 ? 4 : 8);                                         // bit depth
    EXPECT_EQ(png[25], colours <= 256 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB);  // colour type
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // Asking for RGB makes libpng expand the palette, so all variants compare with the same source
    // bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
    EXPECT_EQ(decoded, rgb);
  }
}

// Checks which backend a setting picks, and that a setting that cannot be used gives the none
// backend and a notice of one line. The names are case-sensitive, and png: needs a directory after
// it.
TEST(MakeFrameBackendTest, Settings) {
  struct Case {
    const char* setting;
    DisplayEnvironment env;
    const char* name;
    bool notice;
  };
  const DisplayEnvironment bare{false}, desk{true};
  const Case cases[] = {
      // Unset: the window first where there is a display, the terminal after it or alone.
      {"", bare, "terminal", false},
      {"", desk, HaveWindowBackend() ? "window" : "terminal", false},
      {"none", desk, "none", false},
      {"png:shots", desk, "png", false},
      // Before the first graphics mode nothing is started: the name is the first choice's.
      {"window", bare, "window", false},
      {"terminal", bare, "terminal", false},
      {"png:", bare, "none", true},
      {"sdl", bare, "none", true},
      {"PNG:x", bare, "none", true},
      {"Window", bare, "none", true},
  };
  platform::Console console(-1, -1);
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const std::unique_ptr<FrameBackend> backend = MakeFrameBackend(c.setting, c.env, console);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(backend->name(), c.name) << c.setting;
    EXPECT_EQ(!err.empty(), c.notice) << c.setting;
    if (c.notice) {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
  }
  const std::unique_ptr<FrameBackend> png = MakeFrameBackend("png:shots", DisplayEnvironment{}, console);
  EXPECT_EQ(static_cast<PngFrameBackend*>(png.get())->directory(), "shots");
  // An unknown setting is named in its shown form: a control byte as its glyph, UTF-8 as it is.
  for (const auto& [setting, shown] :
       {std::pair<std::string, std::string>{"x\x1b[2Jy", "x\u2190[2Jy"}, {"caf\xC3\xA9", "caf\xC3\xA9"}}) {
    testing::internal::CaptureStderr();
    MakeFrameBackend(setting, DisplayEnvironment{}, console);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MAPDUPE_DISPLAY=" + shown +
                  " is not known (none, png:DIR, window, terminal); frames are not shown.\n");
  }
}

TEST(FitAspectTest, LargestCentredRectangle) {
  struct Case {
    ShownAspect aspect;
    int area_width, area_height, unit_width, unit_height;
    FitRect want;
  };
  // With cells of 9x18 in 200x50, full width would need 75 rows, so height is 50 and width 3600 /
  // 27, rounded to 133. The last case has products that would overflow 32-bit arithmetic. An empty
  // area or aspect, or a unit without size, gives an empty rectangle.
  const Case cases[] = {
      {{4, 3}, 640, 480, 1, 1, {0, 0, 640, 480}},
      {{4, 3}, 900, 500, 1, 1, {116, 0, 667, 500}},  // wide: bars left and right
      {{4, 3}, 640, 700, 1, 1, {0, 110, 640, 480}},  // tall: bars above and below
      {{4, 3}, 100, 40, 1, 2, {0, 1, 100, 38}},      // cells of 1:2
      {{4, 3}, 60, 30, 1, 2, {0, 3, 60, 23}},        // 22.5 rows round to 23
      {{4, 3}, 200, 50, 9, 18, {33, 0, 133, 50}},    // known cell size, height-bound
      {{800, 600}, 1, 1, 1, 1, {0, 0, 1, 1}},        // never empty for a real area
      {{4, 3}, 0, 480, 1, 1, {}},
      {{4, 3}, 640, -5, 1, 1, {}},
      {{0, 3}, 640, 480, 1, 1, {}},
      {{4, 3}, 640, 480, 0, 1, {}},
      {{4, 3}, 2147483647, 2147483647, 1, 1, {0, 268435456, 2147483647, 1610612735}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitAspect(c.aspect, c.area_width, c.area_height, c.unit_width, c.unit_height), c.want)
        << c.area_width << "x" << c.area_height << " units " << c.unit_width << ":" << c.unit_height;
  }
  // 640x350 is shown as a 4:3 monitor showed it; the other modes have square pixels.
  EXPECT_EQ(ShownAspectOf(640, 350), (ShownAspect{4, 3}));
  EXPECT_EQ(ShownAspectOf(640, 480), (ShownAspect{640, 480}));
  EXPECT_EQ(ShownAspectOf(800, 600), (ShownAspect{800, 600}));
}

TEST(WindowSizeForTest, TheModesShape) {
  EXPECT_EQ(WindowSizeFor(640, 350), (WindowSize{640, 480}));  // tall pixels: a 4:3 window
  EXPECT_EQ(WindowSizeFor(640, 480), (WindowSize{640, 480}));
  EXPECT_EQ(WindowSizeFor(800, 600), (WindowSize{800, 600}));
  EXPECT_EQ(WindowSizeFor(0, 0), (WindowSize{}));
}

TEST(LayOutTerminalTest, TextOnRowsOfItsOwnAndTheWholePictureInTheRest) {
  // The viewer's lines: a caption of 18 and the help line of 42 characters, both centred on 640 pixels.
  const FrameText caption{248, 1, 14, "ABCDEFGHIJKLMNOPQR", {}};
  // 248 + 4 * 18 and 152 + 4 * 42 are both 320, the middle of the frame.
  const FrameText help{152, 20, 14, "press enter for next map, escape to return", {}};
  // 2 * 460 + 14 is 934, not below 480, so this line belongs under the picture.
  const FrameText low{0, 460, 14, "bottom", {}};
  struct Case {
    std::string what;
    uint16_t width, height;
    std::vector<FrameText> texts;
    int columns, rows;
    bool keep_last_row_free;
    TerminalLayout want;
  };
  // In 80x24 the full width would need 30 rows; with 22 left the width is 22 * 2 * 4 / 3, rounded
  // to 59, at column 10. In 40 columns the help line breaks after 35 characters, making three text
  // rows and 15 picture rows, a block of 18 that starts at row 3 of 24. In 20x3 the middle column
  // is 4, which would put the two parts of the cut line at -6 and -1, so both are moved to column
  // 0.
  const Case cases[] = {
      {"80x24: all 480 rows in the 22 rows under the text",
       640,
       480,
       {caption, help},
       80,
       24,
       false,
       {{10, 2, 59, 22}, {{0, 31, caption.text}, {1, 19, help.text}}}},
      {"the three centred together",
       640,
       480,
       {caption, help},
       100,
       40,
       false,
       {{0, 2, 100, 38}, {{0, 41, caption.text}, {1, 29, help.text}}}},
      {"tall pixels: 640x350 is 4:3 as well",
       640,
       350,
       {help, caption},
       100,
       40,
       false,
       {{0, 2, 100, 38}, {{0, 41, caption.text}, {1, 29, help.text}}}},
      {"an image keeps the last row free",
       640,
       480,
       {caption, help},
       80,
       24,
       true,
       {{12, 2, 56, 21}, {{0, 31, caption.text}, {1, 19, help.text}}}},
      {"a line in the lower half goes below",
       640,
       480,
       {low, caption},
       100,
       40,
       true,
       {{0, 1, 100, 38}, {{0, 41, caption.text}, {39, 1, "bottom"}}}},
      {"the help line wraps at a blank in 40 columns",
       640,
       480,
       {caption, help},
       40,
       24,
       false,
       {{0, 6, 40, 15},
        {{3, 11, caption.text}, {4, 3, "press enter for next map, escape to"}, {5, 17, "return"}}}},
      {"a line without blanks is cut into rows",
       640,
       480,
       {FrameText{0, 1, 14, std::string(30, 'w'), {}}},
       20,
       3,
       false,
       {{8, 2, 3, 1}, {{0, 0, std::string(20, 'w')}, {1, 0, std::string(10, 'w')}}}},
      {"no room for the picture", 640, 480, {caption, help}, 80, 1, false, {{}, {{0, 31, caption.text}}}},
      {"empty lines take no row",
       640,
       480,
       {FrameText{0, 100, 14, "", {}}},
       100,
       40,
       false,
       {{0, 1, 100, 38}, {}}},
      {"no terminal", 640, 480, {caption}, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    const TerminalLayout got =
        LayOutTerminal(c.width, c.height, c.texts, c.columns, c.rows, 1, 2, c.keep_last_row_free);
    EXPECT_EQ(got.picture, c.want.picture) << c.what;
    EXPECT_EQ(got.text, c.want.text) << c.what;
  }
}

// A device that starts or not as told, and records what reaches it.
class FakeDevice : public DeviceFrameBackend {
 public:
  FakeDevice(std::string device, bool starts, std::vector<std::string>* log)
      : device_(std::move(device)), starts_(starts), log_(log) {}
  std::string_view name() const override { return device_; }
  std::string_view device() const override { return device_; }
  // Logs before answering, so failed starts show too. The bell byte in the reason lets the tests
  // check that notices show it as a glyph.
  bool Start(std::string* reason) override {
    log_->push_back(device_ + " start");
    if (!starts_) *reason = "no \x07luck";
    return starts_;
  }
  void EnterGraphics(uint16_t width, uint16_t height) override {
    log_->push_back(device_ + " enter " + std::to_string(width) + "x" + std::to_string(height));
  }
  void ReturnToText() override { log_->push_back(device_ + " text"); }
  void Present(const Frame&) override { log_->push_back(device_ + " present"); }
  bool ProvidesKeys() const override { return true; }
  // Differs from the 27 given when there is no device, so a test can tell whether the call got
  // through.
  uint8_t ReadKey() override { return 'k'; }

 private:
  std::string device_;
  bool starts_;
  std::vector<std::string>* log_;
};

// A library's message is cut before a character that does not fit, so the rest stays plain UTF-8.
TEST(PrintableTextTest, CutsBetweenCharacters) {
  const std::string head(198, 'a');
  // The bullet takes bytes 198 to 200, one past the limit of 200 bytes, so the cut steps back from
  // offset 200 to 198 and drops it whole.
  EXPECT_EQ(PrintableText(head + "\xE2\x80\xA2 tail"), head);
  // The bell and the blank fill the 200 bytes; the limit counts bytes before conversion, so the
  // three-byte glyph makes the result 202 long.
  EXPECT_EQ(PrintableText(head + "\x07 tail"), head + "\u2022 ");
}

TEST(FallbackFrameBackendTest, UsesTheFirstDeviceThatStartsAndSaysSoOnce) {
  struct Case {
    bool window_starts, terminal_starts;
    const char* name;
    std::vector<std::string> log;
    const char* notice;
  };
  // Each log lists the calls expected over two mode sets, two frames and the return to text. With
  // no device the starts appear once and nothing after them, since failed devices are not tried
  // again.
  const Case cases[] = {
      {true,
       true,
       "window",
       {"window start", "window enter 640x350", "window present", "window enter 640x480", "window present",
        "window text"},
       ""},
      {false,
       true,
       "terminal",
       {"window start", "terminal start", "terminal enter 640x350", "terminal present",
        "terminal enter 640x480", "terminal present", "terminal text"},
       "MAPDUPE_DISPLAY: no window (no \u2022luck); showing maps in the terminal.\n"},
      {false,
       false,
       "none",
       {"window start", "terminal start"},
       "MAPDUPE_DISPLAY: no window (no \u2022luck), no terminal (no \u2022luck); maps are not shown.\n"},
  };
  for (const Case& c : cases) {
    // Declared before the backend so that it is destroyed after the devices that write to it.
    std::vector<std::string> log;
    std::vector<std::unique_ptr<DeviceFrameBackend>> devices;
    devices.push_back(std::make_unique<FakeDevice>("window", c.window_starts, &log));
    devices.push_back(std::make_unique<FakeDevice>("terminal", c.terminal_starts, &log));
    FallbackFrameBackend backend(std::move(devices));
    EXPECT_EQ(backend.name(), "window");
    EXPECT_FALSE(backend.ProvidesKeys()) << "nothing is started before the first graphics mode";
    EXPECT_TRUE(log.empty());
    testing::internal::CaptureStderr();
    backend.EnterGraphics(640, 350);
    backend.Present(Frame{});
    backend.EnterGraphics(640, 480);  // the choice is made once
    backend.Present(Frame{});
    backend.ReturnToText();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.notice) << c.name;
    EXPECT_EQ(log, c.log) << c.name;
    EXPECT_EQ(backend.name(), c.name);
    EXPECT_EQ(backend.ProvidesKeys(), std::string(c.name) != "none");
    EXPECT_EQ(backend.ReadKey(), std::string(c.name) != "none" ? 'k' : 27) << c.name;
  }
}

// The unit tells the backend about every mode set and the return to text mode.
TEST(FrameBackendHooksTest, DisplayUnitCallsThem) {
  std::vector<std::string> log;
  auto device = std::make_unique<FakeDevice>("window", true, &log);
  std::vector<std::unique_ptr<DeviceFrameBackend>> devices;
  devices.push_back(std::move(device));
  DisplayUnit unit(std::make_unique<FallbackFrameBackend>(std::move(devices)));
  unit.InitDisplay();
  unit.SelectDisplayMode(2);
  unit.EnterGraphicsMode();
  unit.SelectDisplayMode(0);
  unit.EnterGraphicsMode();
  unit.ReturnToTextMode();
  EXPECT_EQ(log, (std::vector<std::string>{"window start", "window enter 800x600", "window enter 640x350",
                                           "window text"}));
}

}  // namespace
}  // namespace display
