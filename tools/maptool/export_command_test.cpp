// "maptool export": maps rendered in their own mode with their palette and the stamp row hidden,
// the 4:3 correction, the caption, where the PNG files go and that existing ones are kept.
#include "tools/maptool/export_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "display/display_unit.h"
#include "display/frame_rgb.h"
#include "tests/support/png_read.h"
#include "tools/maptool/test_support.h"

namespace maptool {
namespace {

namespace fs = std::filesystem;
using mapfile::Resolution;

using Outcome = testing::CommandOutcome;

// Checks the export command from end to end, and its path rules on their own. The command tests
// write made-up maps into a temporary working directory, run the command through RunWith, and
// compare the exit status, the text of both streams and the files left on disk. The
// ExportPathsTest cases need no maps, as ExportPaths only works out names, and the caption test
// calls RenderMapFile directly to compare two renderings. ReadPng and At turn a written picture
// back into pixels, which are checked against colours computed from the formula in
// WritePatternMap, so the formula and the expectation must change together.
Outcome RunWith(std::vector<std::string> args) { return testing::RunCommand("export", std::move(args)); }

// The PNG file as the image type of the renderer.
RgbImage ReadPng(const std::string& path) {
  test_png::RgbImage png = test_png::ReadPng(path);
  return {static_cast<uint32_t>(png.width), static_cast<uint32_t>(png.height), std::move(png.rgb)};
}

// Pixels are three bytes each, rows follow one another without padding: pixel (2, 1) of an image
// 640 wide starts at byte (1 * 640 + 2) * 3 = 1926. The product is formed in size_t. Nothing is
// checked, so x and y must lie inside the image.
display::Rgb At(const RgbImage& image, uint32_t x, uint32_t y) {
  const size_t i = (size_t{y} * image.width + x) * 3;
  return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

// A map whose colour changes every 40 pixels across and 30 down.
void WritePatternMap(const std::string& name, Resolution resolution, const std::string& options,
                     const std::optional<std::string>& stamp) {
  mapfile::MapDescription map;
  const mapfile::ImageSize size = mapfile::Dimensions(resolution);
  map.image = mapfile::PixelImage::Filled(resolution, 0);
  for (int y = 0; y < size.height; ++y) {
    // Pixel (100, 65) gets 100 / 40 + 65 / 30 = 2 + 2 = 4. Across 640 columns the top row runs
    // through all sixteen colours, so it has colours 8 to 15, the ones that a cleared plane 3 bit
    // changes.
    for (int x = 0; x < size.width; ++x) map.image.at(x, y) = static_cast<uint8_t>((x / 40 + y / 30) % 16);
  }
  map.trailer = testing::ViewTrailer("", {"1", "2", "3", "4"}, "Pattern", options);
  // Without a value no stamp is put into the map, and the tests then expect the top row in its
  // full colours.
  map.stamp = stamp;
  std::vector<uint8_t> bytes;
  std::string error;
  // A fatal assertion leaves only this helper: the calling test is marked as failed, but its body
  // goes on.
  ASSERT_TRUE(mapfile::BuildMapFile(map, &bytes, &error)) << error;
  ASSERT_TRUE(test_support::WriteFile(name, bytes));
}

// Each test gets an empty working directory, so the tests can all use names such as MAP1.EGA and
// list the directory exactly.
class ExportCommandTest : public testing::TempDirTest {};

// Recomputes the expected colour of each sampled pixel from the pattern, the palette of the
// options and the source row that the stretch shows there, so a wrong palette, a wrong row or a
// visible stamp all end in a colour mismatch.
TEST_F(ExportCommandTest, OwnModeOwnPaletteAndTheStampRowHidden) {
  struct Case {
    Resolution resolution;
    const char* options;
    bool stamp;
    bool native;
    uint32_t width, height;
  };
  // 4:3 by default, as a monitor showed the modes: only EGA's 640x350 changes.
  const Case cases[] = {
      {Resolution::kVga, "aE", true, true, 640, 480}, {Resolution::kVga, "", true, false, 640, 480},
      {Resolution::kSvga, "", true, false, 800, 600}, {Resolution::kEga, "", false, false, 640, 480},
      {Resolution::kEga, "E", true, true, 640, 350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.options);
    // The cases share both names. A leftover out.png would be kept by the command, and the check
    // would then read the picture of the previous case.
    fs::remove("MAP1.EGA");
    fs::remove("out.png");
    WritePatternMap("MAP1.EGA", c.resolution, c.options,
                    c.stamp ? std::optional<std::string>("A STAMP") : std::nullopt);
    std::vector<std::string> args = {"MAP1.EGA", "--png", "out.png"};
    if (c.native) args.push_back("--native");
    const Outcome run = RunWith(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "MAP1.EGA -> out.png (" + std::to_string(c.width) + "x" + std::to_string(c.height) + ")\n");
    const RgbImage image = ReadPng("out.png");
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    // The letter E counts wherever it stands among the options: "aE" selects the second palette,
    // an empty string the first.
    const display::PaletteTable& palette =
        std::string(c.options).find('E') != std::string::npos ? display::kMapPaletteE : display::kMapPalette;
    const uint32_t source_height = static_cast<uint32_t>(mapfile::Dimensions(c.resolution).height);
    for (uint32_t y = 0; y < image.height; ++y) {
      // Each row shows the source row under its centre. For 350 rows stretched to 480, y = 1 gives
      // 3 * 350 / 960 = 1 and y = 479 gives 959 * 350 / 960 = 349; with equal heights the result
      // is y itself.
      const uint32_t source_y = (2 * y + 1) * source_height / (2 * image.height);
      // Steps of 7 save time and still put at least five samples into each block of 40 columns, at
      // shifting places because 7 does not divide 40.
      for (uint32_t x = 0; x < image.width; x += 7) {
        // In the top row, x = 364 gives 364 / 40 = 9; with a stamp the mask below turns that into
        // 9 & 7 = 1.
        int colour = (x / 40 + source_y / 30) % 16;
        // The stamp took the row's plane 3 bits, and the loader cleared them.
        if (c.stamp && source_y == 0 && x < 640) colour &= 7;
        // A fatal check stops at the first wrong pixel, where a plain expectation could report
        // thousands.
        ASSERT_EQ(At(image, x, y), display::PaletteValueToRgb(palette[colour])) << x << "," << y;
      }
    }
  }
}

// The caption and help line are drawn over the map in their rows only; they need a MAPn.EGA name.
TEST_F(ExportCommandTest, CaptionAndHelpLine) {
  WritePatternMap("MAP12.EGA", Resolution::kVga, "", std::nullopt);
  RgbImage plain, captioned;
  std::string error;
  // Both pictures come from the same file, so any difference between them is the caption's doing.
  ASSERT_TRUE(RenderMapFile("MAP12.EGA", false, &plain, &error)) << error;
  ASSERT_TRUE(RenderMapFile("MAP12.EGA", true, &captioned, &error)) << error;
  ASSERT_EQ(plain.rgb.size(), captioned.rgb.size());
  const size_t row = size_t{plain.width} * 3;
  std::vector<bool> changed(plain.height);
  for (uint32_t y = 0; y < plain.height; ++y) {
    // Row y takes the bytes from y * row up to (y + 1) * row, 1920 of them at a width of 640. One
    // differing byte marks the row as changed.
    changed[y] = !std::equal(plain.rgb.begin() + y * row, plain.rgb.begin() + (y + 1) * row,
                             captioned.rgb.begin() + y * row);
  }
  for (uint32_t y = 0; y < plain.height; ++y) {
    // The text may touch rows 1 to 14 and 20 to 33. Rows inside these bands are not required to
    // change, as a row may hold no part of a letter.
    const bool text_row = (y >= 1 && y < 15) || (y >= 20 && y < 34);
    if (!text_row) {
      EXPECT_FALSE(changed[y]) << y;
    }
  }
  // Without this check a caption that draws nothing would pass the loop above.
  EXPECT_TRUE(changed[5] && changed[25]);

  // The contents stay the same and only the name changes, so the refusal depends on the name
  // alone; the last check shows that the file still renders without a caption.
  fs::rename("MAP12.EGA", "map12.001");
  EXPECT_FALSE(RenderMapFile("map12.001", true, &captioned, &error));
  EXPECT_EQ(error, "map12.001: the caption needs a map file name MAPn.EGA");
  EXPECT_TRUE(RenderMapFile("map12.001", false, &plain, &error)) << error;
}

TEST(ExportPathsTest, FileOrDirectory) {
  std::vector<std::string> paths;
  bool into_directory = false;
  std::string error;
  ExportRequest request;
  request.maps = {"a/MAP1.EGA"};
  request.png = "/x/one.png";
  ASSERT_TRUE(ExportPaths(request, &paths, &into_directory, &error));
  EXPECT_EQ(paths, std::vector<std::string>{"/x/one.png"});
  EXPECT_FALSE(into_directory);
  request.png = "/x/";
  ASSERT_TRUE(ExportPaths(request, &paths, &into_directory, &error));
  EXPECT_EQ(paths, std::vector<std::string>{"/x/MAP1.png"});
  EXPECT_TRUE(into_directory);
  // The three names show the naming rule: .EGA gives way to .png in either letter case, the stem
  // keeps its own case, and MAP2.001 keeps its number so that it stays apart from a PNG of
  // MAP2.EGA. OUT needs no slash here because there are several maps.
  request.maps = {"a/MAP1.EGA", "b/map2.ega", "MAP2.001"};
  request.png = "/x";
  ASSERT_TRUE(ExportPaths(request, &paths, &into_directory, &error));
  EXPECT_EQ(paths, (std::vector<std::string>{"/x/MAP1.png", "/x/map2.png", "/x/MAP2.001.png"}));
  EXPECT_TRUE(into_directory);
  // The directories differ but the file names do not, and only the file name reaches the PNG path.
  request.maps = {"a/MAP1.EGA", "b/MAP1.EGA"};
  EXPECT_FALSE(ExportPaths(request, &paths, &into_directory, &error));
  EXPECT_EQ(error, "two maps would be written to /x/MAP1.png");
}

// Several maps never go to one name ending in .png (it would become a directory), nor to standard
// output; one map goes to standard output with --png -.
TEST(ExportPathsTest, OneFileNameAndStandardOutputTakeOneMap) {
  std::vector<std::string> paths;
  bool into_directory = false;
  std::string error;
  ExportRequest request;
  request.maps = {"MAP1.EGA", "MAP2.EGA"};
  // The second entry shows that the extension is recognised in capitals and behind a directory.
  const std::pair<const char*, const char*> refused[] = {
      {"one.png", "2 maps cannot go to the one file one.png; give a directory (OUT/) for several"},
      {"x/ONE.PNG", "2 maps cannot go to the one file x/ONE.PNG; give a directory (OUT/) for several"},
      {"-", "--png - writes one map to standard output, and 2 are given"},
  };
  for (const auto& [out, message] : refused) {
    request.png = out;
    EXPECT_FALSE(ExportPaths(request, &paths, &into_directory, &error)) << out;
    EXPECT_EQ(error, message);
  }
  // The slash makes the last four characters "png/", so this is not taken for a PNG file name.
  request.png = "pngs.png/";  // a directory asked for as one
  EXPECT_TRUE(ExportPaths(request, &paths, &into_directory, &error)) << error;
  EXPECT_TRUE(into_directory);
}

TEST_F(ExportCommandTest, DashWritesThePngToStandardOutput) {
  WritePatternMap("MAP1.EGA", Resolution::kVga, "", std::nullopt);
  const Outcome run = RunWith({"MAP1.EGA", "--png", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // A PNG file begins with these eight bytes, so this also shows that no report line was written
  // ahead of the picture.
  EXPECT_EQ(run.out.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_FALSE(fs::exists("-"));
  // Naming the same map twice still counts as two maps.
  const Outcome two = RunWith({"MAP1.EGA", "MAP1.EGA", "--png", "-"});
  EXPECT_EQ(two.status, 2);
}

TEST_F(ExportCommandTest, ExistingFilesAreKeptAndBadMapsReported) {
  // The mask is fixed so that the permissions checked below do not depend on who runs the test:
  // 0666 without the bits of 022 is 0644.
  const mode_t mask = umask(022);
  WritePatternMap("MAP1.EGA", Resolution::kEga, "", std::nullopt);
  WritePatternMap("MAP2.EGA", Resolution::kVga, "", std::nullopt);
  std::vector<uint8_t> bad_header = testing::ReadBytes("MAP2.EGA");
  // The first word is stored low byte first: 38400 is the bytes 0 and 150, and a 1 in the first
  // byte makes it 38401, the number in the expected message.
  bad_header[0] = 1;
  ASSERT_TRUE(test_support::WriteFile("MAP3.EGA", bad_header));
  ASSERT_TRUE(test_support::WriteFile("MAP4.EGA", {1, 2, 3}));
  fs::create_directory("out");
  // Four bytes that are no PNG: any write to the file would show, and --force has to refuse it
  // later on.
  ASSERT_TRUE(test_support::WriteFile("out/MAP2.png", {'k', 'e', 'e', 'p'}));

  // One run meets five outcomes: MAP1 is written, MAP2 left, MAP3 has a wrong first word, MAP4 is
  // too short and MAP5 does not exist. The last three cause status 2, yet MAP1 is still exported.
  Outcome run = RunWith({"MAP1.EGA", "MAP2.EGA", "MAP3.EGA", "MAP4.EGA", "MAP5.EGA", "--png", "out"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out,
            "MAP1.EGA -> out/MAP1.png (640x480)\n"
            "MAP2.EGA -> out/MAP2.png exists; it is left as it is (--force replaces a PNG file)\n");
  EXPECT_EQ(run.err,
            "maptool export: MAP3.EGA is not a map file: first word 38401 is not 28000 (EGA), 38400 (VGA) or "
            "60000 (SVGA)\n"
            "maptool export: MAP4.EGA: cannot be read: the file ends too soon\n"
            "maptool export: MAP5.EGA: cannot be read: file not found\n");
  EXPECT_EQ(testing::ReadBytes("out/MAP2.png"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  struct stat st;
  ASSERT_EQ(stat("out/MAP1.png", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("out")) names.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"MAP1.png", "MAP2.png"})) << "no temporary file is left";

  // A key parameter that does not convert keeps a map out of mapdupe's catalogue, not out of export.
  WritePatternMap("MAP6.EGA", Resolution::kVga, "", std::nullopt);
  std::vector<uint8_t> bad_parameter = testing::ReadBytes("MAP6.EGA");
  // The place is counted from the end of the file: byte 9, from zero, of the last 128.
  bad_parameter[bad_parameter.size() - 128 + 8 + 1] = 'x';
  ASSERT_TRUE(test_support::WriteFile("MAP6.EGA", bad_parameter));
  EXPECT_EQ(RunWith({"MAP6.EGA", "--png", "six.png"}).status, 0);

  // Leaving an existing PNG is what was asked: alone it is no failure.
  run = RunWith({"MAP1.EGA", "MAP2.EGA", "--png", "out"});
  // Both PNG files are there by now, MAP1.png from the first run, so this run writes nothing and
  // still succeeds.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // --force replaces only a PNG file: not the four bytes, but an earlier export.
  run = RunWith({"MAP2.EGA", "--png", "out/MAP2.png", "--force"});
  // The same file that was merely left above is a failure under --force, because the rule refused
  // it.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "maptool export: out/MAP2.png is not a PNG file; it is left as it is\n");
  EXPECT_EQ(testing::ReadBytes("out/MAP2.png"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  fs::remove("out/MAP2.png");
  // A copy of MAP1's export stands in for an earlier picture, the kind of file the rule lets
  // --force replace.
  fs::copy_file("out/MAP1.png", "out/MAP2.png");
  run = RunWith({"MAP2.EGA", "--png", "out/MAP2.png", "--force"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadPng("out/MAP2.png").width, 640u);

  EXPECT_EQ(RunWith({"MAP1.EGA"}).err,
            "maptool export: where to write is missing: give --png OUT\nRun 'maptool export --help' for the "
            "options.\n");
  EXPECT_EQ(RunWith({"--png", "x.png"}).status, 2);
  // The map's directory is entered before the map is read, so the message names the directory and
  // not the map.
  EXPECT_EQ(RunWith({"nowhere/MAP1.EGA", "--png", "x.png"}).err,
            "maptool export: cannot use directory nowhere: No such file or directory\n");
  // The mask belongs to the whole process, so it is put back for the tests that follow.
  umask(mask);
}

// No PNG, and no directory made for them, takes a name the programs read, keep or retire: a map,
// data or retired name in any letter case is refused before anything is written. An existing
// directory of such a name may receive the PNG files.
TEST_F(ExportCommandTest, OurNamesAreNoOutputs) {
  WritePatternMap("MAP1.EGA", Resolution::kVga, "", std::nullopt);
  WritePatternMap("MAP2.EGA", Resolution::kEga, "", std::nullopt);
  fs::create_directory("out");
  // Each message stops before the ending that all of them share. The first four names would be PNG
  // files, the last two directories to make: one because two maps are given, one because of its
  // slash.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"MAP1.EGA", "--png", "MAP99.EGA"}, "MAP99.EGA is a map or data file name"},
      {{"MAP1.EGA", "--png", "sol98.dat"}, "sol98.dat is a map or data file name"},
      {{"MAP1.EGA", "--png", "map97.old"}, "map97.old is a map or data file name"},
      {{"MAP1.EGA", "--png", "out/MAP96.123"}, "out/MAP96.123 is a map or data file name"},
      {{"MAP1.EGA", "MAP2.EGA", "--png", "Map95.Ega"}, "Map95.Ega is a map or data file name"},
      {{"MAP1.EGA", "--png", "SOL94.DAT/"}, "SOL94.DAT/ is a map or data file name"},
  };
  for (const auto& [args, message] : refused) {
    const Outcome run = RunWith(args);
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.err, "maptool export: " + message + "; the PNG files go elsewhere\n");
    EXPECT_EQ(run.out, "");
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only what the test itself made is there, so the refused runs left neither a file nor a
  // directory.
  EXPECT_EQ(names, (std::vector<std::string>{"MAP1.EGA", "MAP2.EGA", "out"}));

  // This directory exists before the run, so a retired name is no obstacle.
  fs::create_directory("map93.old");
  const Outcome into = RunWith({"MAP1.EGA", "--png", "map93.old"});
  EXPECT_EQ(into.status, 0) << into.err;
  EXPECT_TRUE(fs::exists("map93.old/MAP1.png"));
}

// OUT itself is made when it is a directory to fill, never a missing directory above it.
TEST_F(ExportCommandTest, NoMissingParentIsMade) {
  WritePatternMap("MAP1.EGA", Resolution::kVga, "", std::nullopt);
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"MAP1.EGA", "--png", "missing/x.png"}, "maptool export: cannot write missing/x.png: "},
      {{"MAP1.EGA", "--png", "missing/deeper/"},
       "maptool export: cannot make the directory missing/deeper/: "},
  };
  for (const auto& [args, message] : refused) {
    const Outcome run = RunWith(args);
    EXPECT_EQ(run.status, 2) << run.err;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // system's own reason follows it and is not compared.
    EXPECT_EQ(run.err.rfind(message, 0), 0u) << run.err;
    // For missing/deeper/ this also shows that the upper directory was not made on the way.
    EXPECT_FALSE(fs::exists("missing"));
  }
  // Here only the last directory is absent, so the command makes it.
  const Outcome made = RunWith({"MAP1.EGA", "--png", "pictures/"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(fs::exists("pictures/MAP1.png"));
}

}  // namespace
}  // namespace maptool
