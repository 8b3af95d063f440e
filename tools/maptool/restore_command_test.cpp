// "maptool restore": which names are retired files, the newest retirement first, never over an
// existing file, the dry run, chosen files, and bad names and directories.
#include "tools/maptool/restore_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "tests/support/json_parse.h"
#include "tools/maptool/test_support.h"

namespace maptool {
namespace {

namespace fs = std::filesystem;

using Outcome = testing::CommandOutcome;

// Runs the command through RunWith, which hands back its status and both output texts, then checks
// the files on disk too, so that a right message with a wrong rename still fails. The helpers use
// names relative to the current directory, the one the command starts in. Each file of a test gets
// its own text, so reading a restored target tells which retired copy it came from. The order of
// writes and renames inside a test matters: it sets the change times by which retirements are
// ranked and maps are paired with data files.
Outcome RunWith(std::vector<std::string> args) { return testing::RunCommand("restore", std::move(args)); }

void Write(const std::string& name, const std::string& text) {
  ASSERT_TRUE(test_support::WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()))) << name;
}

std::string Read(const std::string& name) {
  const std::vector<uint8_t> bytes = testing::ReadBytes(name);
  return std::string(bytes.begin(), bytes.end());
}

// Sorted because directory_iterator gives no fixed order; capitals come before small letters.
// Subdirectories are listed by name but not entered.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The tests compare whole listings and expect "No retired files" at first, so each must start in
// an empty directory.
class RestoreCommandTest : public testing::TempDirTest {};

TEST(RetiredFileTest, NamesAndTargets) {
  struct Case {
    const char* name;
    const char* target;  // nullptr: not a retired file
    int candidate;
  };
  // The number text is kept, not converted: MAP007.old goes back to MAP007.EGA, not MAP7.EGA. The
  // numbered extensions need three digits and start at .001, so .1 and .000 are refused, as is a
  // name that still has its .ega or .dat before the extension.
  const Case cases[] = {
      {"map12.old", "MAP12.EGA", 0},   {"MAP12.001", "MAP12.EGA", 1},    {"Sol12.999", "SOL12.DAT", 999},
      {"MAP007.old", "MAP007.EGA", 0}, {"map$1f.042", "MAP$1F.EGA", 42}, {"map12.000", nullptr, 0},
      {"map12.1", nullptr, 0},         {"map12.ega", nullptr, 0},        {"mapx.old", nullptr, 0},
      {"map.old", nullptr, 0},         {"notes.old", nullptr, 0},        {"map12.ega.old", nullptr, 0},
      {"map12", nullptr, 0},           {"sol12.dat.001", nullptr, 0},
  };
  for (const Case& c : cases) {
    const std::optional<RetiredFile> file = RetiredFileOf(c.name);
    // ASSERT, because a file returned for a null target would go on to compare a string with a
    // null pointer below.
    ASSERT_EQ(file.has_value(), c.target != nullptr) << c.name;
    if (!file) continue;
    EXPECT_EQ(file->disk_name, c.name);
    EXPECT_EQ(file->target, c.target);
    EXPECT_EQ(file->candidate, c.candidate) << c.name;
  }
  // Prefix and extension must belong together, so sol7.ega is no original name. A retired name is
  // none either, which keeps the two kinds of FILE argument apart.
  EXPECT_EQ(OriginalNameOf("map12.ega"), "MAP12.EGA");
  EXPECT_EQ(OriginalNameOf("sol7.Dat"), "SOL7.DAT");
  EXPECT_EQ(OriginalNameOf("sol7.ega"), std::nullopt);
  EXPECT_EQ(OriginalNameOf("map12.old"), std::nullopt);
}

// Three retirements of MAP12 and one of SOL12: the newest map and the data file come back, the
// older ones stay; the dry run says the same and renames nothing.
TEST_F(RestoreCommandTest, NewestRetirementFirstAndNeverOverAFile) {
  Write("map12.old", "first");
  Write("map12.001", "second");
  Write("MAP12.003", "third");
  Write("sol12.old", "data");
  Write("map5.old", "old five");
  Write("MAP5.EGA", "five");
  Write("notes.old", "not ours");
  fs::create_directory("map6.old");

  const std::vector<std::string> before = Names();
  Outcome run = RunWith({"--dry-run"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "MAP12.003 would be restored to MAP12.EGA\n"
            "sol12.old would be restored to SOL12.DAT\n"
            "map12.001 left as it is: MAP12.EGA would be restored from MAP12.003\n"
            "map12.old left as it is: MAP12.EGA would be restored from MAP12.003\n"
            "map5.old left as it is: MAP5.EGA exists\n");
  EXPECT_EQ(Names(), before);

  run = RunWith({});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "MAP12.003 restored to MAP12.EGA\n"
            "sol12.old restored to SOL12.DAT\n"
            "map12.001 left as it is: MAP12.EGA is restored from MAP12.003\n"
            "map12.old left as it is: MAP12.EGA is restored from MAP12.003\n"
            "map5.old left as it is: MAP5.EGA exists\n");
  EXPECT_EQ(Read("MAP12.EGA"), "third");
  EXPECT_EQ(Read("SOL12.DAT"), "data");
  EXPECT_EQ(Read("MAP5.EGA"), "five");
  EXPECT_EQ(Names(), (std::vector<std::string>{"MAP12.EGA", "MAP5.EGA", "SOL12.DAT", "map12.001", "map12.old",
                                               "map5.old", "map6.old", "notes.old"}));

  // Once MAP12.EGA is retired again, it comes back from the same name.
  fs::rename("MAP12.EGA", "map12.002");
  run = RunWith({"--json"});
  std::string error;
  const std::optional<JsonValue> json = json::ParseJson(run.out, &error);
  ASSERT_TRUE(json) << error;
  EXPECT_FALSE((*json)["dry_run"].boolean());
  const JsonValue& first = (*json)["files"].items()[0];
  EXPECT_EQ(first["file"].string(), "map12.002");
  EXPECT_EQ(first["to"].string(), "MAP12.EGA");
  EXPECT_EQ(first["outcome"].string(), "restored");
  EXPECT_EQ(Read("MAP12.EGA"), "third");
}

TEST_F(RestoreCommandTest, ChosenFilesAndAnEmptyDirectory) {
  Outcome run = RunWith({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "No retired files to restore.\n");

  Write("map12.old", "first");
  Write("map12.001", "second");
  Write("sol3.old", "three");
  Write("sol4.old", "four");
  // Neither argument is a directory, so both are files: a retired name, matched in any letter
  // case, picks that one copy, while an original name picks all its copies.
  run = RunWith({"MAP12.OLD", "sol4.dat"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "map12.old restored to MAP12.EGA\nsol4.old restored to SOL4.DAT\n");
  EXPECT_EQ(Read("MAP12.EGA"), "first");
  // Newer than map12.old, but naming a retired file leaves its other copies out of the work.
  EXPECT_TRUE(fs::exists("map12.001"));
  EXPECT_TRUE(fs::exists("sol3.old"));
}

TEST_F(RestoreCommandTest, BadNamesAndDirectoriesChangeNothing) {
  Write("map12.old", "first");
  fs::create_directory("maps");
  Write("maps/sol3.old", "three");
  const std::vector<std::string> before = Names();
  // One bad name stops the whole run: map12.old in the first case is good and still stays retired.
  // In the last case the path makes maps the directory, so map12.old is looked for there and not
  // found, though it exists in the starting directory.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"map12.old", "notes.txt", "map13.ega", "map14.old"},
       "maptool restore: notes.txt: neither a retired map or data file (MAPn or SOLn with .OLD or .001 to "
       ".999) "
       "nor MAPn.EGA or SOLn.DAT\n"
       "maptool restore: map13.ega: no retired copy of MAP13.EGA here\n"
       "maptool restore: map14.old: no such retired file here\n"},
      {{"missing/"}, "maptool restore: cannot use directory missing/: No such file or directory\n"},
      {{"maps", "sub/sol3.old"},
       "maptool restore: \"sub/sol3.old\" is not a file in maps; every FILE must be in one directory\n"
       "Run 'maptool restore --help' for the options.\n"},
      {{"maps/sol3.old", "map12.old"}, "maptool restore: map12.old: no such retired file here\n"},
  };
  for (const auto& [args, message] : cases) {
    const Outcome run = RunWith(args);
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(Names(), before);

  // A FILE with a path names its directory.
  for (const char* path : {"maps/SOL3.OLD", "./maps//sol3.old"}) {
    // A dry run, so that the second spelling of the path still finds the file retired.
    const Outcome run = RunWith({"--dry-run", path});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "sol3.old would be restored to SOL3.DAT\n");
  }
  // The relative path works again only if the earlier runs left the starting directory current.
  const Outcome run = RunWith({"maps"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "sol3.old restored to SOL3.DAT\n");
  EXPECT_TRUE(fs::exists("maps/SOL3.DAT"));
}

// Retires name as the review does: a fresh file renamed to it, which sets its change time, and a
// pause so that the next retirement is later by the clock.
void Retire(const std::string& name, const std::string& text) {
  // The interim name has no retirement extension and is gone after the rename, so it never counts
  // as a retired file.
  Write("fresh", text);
  fs::rename("fresh", name);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// After "rm *.old" the next retirement takes .old again: the change time, not the extension, tells
// the newest, and a map brings back the data file retired with it, whatever its extension, and none
// from another retirement.
TEST_F(RestoreCommandTest, NewestByChangeTimeWithTheDataFileOfTheSameRetirement) {
  Retire("map7.old", "seven, first");
  Retire("map12.002", "twelve, first");
  Write("sol12.002", "data, first");
  // Within ten seconds of map7.old and before map7.001, yet not its data file, because map12.002
  // and sol12.002 were changed in between.
  Retire("sol7.old", "seven's data, retired on its own");
  Retire("map12.001", "twelve, second");
  Write("sol12.old", "data, second");
  Retire("map12.old", "twelve, newest");
  Retire("sol12.003", "data, newest");
  Retire("map7.001", "seven, newest");  // retired without a data file

  // Read from the work list directly, since a run shows the pairing only for maps it restores.
  std::vector<RetiredFile> work;
  std::string error;
  ASSERT_TRUE(CollectRetiredFiles({}, &work, &error)) << error;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const RetiredFile& file : work) pairs.emplace_back(file.disk_name, file.data_file);
  // MAP12's copies come out as .old, .001, .002, the reverse of what their extensions would give.
  // map12.001 takes sol12.old, the first SOL12 file changed after it, and map7.001 has none
  // because nothing was retired later.
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"map12.old", "sol12.003"},
                                                                     {"map12.001", "sol12.old"},
                                                                     {"map12.002", "sol12.002"},
                                                                     {"map7.001", ""},
                                                                     {"map7.old", ""},
                                                                     {"sol12.003", ""},
                                                                     {"sol12.old", ""},
                                                                     {"sol12.002", ""},
                                                                     {"sol7.old", ""}}));

  // Only map names are given, so sol12.003 can come back only as the data file of map12.old.
  Outcome run = RunWith({"MAP12.EGA", "map7.ega"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "map12.old restored to MAP12.EGA\n"
            "sol12.003 restored to SOL12.DAT\n"
            "map12.001 left as it is: MAP12.EGA is restored from map12.old\n"
            "map12.002 left as it is: MAP12.EGA is restored from map12.old\n"
            "map7.001 restored to MAP7.EGA\n"
            "map7.old left as it is: MAP7.EGA is restored from map7.001\n");
  EXPECT_EQ(Read("MAP12.EGA"), "twelve, newest");
  EXPECT_EQ(Read("SOL12.DAT"), "data, newest");
  EXPECT_EQ(Read("MAP7.EGA"), "seven, newest");
  EXPECT_FALSE(fs::exists("SOL7.DAT"));

  // A retired map named by itself brings its own data file.
  fs::rename("MAP12.EGA", "map12.004");
  fs::rename("SOL12.DAT", "sol12.004");
  // Both targets are free again after the renames. Pairing looks at all retired files here, not
  // just the one named, so map12.002 still finds sol12.002 and not the newer sol12.004.
  run = RunWith({"map12.002"});
  EXPECT_EQ(run.out, "map12.002 restored to MAP12.EGA\nsol12.002 restored to SOL12.DAT\n");
  EXPECT_EQ(Read("SOL12.DAT"), "data, first");
}

// A data file comes back with the map it was retired with, or alone when no map of its number is
// here in any form; never to a map it was not retired with. A file in the way is named as it is.
TEST_F(RestoreCommandTest, DataFileOnlyWithTheMapOfItsRetirement) {
  Write("map1.ega", "a live one, made since");
  Write("MAP1.OLD", "one, retired");
  Write("SOL1.OLD", "its data");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Retire("sol7.old", "seven's data");
  Write("MAP7.EGA", "a live seven");
  Retire("sol9.old", "nine's data");
  Retire("map9.old", "nine, retired after its data");
  Retire("sol8.old", "eight's data, no map of eight anywhere");

  Outcome run = RunWith({"--dry-run", "sol9.old"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "sol9.old left as it is: map9.old was not retired with it\n");

  run = RunWith({});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "MAP1.OLD left as it is: map1.ega exists\n"
            "map9.old restored to MAP9.EGA\n"
            "SOL1.OLD left as it is: it was retired with MAP1.OLD, which stays retired\n"
            "sol7.old left as it is: MAP7.EGA was not retired with it\n"
            "sol8.old restored to SOL8.DAT\n"
            "sol9.old left as it is: MAP9.EGA was not retired with it\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"MAP1.OLD", "MAP7.EGA", "MAP9.EGA", "SOL1.OLD", "SOL8.DAT",
                                               "map1.ega", "sol7.old", "sol9.old"}));
}

// One FILE per retired file: each is found by its name, with its own data file, whatever the count.
TEST_F(RestoreCommandTest, ManyFilesNamedOneByOne) {
  constexpr int kMaps = 2000;
  std::vector<std::string> args;
  std::string expected;
  for (int n = 1; n <= kMaps; ++n) {
    const std::string number = std::to_string(n);
    Write("map" + number + ".old", "map " + number);
    Write("sol" + number + ".old", "data " + number);
    args.push_back("map" + number + ".old");
  }
  args.push_back("MAP1.EGA");  // an original name among them: the same file, once
  std::sort(args.begin(), args.end() - 1, [](const std::string& a, const std::string& b) {
    return platform::ToUpperAscii(a) < platform::ToUpperAscii(b);
  });
  for (auto name = args.begin(); name + 1 != args.end(); ++name) {
    const std::string number = name->substr(3, name->size() - 7);
    expected += *name + " restored to MAP" + number + ".EGA\nsol" + number + ".old restored to SOL" + number +
                ".DAT\n";
  }
  const Outcome run = RunWith(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(Read("MAP1234.EGA"), "map 1234");
  EXPECT_EQ(Read("SOL1234.DAT"), "data 1234");
  EXPECT_EQ(Names().size(), 2u * kMaps);
}

// A search that fails is a directory that cannot be read, "file not found" included.
TEST_F(RestoreCommandTest, AFailedSearchIsAFailure) {
  if (!platform::kTestSeams) GTEST_SKIP() << "needs the test seams (SOLMARK_TEST_SEAMS)";
  Write("map1.old", "one");
  for (const char* plan : {"findfirst:1:2", "findnext:1:2"}) {
    std::string error;
    ASSERT_TRUE(platform::SetFaultPlan(plan, &error)) << error;
    const Outcome run = RunWith({});
    ASSERT_TRUE(platform::SetFaultPlan("", &error));
    EXPECT_EQ(run.status, 2) << plan << ": " << run.out;
    EXPECT_NE(run.err.find("cannot read the directory"), std::string::npos) << plan << ": " << run.err;
    EXPECT_TRUE(fs::exists("map1.old")) << plan;
  }
}

}  // namespace
}  // namespace maptool
