// End-to-end runs of the installed maptool: its command line; maps made from the Earth picture,
// reviewed and viewed by the installed mapdupe; and the Debian package, unpacked into a scratch
// root, whose programs do their jobs on the bundled sample directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "display/backend_choice.h"
#include "display/backend_plugin.h"
#include "platform/fault_injection.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/support/png_read.h"
#include "tools/maptool/earth_picture.h"
#include "tools/maptool/map_view.h"

namespace {

namespace fs = std::filesystem;
using e2e::Lines;
using e2e::RunOptions;
using e2e::RunResult;

RunOptions Options(std::vector<std::string> args, std::string input = "") {
  RunOptions options;
  options.args = std::move(args);
  options.input = std::move(input);
  options.env.push_back({"MAPDUPE_DISPLAY", "none"});
  return options;
}

using test_png::ReadPng;

TEST(MaptoolE2eTest, CommandLine) {
  e2e::TempDir dir;
  const std::string maptool = e2e::StagedProgram("maptool");
  RunResult result = e2e::RunIn(dir, maptool, Options({"--help"}));
  EXPECT_TRUE(result.exited && result.exit_code == 0) << result;
  EXPECT_EQ(result.out.rfind("Usage: maptool COMMAND [ARGUMENTS]\n", 0), 0u) << result;

  result = e2e::RunIn(dir, maptool, Options({"--version"}));
  EXPECT_TRUE(result.exited && result.exit_code == 0) << result;
  EXPECT_EQ(result.out.rfind("maptool ", 0), 0u) << result;

  result = e2e::RunIn(dir, maptool, Options({}));
  EXPECT_TRUE(result.exited && result.exit_code == 2) << result;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("Usage: maptool", 0), 0u) << result;

  result = e2e::RunIn(dir, maptool, Options({"make", "-r", "cga", "1"}));
  EXPECT_TRUE(result.exited && result.exit_code == 2) << result;
  EXPECT_EQ(result.err,
            "maptool make: resolution \"cga\" is not ega, vga or svga\nRun 'maptool make --help' for the "
            "options.\n");
  EXPECT_TRUE(dir.Names().empty());
}

// Two views of the Arctic made from the real Earth picture form a group in mapdupe; the viewer
// shows them in their own modes, Greenland white and Siberia green.
TEST(MaptoolE2eTest, MadeMapsAreReviewedAndViewedByMapdupe) {
  e2e::TempDir dir;
  const std::string maptool = e2e::StagedProgram("maptool");
  const std::vector<std::vector<std::string>> makes = {
      {"make", "-r", "vga", "-p", "polar", "-t", "Arctic", "-d", "1994-07-09", "1"},
      {"make", "-r", "ega", "-p", "polar", "-t", "Arctic", "-d", "1993-01-02", "2"},
      {"make", "-r", "ega", "-p", "polar", "-k", "0,90,120,90.1", "-t", "Arctic", "3"},
  };
  for (const auto& args : makes) {
    const RunResult made = e2e::RunIn(dir, maptool, Options(args));
    ASSERT_TRUE(made.exited && made.exit_code == 0) << made;
    EXPECT_EQ(made.out.rfind("wrote MAP" + args.back() + ".EGA (", 0), 0u) << made;
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAP1.EGA", "MAP2.EGA", "MAP3.EGA", "SOL1.DAT", "SOL2.DAT",
                                                   "SOL3.DAT"}));

  // Key wait, view, Enter (the next map), q (back to the listing), quit.
  RunOptions options = Options({}, "\nv\n\nq\nq\n");
  options.env[0].second = "png:frames";
  const RunResult review = e2e::RunIn(dir, e2e::StagedProgram("mapdupe"), options);
  ASSERT_TRUE(review.exited && review.exit_code == 0) << review;
  EXPECT_NE(review.out.find(Lines({"MAP1     Polar    VGA   1994/ 7/ 9      Arctic",
                                   "MAP2     Polar    EGA   1993/ 1/ 2      Arctic"})),
            std::string::npos)
      << review;
  EXPECT_EQ(review.out.find("MAP3     Polar"), std::string::npos) << "MAP3 (90.1) is no duplicate";

  maptool::MapView view;
  std::string error;
  ASSERT_TRUE(maptool::ParseMapView(maptool::Projection::kPolar, "0,90,120,90", &view, &error));
  const std::vector<std::pair<const char*, mapfile::Resolution>> frames = {
      {"frame-0001.png", mapfile::Resolution::kVga}, {"frame-0002.png", mapfile::Resolution::kEga}};
  for (const auto& [name, resolution] : frames) {
    const test_png::RgbImage frame = ReadPng(dir.path() / "frames" / name);
    const mapfile::ImageSize size = mapfile::Dimensions(resolution);
    ASSERT_EQ(frame.width, size.width) << name;
    ASSERT_EQ(frame.height, size.height) << name;
    const auto greenland = maptool::GeoToPixel(view, resolution, {72, -40});
    const auto siberia = maptool::GeoToPixel(view, resolution, {63, 98});
    const auto atlantic = maptool::GeoToPixel(view, resolution, {45, -35});
    ASSERT_TRUE(greenland && siberia && atlantic);
    EXPECT_EQ(frame.at(greenland->x, greenland->y), (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF})) << name;
    const auto green = frame.at(siberia->x, siberia->y);
    EXPECT_TRUE(green == (std::array<uint8_t, 3>{0x00, 0xAA, 0x00}) ||
                green == (std::array<uint8_t, 3>{0x00, 0xFF, 0x00}))
        << name;
    EXPECT_EQ(frame.at(atlantic->x, atlantic->y), (std::array<uint8_t, 3>{0x00, 0x00, 0xFF})) << name;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "frames" / "frame-0003.png"));
}

// maptool make killed at each of its writes in turn (SIGKILL, which no handler sees): no map file is
// ever left half written. Both files are written in full before either gets its name, and the data
// file is named before the map, so a kill leaves no file, or (past the last write of a file) both;
// a second make of the same number then works and removes what the killed one left.
TEST(MaptoolE2eTest, MakeKilledAtAnyWriteLeavesNoTruncatedMap) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  e2e::TempDir reference_dir;
  const RunResult reference =
      e2e::RunIn(reference_dir, e2e::StagedProgram("maptool"), Options({"make", "-r", "svga", "1"}));
  ASSERT_TRUE(reference.exited && reference.exit_code == 0) << reference;
  const std::string map = reference_dir.ReadFile("MAP1.EGA");
  const std::string data = reference_dir.ReadFile("SOL1.DAT");

  // The leak checker of a sanitizer build cannot work under a tracer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  bool completed = false;
  for (int n = 1; n < 100 && !completed; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    e2e::TempDir dir;
    RunOptions traced = Options({"-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                                 "inject=write:signal=SIGKILL:when=" + std::to_string(n),
                                 e2e::StagedProgram("maptool"), "make", "-r", "svga", "1"});
    traced.env.push_back({"ASAN_OPTIONS", asan_options});
    const RunResult killed = e2e::RunIn(dir, strace, traced);
    if (killed.exited && killed.exit_code == 0) {
      completed = true;  // past the last write
    } else if (!killed.exited || killed.exit_code != 128 + SIGKILL) {
      ASSERT_EQ(killed.term_signal, SIGKILL) << killed;
    }
    for (const std::string& name : dir.Names()) {
      EXPECT_TRUE(name == "MAP1.EGA" || name == "SOL1.DAT" || name[0] == '.') << name;
    }
    EXPECT_EQ(dir.Exists("MAP1.EGA"), dir.Exists("SOL1.DAT"));
    if (dir.Exists("MAP1.EGA")) {
      EXPECT_EQ(dir.ReadFile("MAP1.EGA"), map);
      EXPECT_EQ(dir.ReadFile("SOL1.DAT"), data);
      continue;
    }
    const RunResult again =
        e2e::RunIn(dir, e2e::StagedProgram("maptool"), Options({"make", "-r", "svga", "1"}));
    ASSERT_TRUE(again.exited && again.exit_code == 0) << again;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAP1.EGA", "SOL1.DAT"}));
    EXPECT_EQ(dir.ReadFile("MAP1.EGA"), map);
  }
  EXPECT_TRUE(completed);
}

// PNG and JPEG work loads the codec plug-in when it is first needed. Without it, or with one of
// another version, each piece of that work ends with one line naming the plug-in and why, nothing
// half made, and the rest goes on: the review as without frames, list as always.
TEST(MaptoolE2eTest, WithoutTheCodecPluginPictureWorkSaysWhy) {
  e2e::TempDir dir;
  const std::string maptool = e2e::StagedProgram("maptool");
  for (const char* number : {"1", "2"}) {
    const RunResult made = e2e::RunIn(dir, maptool, Options({"make", "-r", "ega", "-t", "Same", number}));
    ASSERT_TRUE(made.exited && made.exit_code == 0) << made;
  }
  const std::vector<std::string> names = dir.Names();
  const RunResult review = e2e::RunIn(dir, e2e::StagedProgram("mapdupe"), Options({}, "\nv\n\nq\nq\n"));
  ASSERT_TRUE(review.exited && review.exit_code == 0) << review;

  // No plug-in at all, and one of another version under the plug-in's name (never used).
  e2e::TempDir no_plugins;
  const std::pair<std::string, std::string> plugin_dirs[] = {
      {no_plugins.path().string(), "libsolmark-codec.so: No such file or directory"},
      {SOLMARK_CODEC_PROBE_DIR,
       "libsolmark-codec.so is of version 0.9-other, not " + std::string(display::BackendPluginVersion())},
  };
  for (const auto& [dir_of_plugins, reason] : plugin_dirs) {
    const std::string plugin_dir = dir_of_plugins;  // a lambda cannot capture a structured binding
    const std::string why = reason;
    SCOPED_TRACE(why);
    const auto without = [&](RunOptions options) {
      options.env.push_back({"SOLMARK_PLUGIN_DIR", plugin_dir});
      return options;
    };
    struct Case {
      std::vector<std::string> args;
      int status;
      std::string err;
    };
    const Case cases[] = {
        {{"make", "3"},
         2,
         "maptool make: cannot decode " + std::string(maptool::kDefaultEarthPicture) + ": " + why},
        {{"export", "MAP1.EGA", "--png", "one.png"}, 2, "maptool export: cannot write one.png: " + why},
        {{"export", "MAP1.EGA", "--png", "-"},
         2,
         "maptool export: cannot write the PNG to standard output: " + why},
        {{"report"}, 2, "maptool report: cannot make the page's pictures: " + why},
        {{"list"}, 0, ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args[0] + " " + c.args.back());
      const RunResult result = e2e::RunIn(dir, maptool, without(Options(c.args)));
      ASSERT_TRUE(result.exited) << result;
      EXPECT_EQ(result.exit_code, c.status) << result;
      EXPECT_EQ(result.err, c.err.empty() ? "" : c.err + "\n");
      EXPECT_EQ(dir.Names(), names) << "nothing made";
    }

    RunOptions frames = without(Options({}, "\nv\n\nq\nq\n"));
    frames.env[0].second = "png:frames";
    const RunResult viewed = e2e::RunIn(dir, e2e::StagedProgram("mapdupe"), frames);
    ASSERT_TRUE(viewed.exited && viewed.exit_code == 0) << viewed;
    EXPECT_EQ(viewed.out, review.out);
    EXPECT_EQ(viewed.err, "MAPDUPE_DISPLAY: cannot write frames/frame-0001.png: " + why +
                              "; the review goes on without frames.\n");
    EXPECT_EQ(dir.Names(), names);
  }
}

// cpack makes the Debian package, after trying its programs for the test seams; unpacked into a
// scratch root, its mapdupe, mapdupe go and sweeper find real work in a copy of its sample
// directory. A build with the test seams is refused the package.
TEST(MaptoolE2eTest, PackageInstallsIntoAScratchRootAndRuns) {
  e2e::TempDir scratch;
  RunOptions pack = Options({"-G", "DEB", "--config", std::string(SOLMARK_BUILD_DIR) + "/CPackConfig.cmake",
                             "-B", (scratch.path() / "package").string()});
  pack.timeout = std::chrono::minutes(5);
  if (platform::kTestSeams) {
    const RunResult refused = e2e::RunProgram(SOLMARK_CPACK_COMMAND, scratch.path(), pack);
    ASSERT_TRUE(refused.exited) << refused;
    EXPECT_NE(refused.exit_code, 0) << refused;
    EXPECT_NE((refused.out + refused.err).find("test seams compiled in"), std::string::npos) << refused;
    GTEST_SKIP() << "refused, as it must be: the package is made from a build without the test seams";
  }
  if (std::string(SOLMARK_DPKG_DEB).empty()) GTEST_SKIP() << "dpkg-deb is not installed";
  const RunResult packed = e2e::RunProgram(SOLMARK_CPACK_COMMAND, scratch.path(), pack);
  ASSERT_TRUE(packed.exited && packed.exit_code == 0) << packed;
  EXPECT_NE(packed.out.find("The packaged programs ignore the test seams."), std::string::npos) << packed;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(scratch.path() / "package")) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty()) << packed;
  const fs::path root = scratch.path() / "root";
  const RunResult unpacked =
      e2e::RunProgram(SOLMARK_DPKG_DEB, scratch.path(), Options({"-x", deb, root.string()}));
  ASSERT_TRUE(unpacked.exited && unpacked.exit_code == 0) << unpacked;
  // Only the plug-ins need the graphics libraries, so those are recommended, never depended on.
  const RunResult fields =
      e2e::RunProgram(SOLMARK_DPKG_DEB, scratch.path(), Options({"-f", deb, "Depends", "Recommends"}));
  ASSERT_TRUE(fields.exited && fields.exit_code == 0) << fields;
  const size_t recommends = fields.out.find("\nRecommends: ");
  ASSERT_NE(recommends, std::string::npos) << fields.out;
  const std::string depends = fields.out.substr(0, recommends);
  EXPECT_NE(depends.find("libpng"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libjpeg"), std::string::npos) << depends;
  for (const char* graphics : {"sdl", "chafa", "glib"}) {
    EXPECT_EQ(depends.find(graphics), std::string::npos) << depends;
  }
  EXPECT_EQ(fields.out.find("libsdl2") != std::string::npos, display::HaveWindowBackend()) << fields.out;
  EXPECT_EQ(fields.out.find("libchafa") != std::string::npos, display::HaveTerminalBackend()) << fields.out;
  for (const char* page : {"mapdupe.1.gz", "sweeper.1.gz", "maptool.1.gz"}) {
    EXPECT_TRUE(fs::exists(root / "usr/share/man/man1" / page)) << page;
  }
  for (const char* doc : {"README.md", "copyright", "changelog.gz"}) {
    EXPECT_TRUE(fs::exists(root / "usr/share/doc/solmark-tools" / doc)) << doc;
  }
  const fs::path bin = root / "usr/bin";
  const RunResult version =
      e2e::RunProgram((bin / "maptool").string(), scratch.path(), Options({"--version"}));
  EXPECT_TRUE(version.exited && version.exit_code == 0) << version;

  // A copy of the installed samples, dates included.
  e2e::TempDir maps;
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(root / "usr/share/solmark/samples")) {
    const fs::path target = maps.path() / entry.path().filename();
    fs::copy_file(entry.path(), target);
    fs::last_write_time(target, fs::last_write_time(entry.path()));
    ++files;
  }
  EXPECT_EQ(files, 26u);  // 12 maps, 13 data files, the samples' README

  const RunResult review = e2e::RunIn(maps, (bin / "mapdupe").string(), Options({}, "\nq\n"));
  ASSERT_TRUE(review.exited && review.exit_code == 0) << review;
  EXPECT_NE(review.out.find(Lines({"MAP1     EquiRec  SVGA  1994/ 7/ 1      World",
                                   "MAP2     EquiRec  VGA   1994/ 5/12      World",
                                   "MAP3     EquiRec  EGA   1993/11/ 3      World"})),
            std::string::npos)
      << review;

  // The unpacked mapdupe finds its plug-ins beside it: the terminal's reason is the terminal's own.
  if (display::HaveTerminalBackend()) {
    RunOptions view = Options({}, "\nv\n\x1b\nq\n");
    view.env = {{"MAPDUPE_DISPLAY", "terminal"}, {"SOLMARK_PLUGIN_DIR", ""}};
    const RunResult viewed = e2e::RunIn(maps, (bin / "mapdupe").string(), view);
    ASSERT_TRUE(viewed.exited && viewed.exit_code == 0) << viewed;
    EXPECT_EQ(viewed.err, "MAPDUPE_DISPLAY: no terminal (not on stdout, no /dev/tty); maps are not shown.\n");
  }

  // The unpacked maptool finds its codec plug-in beside it.
  RunOptions exported = Options({"export", "MAP1.EGA", "--png", (scratch.path() / "one.png").string()});
  exported.env.push_back({"SOLMARK_PLUGIN_DIR", ""});
  const RunResult export_run = e2e::RunIn(maps, (bin / "maptool").string(), exported);
  EXPECT_TRUE(export_run.exited && export_run.exit_code == 0) << export_run;
  EXPECT_GT(ReadPng(scratch.path() / "one.png").width, 0);

  const RunResult cleanup = e2e::RunIn(maps, (bin / "mapdupe").string(), Options({"go"}));
  ASSERT_TRUE(cleanup.exited && cleanup.exit_code == 0) << cleanup;
  EXPECT_NE(cleanup.out.find(Lines({"MAP3.ega deleted", "MAP4.ega deleted"})), std::string::npos) << cleanup;

  const RunResult sweep = e2e::RunIn(maps, (bin / "sweeper").string(), Options({"go"}));
  ASSERT_TRUE(sweep.exited && sweep.exit_code == 0) << sweep;
  EXPECT_NE(
      sweep.out.find(Lines({"13 SOLn.DAT file found, 3 had no matching MAPn.EGA", "3 marked for deletion."})),
      std::string::npos)
      << sweep;
  EXPECT_EQ(maps.Names().size(), 21u);
}

}  // namespace
