// Hostile and changing directories, end to end on the installed programs: entries named like maps
// and data files that are no files, symbolic links, names that differ only in letter case, files
// that vanish or change while a program waits, names with control and non-ASCII bytes, and
// permission bits that bind (unreadable files, a read-only directory). Each test checks what the
// programs write and that no file is lost, overwritten or acted on other than the one meant.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "tests/reliability/reliability_support.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using mapfile::Resolution;

// Makes an entry of the given kind named name in dir: "dir", "dangling", "loop", "fifo", "dirlink".
void MakeOddEntry(e2e::TempDir& dir, const std::string& kind, const std::string& name) {
  if (kind == "dir") {
    ASSERT_TRUE(dir.MakeDirectory(name));
  } else if (kind == "dangling") {
    ASSERT_TRUE(dir.MakeSymlink(name, "nowhere"));
  } else if (kind == "loop") {
    ASSERT_TRUE(dir.MakeSymlink(name, name));
  } else if (kind == "fifo") {
    ASSERT_EQ(::mkfifo((dir.path() / name).c_str(), 0644), 0);
  } else if (kind == "dirlink") {
    fs::create_directory(dir.root() / "elsewhere");
    ASSERT_TRUE(dir.MakeSymlink(name, (dir.root() / "elsewhere").string()));
  }
}

// ---- Entries named like maps and data files that are no files --------------------------------

// A map name that cannot be opened stops the scan with the open's error number; a FIFO is never
// waited on; nothing is changed.
TEST(OddEntriesTest, NamedLikeAMapTheScanStopsWithItsNumber) {
  const std::pair<const char*, int> cases[] = {
      {"dir", 5}, {"dangling", 2}, {"loop", 3}, {"fifo", 5}, {"dirlink", 5}};
  for (const auto& [kind, code] : cases) {
    SCOPED_TRACE(kind);
    e2e::TempDir dir;
    ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kVga, Polar("A")));
    ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kEga, Polar("A")));
    MakeOddEntry(dir, kind, "MAP3.EGA");
    const std::vector<e2e::FileEntry> before = dir.Entries();
    const e2e::RunResult result = RunStaged(dir, "mapdupe", BaseOptions({"go"}, ""));
    EXPECT_TRUE(StoppedWith(result, code));
    EXPECT_EQ(dir.Entries(), before);
  }
}

// As the configuration file they count as missing; as a map for the sweeper they are no map (so
// the data file is an orphan); as a data file the sweeper removes a link or a FIFO itself and
// cannot remove a directory.
TEST(OddEntriesTest, AsConfigurationFileMapOrDataFileForTheOtherServices) {
  for (const char* kind : {"dir", "dangling", "loop", "fifo", "dirlink"}) {
    SCOPED_TRACE(kind);
    e2e::TempDir dir;
    MakeOddEntry(dir, kind, "SMCONFIG.DAT");
    e2e::RunResult result = RunStaged(dir, "mapdupe", BaseOptions({}, "\n"));
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_NE(result.out.find("No SMCONFIG.DAT file found, SVGA resolution assumed\n"), std::string::npos);

    e2e::TempDir sweep;
    MakeOddEntry(sweep, kind, "MAP1.EGA");
    ASSERT_TRUE(sweep.WriteFile("SOL1.DAT", "orphan"));
    MakeOddEntry(sweep, kind, "SOL2.DAT");
    std::vector<e2e::FileEntry> before = sweep.Entries();
    result = RunStaged(sweep, "sweeper", BaseOptions({"go"}, ""));
    const bool is_dir = std::string(kind) == "dir";
    EXPECT_TRUE(EndedNormally(result, is_dir ? "sweeper: cannot delete SOL2.DAT: Is a directory\n" : ""));
    EXPECT_NE(result.out.find("SOL1.DAT deleted\n"), std::string::npos) << result;
    EXPECT_NE(result.out.find(is_dir ? "SOL2.DAT NOT deleted - file error\n" : "SOL2.DAT deleted\n"),
              std::string::npos)
        << result;
    Allowed allowed{.deleted = {"SOL1.DAT"}};
    if (!is_dir) allowed.deleted.insert("SOL2.DAT");
    EXPECT_TRUE(NothingLost(before, sweep.Entries(), allowed));
    if (std::string(kind) == "dirlink") {
      EXPECT_TRUE(fs::is_directory(sweep.root() / "elsewhere"));
    }
  }
}

// ---- Symbolic links --------------------------------------------------------------------------

// Retiring and deleting act on the link; the file it leads to is never touched.
TEST(SymlinkTest, RenamesAndDeletesActOnTheLink) {
  e2e::TempDir dir;
  const fs::path outside = dir.root() / "outside";
  fs::create_directory(outside);
  const std::vector<uint8_t> ega = MapBytes(Resolution::kEga, Polar("Europe"));
  std::ofstream(outside / "real8.ega", std::ios::binary)
      .write(reinterpret_cast<const char*>(ega.data()), static_cast<std::streamsize>(ega.size()));
  std::ofstream(outside / "real8.dat") << "data 8";
  ASSERT_TRUE(dir.WriteMap("MAP3.EGA", Resolution::kVga, Polar("Europe")));
  ASSERT_TRUE(dir.MakeSymlink("MAP8.EGA", (outside / "real8.ega").string()));
  ASSERT_TRUE(dir.MakeSymlink("SOL8.DAT", (outside / "real8.dat").string()));
  std::vector<e2e::FileEntry> before = dir.Entries();

  e2e::RunResult result = RunStaged(dir, "mapdupe", BaseOptions({}, "\n8\ny\n"));
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_NE(result.out.find("map8.ega renamed to map8.old\nsol8.dat renamed to sol8.old\n"),
            std::string::npos)
      << result;
  EXPECT_EQ(fs::read_symlink(dir.path() / "map8.old"), outside / "real8.ega");
  EXPECT_EQ(fs::read_symlink(dir.path() / "sol8.old"), outside / "real8.dat");
  EXPECT_TRUE(NothingLost(before, dir.Entries(), Allowed{.retired = {"MAP8.EGA", "SOL8.DAT"}}));

  // The unattended clean-up deletes the link of the redundant EGA copy, not the map it leads to.
  ASSERT_EQ(::rename((dir.path() / "map8.old").c_str(), (dir.path() / "MAP8.EGA").c_str()), 0);
  before = dir.Entries();
  result = RunStaged(dir, "mapdupe", BaseOptions({"go"}, ""));
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_NE(result.out.find("MAP8.ega deleted\n"), std::string::npos) << result;
  EXPECT_TRUE(NothingLost(before, dir.Entries(), Allowed{.deleted = {"MAP8.EGA"}}));
  EXPECT_EQ(fs::file_size(outside / "real8.ega"), ega.size());
}

// ---- Names that differ only in letter case ---------------------------------------------------

TEST(CaseTwinsTest, EachTwinIsActedOnAsItself) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("SMCONFIG.DAT", "VGA\r\n"));
  ASSERT_TRUE(dir.WriteMap("MAP3.EGA", Resolution::kVga, Polar("Twin")));
  ASSERT_TRUE(dir.WriteMap("map3.ega", Resolution::kEga, Polar("Twin")));
  ASSERT_TRUE(dir.WriteFile("sol3.dat", "data 3"));
  std::vector<e2e::FileEntry> before = dir.Entries();

  // Both twins carry map number 3: each is offered, and each is retired to a name of its own.
  e2e::RunResult result = RunStaged(dir, "mapdupe", BaseOptions({}, "\n3\ny\ny\n"));
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_NE(result.out.find("Delete MAP3 - YES/NO - \n"
                            "map3.ega renamed to map3.old\nsol3.dat renamed to sol3.old\n"
                            "Delete MAP3 - YES/NO - \n"
                            "map3.ega renamed to map3.001\nsol3.dat not found\n"),
            std::string::npos)
      << result;
  EXPECT_TRUE(NothingLost(before, dir.Entries(), Allowed{.retired = {"MAP3.EGA", "map3.ega", "sol3.dat"}}));

  // Unattended on a VGA display the EGA twin goes and the VGA twin, the same name in capitals, stays.
  e2e::TempDir twins;
  ASSERT_TRUE(twins.WriteFile("SMCONFIG.DAT", "VGA\r\n"));
  ASSERT_TRUE(twins.WriteMap("MAP3.EGA", Resolution::kEga, Polar("Twin")));
  ASSERT_TRUE(twins.WriteMap("map3.ega", Resolution::kVga, Polar("Twin")));
  before = twins.Entries();
  result = RunStaged(twins, "mapdupe", BaseOptions({"go"}, ""));
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_NE(result.out.find("MAP3.ega deleted\n"), std::string::npos) << result;
  EXPECT_TRUE(NothingLost(before, twins.Entries(), Allowed{.deleted = {"MAP3.EGA"}}));
}

// ---- Files that vanish or change while a program waits ---------------------------------------

// Runs mapdupe on the group: key, then at the review prompt change() runs and reply is typed.
e2e::RunResult ReviewAfterChange(e2e::TempDir& dir, const std::function<void()>& change,
                                 const std::string& reply,
                                 std::vector<std::pair<std::string, std::string>> env = {}) {
  e2e::RunOptions options = BaseOptions({}, "\n");
  for (auto& variable : env) options.env.push_back(std::move(variable));
  options.steps = {{.after_output = kPrompt, .action = change, .input = reply}};
  e2e::RunResult result = RunStaged(dir, "mapdupe", options);
  EXPECT_EQ(result.steps_taken, 1u) << result;
  return result;
}

TEST(ChangingDirectoryTest, MapGoneBeforeItsRetirement) {
  e2e::TempDir dir;
  WriteEuropeGroup(dir);
  const e2e::RunResult result = ReviewAfterChange(
      dir, [&] { fs::remove(dir.path() / "MAP8.EGA"); }, "8\ny\n");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_NE(result.out.find("Delete MAP8 - YES/NO - \nmap8.ega not found\nsol8.dat renamed to sol8.old\n"),
            std::string::npos)
      << result;
}

// Retirement names are tested when the map is retired: one that appeared meanwhile is skipped, and
// one that blocks the name without being a file (a link that leads nowhere) makes the rename fail
// and the run stop, never replace it.
TEST(ChangingDirectoryTest, RetirementNamesThatAppearWhileTheUserDecides) {
  {
    e2e::TempDir dir;
    WriteEuropeGroup(dir);
    const e2e::RunResult result = ReviewAfterChange(
        dir, [&] { std::ofstream(dir.path() / "MAP8.OLD") << "someone else's"; }, "8\ny\n");
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_NE(result.out.find("map8.ega renamed to map8.001\n"), std::string::npos) << result;
    EXPECT_EQ(dir.ReadFile("MAP8.OLD"), "someone else's");
  }
  e2e::TempDir dir;
  WriteEuropeGroup(dir);
  std::vector<e2e::FileEntry> before;
  const e2e::RunResult result = ReviewAfterChange(
      dir,
      [&] {
        fs::create_symlink("nowhere", dir.path() / "map8.old");
        before = dir.Entries();
      },
      "8\ny\n");
  EXPECT_TRUE(StoppedWith(result, 5));
  EXPECT_EQ(dir.Entries(), before);
}

// The viewer meets a map that is gone (a notice takes its place), one cut short (the loader stops
// with 100) and one overwritten with noise (shown or stopped, never a crash or a hang).
TEST(ChangingDirectoryTest, ViewerMeetsAMapThatChangedAfterTheScan) {
  {
    e2e::TempDir dir;
    WriteEuropeGroup(dir);
    const std::string frames = (dir.root() / "frames").string();
    const e2e::RunResult result = ReviewAfterChange(dir, [&] { fs::remove(dir.path() / "MAP3.EGA"); },
                                                    "v\n\n\x1b\nc\n", {{"MAPDUPE_DISPLAY", "png:" + frames}});
    EXPECT_TRUE(EndedNormally(result));
    // Frame 1 is the notice in mode 0 (640x350) instead of the VGA map; frame 2 is MAP8 (EGA).
    for (const char* name : {"frame-0001.png", "frame-0002.png"}) {
      std::ifstream png(fs::path(frames) / name, std::ios::binary);
      char header[24] = {};
      png.read(header, sizeof header);
      const unsigned height =
          (static_cast<unsigned char>(header[22]) << 8) | static_cast<unsigned char>(header[23]);
      EXPECT_EQ(height, 350u) << name;
    }
  }
  {
    e2e::TempDir dir;
    WriteEuropeGroup(dir);
    const e2e::RunResult result = ReviewAfterChange(
        dir, [&] { fs::resize_file(dir.path() / "MAP3.EGA", 300); }, "v\n\n\x1b\nc\n");
    EXPECT_TRUE(StoppedWith(result, 100));
    EXPECT_TRUE(dir.Exists("MAP3.EGA") && dir.Exists("MAP8.EGA") && dir.Exists("SOL8.DAT"));
  }
  std::mt19937 random(7);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("noise round " + std::to_string(round));
    e2e::TempDir dir;
    WriteEuropeGroup(dir);
    std::string noise(128 * (1 + random() % 64), '\0');
    for (char& c : noise) c = static_cast<char>(random() % 3 == 0 ? 0 : random());
    const e2e::RunResult result = ReviewAfterChange(
        dir,
        [&] {
          fs::remove(dir.path() / "MAP3.EGA");
          std::ofstream(dir.path() / "MAP3.EGA", std::ios::binary) << noise;
        },
        "v\n\n\x1b\nc\n");
    ASSERT_TRUE(result.exited) << result;
    if (result.exit_code != 0) {
      EXPECT_TRUE(StoppedWith(result, 100) || StoppedWith(result, 203)) << result;
    }
  }
}

// A marked data file that was replaced by another in other letters is not deleted: the file the
// search found is gone.
TEST(ChangingDirectoryTest, SweeperLeavesAReplacedDataFileAlone) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("SOL2.DAT", "orphan 2"));
  ASSERT_TRUE(dir.WriteFile("SOL4.DAT", "orphan 4"));
  e2e::RunOptions options = BaseOptions({}, "d\nd\n");
  options.steps = {{.after_output = kConfirm,
                    .action =
                        [&] {
                          fs::remove(dir.path() / "SOL2.DAT");
                          std::ofstream(dir.path() / "sol2.dat") << "new data";
                        },
                    .input = "y\n"}};
  const e2e::RunResult result = RunStaged(dir, "sweeper", options);
  EXPECT_TRUE(EndedNormally(result, "sweeper: cannot delete SOL2.DAT: No such file or directory\n"));
  EXPECT_NE(result.out.find("SOL2.DAT NOT deleted - file error\nSOL4.DAT deleted\n"), std::string::npos)
      << result;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"sol2.dat"});
}

// A map that comes back between the question and the deletion keeps its data file: each deletion
// tests the map again just before it is made, in any letter case of its name.
TEST(ChangingDirectoryTest, SweeperKeepsADataFileWhoseMapCameBack) {
  for (const char* map : {"MAP13.EGA", "map13.ega"}) {
    SCOPED_TRACE(map);
    e2e::TempDir dir;
    ASSERT_TRUE(dir.WriteFile("SOL13.DAT", "orphan 13"));
    e2e::RunOptions options = BaseOptions({}, "d\n");
    options.steps = {{.after_output = kConfirm, .action = [&] { dir.WriteMap(map); }, .input = "y\n"}};
    const e2e::RunResult result = RunStaged(dir, "sweeper", options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_NE(result.out.find(std::string(kConfirm) + "\nSOL13.DAT NOT deleted - file error\n"),
              std::string::npos)
        << result;
    EXPECT_EQ(dir.ReadFile("SOL13.DAT"), "orphan 13");
  }
}

// The same unattended, the map coming back between the scan and the deletions (the run held at its
// first deletion).
TEST(ChangingDirectoryTest, UnattendedSweeperKeepsADataFileWhoseMapCameBack) {
  if (!platform::kTestSeams) GTEST_SKIP() << "needs the test seams (SOLMARK_TEST_SEAMS)";
  for (const char* map : {"MAP13.EGA", "map13.ega"}) {
    SCOPED_TRACE(map);
    e2e::TempDir dir;
    ASSERT_TRUE(dir.WriteFile("SOL13.DAT", "orphan 13"));
    ASSERT_TRUE(dir.WriteFile("SOL14.DAT", "orphan 14"));
    const HeldAt held(dir, "delete:1");
    e2e::RunOptions options = BaseOptions({"go"}, "");
    options.env.push_back(held.Env());
    options.steps = {{.action = [&] { held.WhileHeld([&] { dir.WriteMap(map); }); }}};
    const e2e::RunResult result = RunStaged(dir, "sweeper", options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_NE(
        result.out.find("2 marked for deletion.\nSOL13.DAT NOT deleted - file error\nSOL14.DAT deleted\n"),
        std::string::npos)
        << result;
    EXPECT_EQ(dir.ReadFile("SOL13.DAT"), "orphan 13");
    EXPECT_FALSE(dir.Exists("SOL14.DAT"));
  }
}

// The ways a catalogued map can stop being the file the scan read while keeping its name.
struct Replacement {
  const char* what;
  std::function<void(e2e::TempDir&, const std::string&)> make;
};
const Replacement kReplacements[] = {
    {"another file put in its place",
     [](e2e::TempDir& dir, const std::string& name) {
       const std::vector<uint8_t> bytes = MapBytes(Resolution::kEga, Polar("Europe"), 5);
       ASSERT_TRUE(dir.WriteFile("incoming", bytes));
       fs::rename(dir.path() / "incoming", dir.path() / name);
     }},
    {"the same file grown",
     [](e2e::TempDir& dir, const std::string& name) {
       std::ofstream(dir.path() / name, std::ios::binary | std::ios::app) << "more";
     }},
    {"the same file and size, written again later",
     [](e2e::TempDir& dir, const std::string& name) { SetDate(dir, name, 1999, 1, 1); }},
};

// mapdupe go deletes a map only while it is the file catalogued; otherwise the deletion is refused.
TEST(ChangingDirectoryTest, UnattendedCleanUpLeavesAReplacedMapAlone) {
  if (!platform::kTestSeams) GTEST_SKIP() << "needs the test seams (SOLMARK_TEST_SEAMS)";
  for (const Replacement& replacement : kReplacements) {
    SCOPED_TRACE(replacement.what);
    e2e::TempDir dir;
    WriteEuropeGroup(dir);
    const HeldAt held(dir, "delete:1");
    e2e::RunOptions options = BaseOptions({"go"}, "");
    options.env.push_back(held.Env());
    std::string replaced;
    options.steps = {{.action = [&] {
      held.WhileHeld([&] {
        replacement.make(dir, "MAP8.EGA");
        replaced = dir.ReadFile("MAP8.EGA");
      });
    }}};
    const e2e::RunResult result = RunStaged(dir, "mapdupe", options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_NE(result.out.find("Unable to delete MAP8.ega\n"), std::string::npos) << result;
    EXPECT_EQ(dir.ReadFile("MAP8.EGA"), replaced);
  }
}

// The review retires a map only while it is the file catalogued; otherwise it is " not found", and
// its data file, which belongs to the file now at the map's name, stays with it.
TEST(ChangingDirectoryTest, ReviewLeavesAReplacedMapAndItsDataFileAlone) {
  std::vector<std::pair<Replacement, std::string>> replacements;
  for (const Replacement& replacement : kReplacements) replacements.emplace_back(replacement, "MAP8.EGA");
  replacements.push_back({{"another file in other letters",
                           [](e2e::TempDir& dir, const std::string& name) {
                             fs::remove(dir.path() / "MAP8.EGA");
                             std::ofstream(dir.path() / name) << "a newcomer";
                           }},
                          "map8.ega"});
  for (const auto& entry : replacements) {
    const Replacement& replacement = entry.first;
    const std::string& name = entry.second;
    SCOPED_TRACE(replacement.what);
    e2e::TempDir dir;
    WriteEuropeGroup(dir);
    std::string replaced;
    const e2e::RunResult result = ReviewAfterChange(
        dir,
        [&] {
          replacement.make(dir, name);
          replaced = dir.ReadFile(name);
        },
        "8\ny\n");
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_NE(result.out.find("map8.ega not found\nsol8.dat kept: map8.ega was replaced\n"),
              std::string::npos)
        << result;
    EXPECT_EQ(dir.ReadFile(name), replaced);
    EXPECT_TRUE(dir.Exists("SOL8.DAT"));
    EXPECT_FALSE(dir.Exists("MAP8.OLD") || dir.Exists("map8.old") || dir.Exists("SOL8.OLD"));
  }
}

// maptool restore says each rename before it makes the next: held at its second rename, the line
// of the first is out already.
TEST(ChangingDirectoryTest, RestoreSaysEachRenameBeforeTheNext) {
  if (!platform::kTestSeams) GTEST_SKIP() << "the programs have no test seams (SOLMARK_TEST_SEAMS)";
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("map1.old", "one"));
  ASSERT_TRUE(dir.WriteFile("map2.old", "two"));
  const HeldAt held(dir, "rename:2");
  e2e::RunOptions options = BaseOptions({"restore"}, "");
  options.env.push_back(held.Env());
  options.steps = {{.after_output = "map1.old restored to MAP1.EGA\n",
                    .action = [&] { held.WhileHeld([&] { EXPECT_TRUE(dir.Exists("map2.old")); }); }}};
  const e2e::RunResult result = RunStaged(dir, "maptool", options);
  EXPECT_EQ(result.steps_taken, 1u) << result;
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.out, "map1.old restored to MAP1.EGA\nmap2.old restored to MAP2.EGA\n");
}

// ---- Names with control and non-ASCII bytes --------------------------------------------------

// Names that hold control bytes, escape sequences or bytes above 7Fh in their number part are no
// map and no data file: both programs pass them over, untouched, and never write a raw control
// byte. A blank before the number still reads as a number (the number rules skip blanks).
TEST(HostileNamesTest, ArePassedOverAndNeverEchoedRaw) {
  e2e::TempDir dir;
  const std::vector<std::string> hostile = {
      "MAP\x1b[2J1.EGA", "MAP1\n.EGA",          "MAP\xff.EGA",
      "MAP\xc3\xa9.EGA", "SOL\x1b]0;x\x07.DAT", "SOL1\r.DAT",
      "SOL\xd9\xa3.DAT", "SOL 1.DAT",           "MAP" + std::string(240, '9') + ".EGA"};
  for (const std::string& name : hostile)
    ASSERT_TRUE(dir.WriteMap(name, Resolution::kEga, Polar("\x1b[31mred")));
  ASSERT_TRUE(dir.WriteMap("MAP 7.EGA", Resolution::kVga,
                           Polar("\x9b"
                                 "2J\x07\x01")));
  ASSERT_TRUE(dir.WriteMap("MAP7.EGA", Resolution::kEga,
                           Polar("\x9b"
                                 "2J\x07\x01")));
  const std::vector<e2e::FileEntry> before = dir.Entries();

  // Every hostile name but "MAP 7.EGA" is left out, and counted after the run.
  const std::string mapdupe_note =
      "mapdupe: 5 map files MAP*.EGA left out of the catalogue (see 'maptool list')\n";
  const std::string sweeper_note =
      "sweeper: 4 files SOL*.DAT left out and kept: no map number from 1 to 65535 in the name\n";
  for (const auto& [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"sweeper", {"go"}}, {"mapdupe", {}}, {"sweeper", {}}}) {
    SCOPED_TRACE(program);
    const e2e::RunResult result = RunStaged(dir, program, BaseOptions(args, "\nc\n"));
    EXPECT_TRUE(EndedNormally(result, program == "mapdupe" ? mapdupe_note : sweeper_note));
    for (const char c : result.out) {
      ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "raw control byte in " << result;
    }
  }
  EXPECT_EQ(dir.Entries(), before);
  // "MAP 7.EGA" is map 7 and a duplicate of MAP7.EGA; the listing shows both as MAP7.
  const e2e::RunResult result = RunStaged(dir, "mapdupe", BaseOptions({}, "\nc\n"));
  EXPECT_NE(result.out.find("Loading map specifications "), std::string::npos);
  size_t lines = 0;
  for (size_t at = result.out.find("\nMAP7     "); at != std::string::npos;
       at = result.out.find("\nMAP7     ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 2u) << result;
}

// ---- Permission bits that bind ---------------------------------------------------------------

class PermissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!user_.Available()) GTEST_SKIP() << user_.Reason();
  }
  Unprivileged user_;
};

// An unreadable map stops the scan (error 5) but keeps its data file from the sweeper; an unreadable
// configuration file counts as missing; an unreadable retirement name is not replaced.
TEST_F(PermissionTest, UnreadableFiles) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteMap("MAP5.EGA", Resolution::kVga, Polar("A"), 1, 0000));
  ASSERT_TRUE(dir.WriteFile("SOL5.DAT", "data 5"));
  ASSERT_TRUE(dir.WriteFile("SOL6.DAT", "orphan", 0200));  // unreadable, not read-only
  ASSERT_TRUE(user_.Prepare(dir));
  std::vector<e2e::FileEntry> before = dir.Entries();
  e2e::RunResult result = user_.Run(dir, "mapdupe", BaseOptions({"go"}, ""));
  EXPECT_TRUE(StoppedWith(result, 5));
  result = user_.Run(dir, "sweeper", BaseOptions({"go"}, ""));
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_NE(result.out.find("2 SOLn.DAT file found, 1 had no matching MAPn.EGA\n"), std::string::npos)
      << result;
  EXPECT_TRUE(NothingLost(before, dir.Entries(), Allowed{.deleted = {"SOL6.DAT"}}));

  e2e::TempDir group;
  WriteEuropeGroup(group);
  ASSERT_TRUE(group.SetMode("SMCONFIG.DAT", 0000));
  ASSERT_TRUE(group.WriteFile("map8.old", "unreadable, but there", 0000));
  ASSERT_TRUE(user_.Prepare(group));
  before = group.Entries();
  result = user_.Run(group, "mapdupe", BaseOptions({}, "\n8\ny\n"));
  EXPECT_TRUE(StoppedWith(result, 5));  // map8.old seems free, but the rename never replaces it
  EXPECT_NE(result.out.find("No SMCONFIG.DAT file found"), std::string::npos) << result;
  EXPECT_EQ(group.Entries(), before);
}

// In a directory without write permission every deletion is refused and reported, and a
// retirement's refused rename stops the run; nothing changes.
TEST_F(PermissionTest, ReadOnlyDirectory) {
  e2e::TempDir dir;
  WriteEuropeGroup(dir);
  ASSERT_TRUE(dir.WriteFile("SOL9.DAT", "orphan"));
  ASSERT_TRUE(user_.Prepare(dir));
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  const std::vector<e2e::FileEntry> before = dir.Entries();

  // Each refusal with the system's reason on standard error beside the dialogue's line.
  e2e::RunResult result = user_.Run(dir, "sweeper", BaseOptions({"go"}, ""));
  EXPECT_TRUE(EndedNormally(result, "sweeper: cannot delete SOL9.DAT: Permission denied\n"));
  EXPECT_NE(result.out.find("SOL9.DAT NOT deleted - file error\n"), std::string::npos) << result;
  result = user_.Run(dir, "mapdupe", BaseOptions({"go"}, ""));
  EXPECT_TRUE(EndedNormally(result, "mapdupe: cannot delete MAP8.EGA: Permission denied\n"));
  EXPECT_NE(result.out.find("Unable to delete MAP8.ega\n"), std::string::npos) << result;
  result = user_.Run(dir, "mapdupe", BaseOptions({}, "\n8\ny\n"));
  EXPECT_TRUE(StoppedWith(result, 5));
  EXPECT_NE(result.err.find(" at renaming MAP8.EGA to map8.old (Permission denied)."), std::string::npos)
      << result;
  EXPECT_EQ(dir.Entries(), before);
}

}  // namespace
}  // namespace reliability
