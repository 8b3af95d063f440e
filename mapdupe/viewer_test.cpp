// Tests of the viewing cycle over a recording frame backend: which map each frame shows and in which
// mode, the notice screen for a map that cannot be shown, and Enter stepping on while any other key
// ends the cycle in text mode.
#include "mapdupe/viewer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/adapter.h"
#include "display/display_unit.h"
#include "display/frame_backend.h"
#include "mapdupe/test_support.h"
#include "mapfile/map_writer.h"
#include "mapfile/resolution.h"

namespace mapdupe {
namespace {

using mapfile::Resolution;
using testing::MakeEntry;
using testing::WriteFile;

// What one frame showed: its size, its caption, its text lines and the colour index of one pixel
// of the picture's middle row.
struct Shown {
  uint16_t width = 0, height = 0;
  std::string caption;
  std::vector<std::string> texts;
  int middle_colour = 0;
};

class RecordingBackend : public display::FrameBackend {
 public:
  explicit RecordingBackend(std::vector<Shown>* shown) : shown_(shown) {}
  std::string_view name() const override { return "recording"; }
  void Present(const display::Frame& frame) override {
    Shown s{frame.width, frame.height, std::string(frame.caption), {}, 0};
    for (const display::FrameText& text : frame.texts) s.texts.push_back(text.text);
    const size_t at = static_cast<size_t>(frame.height / 2) * frame.stride + frame.stride / 2;
    for (int k = 0; k < 4; ++k) s.middle_colour |= ((frame.planes[k][at] >> 7) & 1) << k;
    shown_->push_back(s);
  }

 private:
  std::vector<Shown>* shown_;
};

class ViewerTest : public testing::TempDirTest {
 protected:
  // MAP3.EGA a VGA map all of colour 1, MAP8.EGA an EGA map all of colour 2.
  void SetUp() override {
    testing::TempDirTest::SetUp();
    WriteMap("MAP3.EGA", Resolution::kVga, 1);
    WriteMap("MAP8.EGA", Resolution::kEga, 2);
    catalogue_.Add(Entry(3, Resolution::kVga));
    catalogue_.Add(Entry(8, Resolution::kEga));
  }
  static void WriteMap(const std::string& name, Resolution resolution, uint8_t colour) {
    mapfile::TrailerFields fields;
    fields.projection = "POLAR";
    fields.name = "Europe";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(mapfile::BuildPlainMapFile(resolution, colour, fields, &bytes, &error)) << error;
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  static MapEntry Entry(uint16_t number, Resolution resolution) {
    MapEntry entry = MakeEntry(number, mapfile::ClassCode(resolution));
    entry.map_name = "Europe";
    return entry;
  }
  // Runs the cycle over both maps with the given key lines; returns the frames shown.
  std::vector<Shown> View(std::string_view keys, uint8_t max_resolution = 0) {
    std::vector<Shown> shown;
    testing::ScriptedConsole console(keys);
    display::DisplayUnit unit(std::make_unique<RecordingBackend>(&shown), &console.console());
    unit.InitDisplay();
    unit.ResetDisplayDefaults();
    ViewGroupMaps({1, 2}, catalogue_, unit, max_resolution);
    EXPECT_FALSE(unit.adapter().graphics()) << "the cycle ends in text mode";
    return shown;
  }

  MapCatalogue catalogue_;
};

constexpr char kHelp[] = "press enter for next map, escape to return";

TEST_F(ViewerTest, EnterStepsRoundTheGroup) {
  const std::vector<Shown> shown = View("\n\n\n\x1b\n");
  ASSERT_EQ(shown.size(), 4u);
  const struct {
    uint16_t width, height;
    const char* caption;
    int colour;
  } expected[] = {
      {640, 480, "VGA   MAP3  Europe", 1},
      {640, 350, "EGA   MAP8  Europe", 2},
      {640, 480, "VGA   MAP3  Europe", 1},  // the cycle starts again
      {640, 350, "EGA   MAP8  Europe", 2},
  };
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    EXPECT_EQ(shown[i].width, expected[i].width);
    EXPECT_EQ(shown[i].height, expected[i].height);
    EXPECT_EQ(shown[i].caption, expected[i].caption);
    EXPECT_EQ(shown[i].texts, (std::vector<std::string>{expected[i].caption, kHelp}));
    EXPECT_EQ(shown[i].middle_colour, expected[i].colour);
  }
}

// Any key but Enter ends the cycle at once, and so does the end of the keys.
TEST_F(ViewerTest, AnyOtherKeyReturns) {
  for (const char* keys : {"q\n", "\x1b\n", ""}) {
    EXPECT_EQ(View(keys).size(), 1u) << "keys \"" << keys << "\"";
  }
}

// A map above the display's best resolution and one whose file has gone get the notice screen in
// mode 0 in their place; the cycle goes on past them.
TEST_F(ViewerTest, AMapThatCannotBeShownGetsTheNotice) {
  std::vector<Shown> shown = View("\n\x1b\n", mapfile::ClassCode(Resolution::kEga));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].height, 350);
  EXPECT_EQ(shown[0].texts, (std::vector<std::string>{"Cannot display   VGA   MAP3  Europe", kHelp}));
  EXPECT_EQ(shown[0].caption, "VGA   MAP3  Europe");
  EXPECT_EQ(shown[1].texts, (std::vector<std::string>{"EGA   MAP8  Europe", kHelp}));

  std::filesystem::remove("MAP8.EGA");
  shown = View("\n\x1b\n");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].texts, (std::vector<std::string>{"VGA   MAP3  Europe", kHelp}));
  EXPECT_EQ(shown[1].height, 350);
  EXPECT_EQ(shown[1].texts, (std::vector<std::string>{"Cannot display   EGA   MAP8  Europe", kHelp}));
}

}  // namespace
}  // namespace mapdupe
