// End-to-end runs of the installed mapdupe: transcripts, file effects, the LENSPREP start and the
// frames of the png backend, in fresh directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/support/png_read.h"

namespace {

using e2e::Polar;
using e2e::SetDate;
using mapfile::Resolution;

// The banner's notice line says what the operation does to the maps.
const char kNoticeAttended[] = "Rebuilt for today's systems: maps are retired, never destroyed.";
const char kNoticeGo[] = "Rebuilt for today's systems: go deletes redundant duplicate maps outright.";

const std::vector<std::string> kBanner = {
    "",
    "Solmark duplicate map detector 1.1  94/07/09",
    kNoticeAttended,
    "",
    "This program searches the current directory for possible duplicate maps",
    "  When potential duplicates are found, a list all the maps, their names,",
    "  and resolution are given.",
    "The user can delete any of the maps, or view the maps, or continue the",
    "  search.",
    "Maps selected for deletion are renamed to .OLD or .nnn .  After the",
    "  user verifies that the renamed maps are indeed to be deleted,",
    "  DEL *.OLD  will remove them from the directory permanently.",
    "After this program is run, you should rerun LENSPREP.",
    "",
};

const char kPrompt[] = "[V]iew map, number-delete map#, [C]ontinue Search, [Q]uit - ";

enum class Operation { kAttended, kGo };

std::string Transcript(const std::vector<std::string>& lines, Operation operation = Operation::kAttended) {
  std::string out;
  for (const std::string& line : kBanner) {
    out += (line == kNoticeAttended && operation == Operation::kGo ? kNoticeGo : line) + "\n";
  }
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The progress row after the scan: the label, the final count at anchor + 5 and what the last show
// left behind it.
std::string ProgressRow(int count, const std::string& last_show_tail) {
  char field[16];
  std::snprintf(field, sizeof field, "%5d", count);
  return std::string("Loading map specifications ") + "     " + field + last_show_tail;
}

e2e::RunOptions Options(std::vector<std::string> args, std::string input) {
  e2e::RunOptions options;
  options.args = std::move(args);
  options.input = std::move(input);
  options.env.push_back({"TZ", "UTC"});
  options.env.push_back({"MAPDUPE_DISPLAY", "none"});
  return options;
}

e2e::RunResult RunMapdupe(const e2e::TempDir& dir, e2e::RunOptions options) {
  return e2e::RunIn(dir, e2e::StagedProgram("mapdupe"), options);
}

// A LENSPREP stand-in that appends its arguments to lensprep.log.
void WriteLensprep(e2e::TempDir& dir) {
  ASSERT_TRUE(dir.WriteFile("lensprep.exe", "#!/bin/sh\necho \"run: $*\" >> lensprep.log\nexit 3\n", 0755));
}

// The typical interactive run: a VGA map and an older EGA duplicate; the user views both, then drops
// the EGA one.
TEST(MapdupeInteractive, ViewsThenRetiresTheDroppedMapAndItsDataFile) {
  e2e::TempDir dir;
  e2e::WriteEuropeGroup(dir, "x", "y");
  WriteLensprep(dir);

  // Key wait; V; Enter (second map); Escape; 8; y.
  const e2e::RunResult result = RunMapdupe(dir, Options({}, "\nv\n\n\x1b\n8\ny\n"));
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 0) << result;
  const std::string list =
      "MAP3     Polar    VGA   1994/ 7/ 9      Europe\n"
      "MAP8     Polar    EGA   1994/ 7/ 8      Europe";
  EXPECT_EQ(result.out, Transcript({
                            "Maximum resolution is VGA ",
                            ProgressRow(2, "  MAP8    "),
                            "",
                            "Press any key when ready",
                            "",
                            list,
                            kPrompt,
                            "",
                            list,
                            kPrompt,
                            "Delete MAP8 - YES/NO - ",
                            "map8.ega renamed to map8.old",
                            "sol8.dat renamed to sol8.old",
                        }));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAP3.EGA", "SMCONFIG.DAT", "SOL3.DAT", "lensprep.exe",
                                                   "map8.old", "sol8.old"}));
  EXPECT_EQ(dir.ReadFile("sol8.old"), "y");
}

TEST(MapdupeInteractive, QuitEndsTheReviewAndLaterGroupsAreNotShown) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kVga, Polar("A")));
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kEga, Polar("A")));
  ASSERT_TRUE(dir.WriteMap("MAP3.EGA", Resolution::kVga, Polar("B", "", "50.0")));
  ASSERT_TRUE(dir.WriteMap("MAP4.EGA", Resolution::kEga, Polar("B", "", "50.0")));
  for (const char* name : {"MAP1.EGA", "MAP2.EGA", "MAP3.EGA", "MAP4.EGA"}) SetDate(dir, name, 2001, 12, 31);
  WriteLensprep(dir);

  const e2e::RunResult result = RunMapdupe(dir, Options({}, "x\nquit\n"));
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, Transcript({
                            "No SMCONFIG.DAT file found, SVGA resolution assumed",
                            ProgressRow(4, "  MAP4    "),
                            "",
                            "Press any key when ready",
                            "",
                            "MAP1     Polar    VGA   2001/12/31      A",
                            "MAP2     Polar    EGA   2001/12/31      A",
                            kPrompt,
                        }));
  EXPECT_FALSE(dir.Exists("lensprep.log")) << "LENSPREP is never started in interactive operation";
}

// "go" exact and alone is automatic; anything else is attended.
TEST(MapdupeCommandLine, OnlyTheSingleWordGoIsAutomatic) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"GO"}, {"go", "extra"}, {"Go"}, {}}) {
    e2e::TempDir dir;
    WriteLensprep(dir);
    const e2e::RunResult result = RunMapdupe(dir, Options(args, "\n"));
    ASSERT_TRUE(result.exited) << result;
    EXPECT_NE(result.out.find("Press any key when ready\n"), std::string::npos) << result;
    EXPECT_FALSE(dir.Exists("lensprep.log"));
  }
}

TEST(MapdupeAutomatic, EmptyDirectoryStillStartsLensprepOnce) {
  e2e::TempDir dir;
  WriteLensprep(dir);
  const e2e::RunResult result = RunMapdupe(dir, Options({"go"}, ""));
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 0) << "LENSPREP's own status is not looked at";
  EXPECT_EQ(result.out, Transcript({ProgressRow(0, ""), ""}, Operation::kGo));
  EXPECT_EQ(dir.ReadFile("lensprep.log"), "run: go\n");
}

TEST(MapdupeAutomatic, MissingLensprepIsIgnored) {
  e2e::TempDir dir;
  const e2e::RunResult result = RunMapdupe(dir, Options({"go"}, ""));
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
}

// A LENSPREP that is there but cannot be started is said in one line on standard error; the
// dialogue and the exit status stay those of a run without it.
TEST(MapdupeAutomatic, UnstartableLensprepIsReportedOnStandardError) {
  e2e::TempDir plain;
  const e2e::RunResult without = RunMapdupe(plain, Options({"go"}, ""));
  ASSERT_TRUE(without.exited) << without;
  struct Case {
    const char* name;
    const char* contents;  // nullptr: a directory
    mode_t mode;
    const char* reason;
  };
  const Case cases[] = {
      {"lensprep.exe", "#!/bin/sh\necho ran > lensprep.log\n", 0644, "not executable"},
      {"LENSPREP.EXE", nullptr, 0755, "a directory"},
      {"lensprep.exe", "#!/no/such/interpreter\n", 0755, "its interpreter is missing"},
      {"Lensprep.exe", "MZ\x90 not for this system\n", 0755, "not a program (unknown format)"},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    if (c.contents == nullptr) {
      ASSERT_TRUE(dir.MakeDirectory(c.name));
    } else {
      ASSERT_TRUE(dir.WriteFile(c.name, std::string_view(c.contents), c.mode));
    }
    const e2e::RunResult result = RunMapdupe(dir, Options({"go"}, ""));
    ASSERT_TRUE(result.exited) << result;
    EXPECT_EQ(result.exit_code, without.exit_code) << c.reason;
    EXPECT_EQ(result.out, without.out) << c.reason;
    EXPECT_EQ(result.err, std::string(c.contents != nullptr ? "mapdupe: starting ./lensprep.exe go\n" : "") +
                              "mapdupe: cannot start " + c.name + ": " + c.reason + "\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{c.name});
  }
}

// LENSPREP's start is said on standard error, and its exit status when it is not 0; standard output
// is that of a run without it.
TEST(MapdupeAutomatic, LensprepsStartAndFailingExitAreSaid) {
  e2e::TempDir plain;
  const e2e::RunResult without = RunMapdupe(plain, Options({"go"}, ""));
  const std::pair<const char*, const char*> cases[] = {
      {"exit 0", ""},
      {"exit 3", "mapdupe: lensprep.exe go ended with exit status 3\n"},
      {"kill -TERM $$", "mapdupe: lensprep.exe go ended with exit status 143\n"},
  };
  for (const auto& [ending, said] : cases) {
    e2e::TempDir dir;
    ASSERT_TRUE(dir.WriteFile("lensprep.exe",
                              "#!/bin/sh\necho \"$*\" > lensprep.log\n" + std::string(ending) + "\n", 0755));
    const e2e::RunResult result = RunMapdupe(dir, Options({"go"}, ""));
    ASSERT_TRUE(result.exited) << result;
    EXPECT_EQ(result.exit_code, 0) << ending;
    EXPECT_EQ(result.out, without.out) << ending;
    EXPECT_EQ(result.err, "mapdupe: starting ./lensprep.exe go\n" + std::string(said)) << ending;
    EXPECT_EQ(dir.ReadFile("lensprep.log"), "go\n");
  }
}

// On an EGA display a group without an EGA copy loses every member, as the policy says; standard
// error says that no copy of the view stays. A group whose deletion is refused keeps a copy: no line.
TEST(MapdupeAutomatic, AnEmptiedGroupIsSaidOnStandardError) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("smconfig.dat", "ega\r\n"));
  ASSERT_TRUE(dir.WriteMap("MAP5.EGA", Resolution::kVga, Polar("Arctic")));
  ASSERT_TRUE(dir.WriteMap("MAP6.EGA", Resolution::kVga, Polar("North polar region")));
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kVga, Polar("World", "", "1.0")));
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kSvga, Polar("World", "", "1.0"), 1, 0444));
  const e2e::RunResult result = RunMapdupe(dir, Options({"go"}, ""));
  ASSERT_TRUE(result.exited && result.exit_code == 0) << result;
  EXPECT_NE(result.out.find("MAP5.ega deleted\nMAP6.ega deleted\n"), std::string::npos) << result;
  EXPECT_NE(result.out.find("Unable to delete MAP2.ega\n"), std::string::npos) << result;
  // The groups come in the catalogue's order, which is the directory's.
  const std::string refused = "mapdupe: cannot delete MAP2.EGA: the file is read-only\n";
  const std::string emptied =
      "mapdupe: no copy of this view stays: MAP5.ega, MAP6.ega deleted, and the group had no EGA copy\n";
  EXPECT_NE(result.err.find(refused), std::string::npos) << result;
  EXPECT_NE(result.err.find(emptied), std::string::npos) << result;
  EXPECT_EQ(result.err.size(), refused.size() + emptied.size()) << result;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAP2.EGA", "smconfig.dat"}));
}

// The clean-up policy on a VGA display: the SVGA and VGA copies stay, the EGA copy goes; the data
// files are left for the sweeper.
TEST(MapdupeAutomatic, DeletesRedundantCopiesForTheConfiguredResolution) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("smconfig.dat", "vga\r\n"));
  ASSERT_TRUE(dir.WriteMap("MAP10.EGA", Resolution::kSvga, Polar("World")));
  ASSERT_TRUE(dir.WriteMap("MAP11.EGA", Resolution::kVga, Polar("World")));
  ASSERT_TRUE(dir.WriteMap("MAP12.EGA", Resolution::kEga, Polar("World")));
  ASSERT_TRUE(dir.WriteMap("MAP13.EGA", Resolution::kEga, Polar("Alone", "", "1.0")));
  ASSERT_TRUE(dir.WriteFile("SOL12.DAT", ""));
  WriteLensprep(dir);

  const e2e::RunResult result = RunMapdupe(dir, Options({"go"}, ""));
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out,
            Transcript({"Maximum resolution is VGA ", ProgressRow(4, "  MAP13    "), "", "MAP12.ega deleted"},
                       Operation::kGo));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAP10.EGA", "MAP11.EGA", "MAP13.EGA", "SOL12.DAT",
                                                   "lensprep.exe", "lensprep.log", "smconfig.dat"}));
  EXPECT_EQ(dir.ReadFile("lensprep.log"), "run: go\n");
}

// Without a configuration file, automatic operation assumes VGA and says nothing; a refused delete
// (read-only) is reported and the run goes on.
TEST(MapdupeAutomatic, ReadOnlyDuplicateIsReportedAndKept) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kVga, Polar("X")));
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kEga, Polar("X"), 1, 0444));
  ASSERT_TRUE(dir.WriteMap("MAP3.EGA", Resolution::kEga, Polar("X")));
  SetDate(dir, "MAP2.EGA", 1995, 1, 2);
  SetDate(dir, "MAP3.EGA", 1995, 1, 1);
  const e2e::RunResult result = RunMapdupe(dir, Options({"go"}, ""));
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.out,
            Transcript({ProgressRow(3, "  MAP3    "), "", "Unable to delete MAP2.ega", "MAP3.ega deleted"},
                       Operation::kGo));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAP1.EGA", "MAP2.EGA"}));
}

// Non-canonical names act on the file the scan read, never on the map the number would name.
TEST(MapdupeMends, NonCanonicalNamesActOnTheirOwnFile) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("smconfig.dat", "SVGA\r\n"));
  ASSERT_TRUE(dir.WriteMap("MAP7.EGA", Resolution::kSvga, Polar("Seven", "", "7.0")));
  ASSERT_TRUE(dir.WriteMap("MAP31.EGA", Resolution::kSvga, Polar("Thirty", "", "31.0")));
  ASSERT_TRUE(dir.WriteMap("MAP007.EGA", Resolution::kEga, Polar("Other", "", "99.0")));
  ASSERT_TRUE(dir.WriteMap("MAP$1F.EGA", Resolution::kVga, Polar("Other", "", "99.0")));
  ASSERT_TRUE(dir.WriteMap("MAP99.EGA", Resolution::kSvga, Polar("Other", "", "99.0")));
  const e2e::RunResult result = RunMapdupe(dir, Options({"go"}, ""));
  ASSERT_TRUE(result.exited) << result;
  EXPECT_NE(result.out.find("MAP$1F.EGA deleted\nMAP007.EGA deleted\n"), std::string::npos) << result;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAP31.EGA", "MAP7.EGA", "MAP99.EGA", "smconfig.dat"}));
}

// Parameters that would wrap in 16 bits stay different views.
TEST(MapdupeMends, WideParametersAreNotDuplicates) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kVga, Polar("A", "", "3276.8")));
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kEga, Polar("A", "", "9830.4")));
  const e2e::RunResult result = RunMapdupe(dir, Options({"go"}, ""));
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAP1.EGA", "MAP2.EGA"}));
}

// The maps the catalogue leaves out are counted in one line on standard error after the run, in
// either operation; standard output says nothing of them.
TEST(MapdupeMends, LeftOutMapsAreCountedOnStandardError) {
  struct Case {
    std::vector<std::string> left_out;  // beside MAP1.EGA
    std::string err;
  };
  const Case cases[] = {
      {{}, ""},
      {{"MAP70000.EGA"}, "mapdupe: 1 map file MAP*.EGA left out of the catalogue (see 'maptool list')\n"},
      {{"MAP70000.EGA", "MAPX.EGA", "MAP2.EGA"},
       "mapdupe: 3 map files MAP*.EGA left out of the catalogue (see 'maptool list')\n"},
  };
  for (const Case& c : cases) {
    for (const bool go : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(c.left_out) + (go ? " go" : ""));
      e2e::TempDir dir;
      ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kVga, Polar("A")));
      for (const std::string& name : c.left_out) {
        if (name == "MAP2.EGA") {
          ASSERT_TRUE(dir.WriteFile(name, std::string(100, 'x')));  // no trailer
        } else {
          ASSERT_TRUE(dir.WriteMap(name, Resolution::kVga, Polar("A")));  // no number that fits
        }
      }
      const e2e::RunResult result =
          RunMapdupe(dir, Options(go ? std::vector<std::string>{"go"} : std::vector<std::string>{}, "\n"));
      ASSERT_TRUE(result.exited) << result;
      EXPECT_EQ(result.exit_code, 0) << result;
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(result.out.find("maptool"), std::string::npos) << result;
      EXPECT_EQ(dir.Names().size(), c.left_out.size() + 1);
    }
  }
}

// A title holding ESC and other control bytes reaches the console as CP437 characters, never raw.
TEST(MapdupeMends, ControlBytesInTitlesNeverReachTheTerminalRaw) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kVga, Polar("a\x1b[2Jb")));
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kEga, Polar("a\x1b[2Jb")));
  const e2e::RunResult result = RunMapdupe(dir, Options({}, "\nc\n"));
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_NE(result.out.find("a\xe2\x86\x90[2Jb"), std::string::npos) << result;  // ESC is CP437's arrow
}

TEST(MapdupeFailures, MapShorterThanFourBytesStopsWithError100) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("MAP1.EGA", "ab"));
  const e2e::RunResult result = RunMapdupe(dir, Options({"go"}, ""));
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(result.err.rfind("Runtime error 100 at ", 0), 0u) << result;
  EXPECT_EQ(result.err.back(), '\n');
}

TEST(MapdupeFailures, DirectoryNamedLikeAMapStopsWithItsErrorNumber) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.MakeDirectory("MAP5.EGA"));
  const e2e::RunResult result = RunMapdupe(dir, Options({"go"}, ""));
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(result.err.rfind("Runtime error 5 at ", 0), 0u) << result;
}

using Png = test_png::RgbImage;

using test_png::ReadPng;

// The viewer with the png backend: each key wait writes one frame of the mode's size; a map above
// the configured resolution shows the notice screen instead.
TEST(MapdupeViewer, PngFramesFollowEachMapsModeAndPalette) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("SMCONFIG.DAT", "VGA\r\n"));
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kSvga, Polar("Big")));
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kVga, Polar("Mid")));
  ASSERT_TRUE(dir.WriteMap("MAP3.EGA", Resolution::kEga, Polar("Small"), 5));
  SetDate(dir, "MAP2.EGA", 1999, 1, 1);
  e2e::RunOptions options = Options({}, "\nv\n\n\n\nq\nc\n");
  options.env[1].second = "png:frames";
  const e2e::RunResult result = RunMapdupe(dir, options);
  ASSERT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 0) << result;

  // Enter, Enter, Enter, then q: four frames, members 1, 2, 3, 1.
  const std::vector<std::pair<int, int>> sizes = {{640, 350}, {640, 480}, {640, 350}, {640, 350}};
  for (size_t i = 0; i < sizes.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04zu.png", i + 1);
    const Png png = ReadPng(dir.path() / "frames" / name);
    EXPECT_EQ(png.width, sizes[i].first) << name;
    EXPECT_EQ(png.height, sizes[i].second) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "frames" / "frame-0005.png"));

  // Frame 2: the VGA map, colour 1 with the map palette (register 1 = 09h: blue at both intensities).
  const Png vga = ReadPng(dir.path() / "frames" / "frame-0002.png");
  ASSERT_EQ(vga.width, 640);
  EXPECT_EQ(vga.at(5, 300), (std::array<uint8_t, 3>{0x00, 0x00, 0xFF}));
  // Frame 1: the SVGA map above the VGA limit: the notice screen, colour 0 (register 0 = 3Ch).
  const Png notice = ReadPng(dir.path() / "frames" / "frame-0001.png");
  ASSERT_EQ(notice.width, 640);
  EXPECT_EQ(notice.at(5, 300), (std::array<uint8_t, 3>{0xFF, 0x55, 0x55}));
}

// Frames go only where nothing of the user's is: a PNG left by an earlier run is replaced, anything
// else at a frame name ends the frame output with one line on
// standard error naming it, untouched, while the review goes on as without frames. A frame
// directory that is a link leading nowhere is never made through it.
TEST(MapdupeViewer, PngFramesNeverReplaceOrWriteThroughAnythingButEarlierFrames) {
  const auto setup = [](e2e::TempDir& dir) {
    ASSERT_TRUE(dir.WriteFile("SMCONFIG.DAT", "VGA\r\n"));
    ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kVga, Polar("One")));
    ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kVga, Polar("Two")));
    ASSERT_TRUE(dir.MakeDirectory("keep"));
    ASSERT_TRUE(dir.WriteFile("keep/precious.dat", "the user's own", 0444));
  };
  const std::string input = "\nv\n\nq\nc\n";
  e2e::TempDir reference_dir;
  setup(reference_dir);
  const e2e::RunResult reference = RunMapdupe(reference_dir, Options({}, input));
  ASSERT_TRUE(reference.exited && reference.exit_code == 0) << reference;

  struct Case {
    const char* what;
    std::function<void(e2e::TempDir&)> make;
    const char* named;  // the file the line names
    std::string kept;   // what it still holds, when a file of its own
  };
  const Case cases[] = {
      {"a link to a read-only file",
       [](e2e::TempDir& dir) {
         ASSERT_TRUE(dir.MakeDirectory("frames"));
         ASSERT_TRUE(dir.MakeSymlink("frames/frame-0001.png", "../keep/precious.dat"));
       },
       "frames/frame-0001.png", ""},
      {"a file that is no PNG",
       [](e2e::TempDir& dir) {
         ASSERT_TRUE(dir.MakeDirectory("frames"));
         ASSERT_TRUE(dir.WriteFile("frames/frame-0002.png", "notes"));
       },
       "frames/frame-0002.png", "notes"},
      {"a PNG of another program",
       [](e2e::TempDir& dir) {
         ASSERT_TRUE(dir.MakeDirectory("frames"));
         ASSERT_TRUE(dir.WriteFile("frames/frame-0002.png", e2e::ForeignPng()));
       },
       "frames/frame-0002.png", e2e::ForeignPng()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::TempDir dir;
    setup(dir);
    c.make(dir);
    const std::vector<e2e::FileEntry> before = dir.Entries();
    e2e::RunOptions options = Options({}, input);
    options.env[1].second = "png:frames";
    const e2e::RunResult result = RunMapdupe(dir, options);
    ASSERT_TRUE(result.exited) << result;
    EXPECT_EQ(result.exit_code, 0) << result;
    EXPECT_EQ(result.out, reference.out);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    EXPECT_EQ(dir.ReadFile("keep/precious.dat"), "the user's own");
    EXPECT_FALSE(dir.Exists("keep/made-through"));
    if (!c.kept.empty()) {
      EXPECT_EQ(dir.ReadFile(c.named), c.kept);
      EXPECT_FALSE(dir.Exists("frames/frame-0003.png")) << "no frame after the refused one";
    }
    for (const e2e::FileEntry& entry : dir.Entries()) {
      if (entry.name == "frames") continue;
      EXPECT_NE(std::find(before.begin(), before.end(), entry), before.end()) << entry;
    }
  }

  // A frame directory that cannot be used ends the frames with one line, not the review: a link
  // leading nowhere is not made through, a file is no directory, and only the last level is made.
  {
    const e2e::RunResult plain = RunMapdupe(
        [&] {
          static e2e::TempDir none;
          setup(none);
          return std::ref(none);
        }(),
        Options({}, input));
    const std::pair<const char*, const char*> cases[] = {
        {"frames", "frames is not a directory"},
        {"file", "file is not a directory"},
        {"missing/a/b", "No such file or directory"},
    };
    for (const auto& [frames, why] : cases) {
      SCOPED_TRACE(frames);
      e2e::TempDir dir;
      setup(dir);
      ASSERT_TRUE(dir.MakeSymlink("frames", "keep/made-through"));
      ASSERT_TRUE(dir.WriteFile("file", "not a directory"));
      const std::vector<std::string> names = dir.Names();
      e2e::RunOptions options = Options({}, input);
      options.env[1].second = std::string("png:") + frames;
      const e2e::RunResult result = RunMapdupe(dir, options);
      ASSERT_TRUE(result.exited && result.exit_code == 0) << result;
      EXPECT_EQ(result.out, plain.out);
      EXPECT_EQ(result.err, "MAPDUPE_DISPLAY: cannot write " + std::string(frames) +
                                "/frame-0001.png: " + why + "; the review goes on without frames.\n");
      EXPECT_EQ(dir.Names(), names) << "nothing made";
    }
  }

  // A second run into the same directory replaces the first run's frames without a word.
  e2e::TempDir dir;
  setup(dir);
  e2e::RunOptions options = Options({}, input);
  options.env[1].second = "png:frames";
  for (int run = 0; run < 2; ++run) {
    const e2e::RunResult result = RunMapdupe(dir, options);
    ASSERT_TRUE(result.exited && result.exit_code == 0) << result;
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(ReadPng(dir.path() / "frames" / "frame-0002.png").width, 640);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "frames"))
    EXPECT_EQ(entry.path().filename().string().rfind("frame-", 0), 0u)
        << entry.path() << ": nothing left behind";
}

}  // namespace
