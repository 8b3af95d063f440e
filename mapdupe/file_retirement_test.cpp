// Tests of retirement to .old / .001-.999, deletion by number, and the entry-based operations that
// act on the file the scan catalogued.
#include "mapdupe/file_retirement.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mapdupe/test_support.h"
#include "mapfile/file_names.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"

namespace mapdupe {
namespace {

using testing::MakeReadOnly;
using testing::WriteFile;
using Names = std::vector<std::string>;

class FileRetirementTest : public testing::TempDirTest {
 protected:
  // Creates the files, each holding its own name.
  void Create(const Names& names) {
    for (const std::string& name : names) WriteFile(name, name);
  }
  // Empties the working directory (plain files only).
  static void RemoveAll() {
    for (const std::string& name : Listing()) std::filesystem::remove(name);
  }
  static std::string Content(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    char buf[256];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    return std::string(buf, n);
  }
};

TEST_F(FileRetirementTest, FirstFreeCandidateWins) {
  struct Case {
    Names present;  // besides the file to retire
    std::string name;
    std::string line;
    std::string new_name;
  };
  const Case cases[] = {
      {{}, "map12.ega", "map12.ega renamed to map12.old", "map12.old"},
      {{"map12.old", "map12.001"}, "map12.ega", "map12.ega renamed to map12.002", "map12.002"},
      {{"map12.old", "map12.002"}, "map12.ega", "map12.ega renamed to map12.001", "map12.001"},
      {{"MAP12.OLD"}, "map12.ega", "map12.ega renamed to map12.001", "map12.001"},  // any letter case
      {{}, "NOTES", "NOTES. renamed to NOTES.old", "NOTES.old"},
      {{}, "a.b.c", "a.b.c renamed to a.old", "a.old"},
      {{}, "trail.", "trail. renamed to trail.old", "trail.old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RemoveAll();
    Create(c.present);
    Create({c.name});
    testing::ScriptedConsole console;
    RetireFile(c.name, console.console());
    EXPECT_EQ(console.Output(), c.line + "\n");
    EXPECT_FALSE(Exists(c.name));
    EXPECT_EQ(Content(c.new_name), c.name);
    for (const std::string& other : c.present) EXPECT_EQ(Content(other), other);
  }
}

TEST_F(FileRetirementTest, ReadOnlyOldNameCountsAsPresent) {
  Create({"map12.ega", "map12.old"});
  MakeReadOnly("map12.old");
  testing::ScriptedConsole console;
  RetireFile("map12.ega", console.console());
  EXPECT_EQ(console.Output(), "map12.ega renamed to map12.001\n");
  EXPECT_EQ(Content("map12.old"), "map12.old");
}

TEST_F(FileRetirementTest, ReadOnlyFileIsRetired) {
  Create({"sol12.dat"});
  MakeReadOnly("sol12.dat");
  testing::ScriptedConsole console;
  RetireFile("sol12.dat", console.console());
  EXPECT_EQ(console.Output(), "sol12.dat renamed to sol12.old\n");
}

TEST_F(FileRetirementTest, AbsentFileIsReported) {
  Create({"sol70.dat"});
  std::filesystem::create_directory("sol7.dat");  // a directory cannot be opened: absent
  testing::ScriptedConsole console;
  RetireFile("sol7.dat", console.console());
  RetireFile("sol8.dat", console.console());
  EXPECT_EQ(console.Output(), "sol7.dat not found\nsol8.dat not found\n");
  EXPECT_EQ(Listing(), (Names{"sol7.dat", "sol70.dat"}));
}

TEST_F(FileRetirementTest, AllThousandNamesTakenStopsWithTwoAndRenamesNothing) {
  Create({"map12.ega", "map12.old"});
  for (int i = 1; i <= 999; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "map12.%03d", i);
    Create({name});
  }
  testing::ScriptedConsole console;
  try {
    RetireFile("map12.ega", console.console());
    FAIL() << "no stop";
  } catch (const platform::RuntimeStop& stop) {
    EXPECT_EQ(stop.code, 2);
  }
  EXPECT_EQ(console.Output(), "");
  EXPECT_EQ(Content("map12.ega"), "map12.ega");
  EXPECT_EQ(Listing().size(), 1001u);
}

TEST_F(FileRetirementTest, RefusedRenameStops) {
  // A directory of the target name is not present to the test, but the rename must not replace it.
  Create({"map12.ega"});
  std::filesystem::create_directory("map12.old");
  testing::ScriptedConsole console;
  try {
    RetireFile("map12.ega", console.console());
    FAIL() << "no stop";
  } catch (const platform::RuntimeStop& stop) {
    EXPECT_NE(stop.code, 0);
  }
  EXPECT_EQ(console.Output(), "");
  EXPECT_EQ(Content("map12.ega"), "map12.ega");
  EXPECT_TRUE(std::filesystem::is_directory("map12.old"));
}

// A retirement cut short between its link and its unlink left the map under both names: the next
// retirement of the map finishes it under that name rather than give it a third.
TEST_F(FileRetirementTest, RetirementCutShortIsFinished) {
  WriteFile("map12.ega", "map");
  ASSERT_EQ(link("map12.ega", "map12.old"), 0);
  testing::ScriptedConsole console;
  RetireFile("map12.ega", console.console());
  EXPECT_EQ(console.Output(), "map12.ega renamed to map12.old\n");
  EXPECT_EQ(Listing(), (Names{"map12.old"}));
  EXPECT_EQ(Content("map12.old"), "map");
}

MapEntry Entry(uint16_t number, std::string number_text, std::string found_name) {
  MapEntry entry = testing::MakeEntry(number, 2);
  entry.found_name = std::move(found_name);
  EXPECT_EQ(mapfile::NumberText(entry.found_name), number_text);
  return entry;
}

TEST_F(FileRetirementTest, CataloguedMapIsTheOneActedOn) {
  // Each entry's number also names another map, which must be left alone.
  struct Case {
    MapEntry entry;
    Names others;
    std::string lines;
    Names after;
    std::string retired_as;
  };
  const Case cases[] = {
      {Entry(7, "007", "MAP007.EGA"),
       {"MAP7.EGA", "SOL7.DAT", "SOL007.DAT"},
       "MAP007.EGA renamed to MAP007.old\nsol007.dat renamed to sol007.old\n",
       {"MAP007.old", "MAP7.EGA", "SOL7.DAT", "sol007.old"},
       "MAP007.old"},
      {Entry(31, "$1F", "MAP$1f.ega"),
       {"MAP31.EGA", "SOL31.DAT"},
       "MAP$1f.ega renamed to MAP$1f.old\nsol$1F.dat not found\n",
       {"MAP$1f.old", "MAP31.EGA", "SOL31.DAT"},
       "MAP$1f.old"},
      {Entry(7, "+7", "MAP+7.EGA"),
       {"MAP7.EGA", "sol+7.dat"},
       "MAP+7.EGA renamed to MAP+7.old\nsol+7.dat renamed to sol+7.old\n",
       {"MAP+7.old", "MAP7.EGA", "sol+7.old"},
       "MAP+7.old"},
      // Canonical number, but a case twin: the catalogued MAP12.EGA goes, the lines stay as ever.
      {Entry(12, "12", "MAP12.EGA"),
       {"map12.ega", "sol12.dat"},
       "map12.ega renamed to map12.old\nsol12.dat renamed to sol12.old\n",
       {"map12.ega", "map12.old", "sol12.old"},
       "map12.old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.found_name);
    RemoveAll();
    Create(c.others);
    Create({c.entry.found_name});
    testing::ScriptedConsole console;
    RetireCataloguedMap(testing::AsScanned(c.entry), console.console());
    EXPECT_EQ(console.Output(), c.lines);
    EXPECT_EQ(Listing(), c.after);
    EXPECT_EQ(Content(c.retired_as), c.entry.found_name);
  }
}

TEST_F(FileRetirementTest, CataloguedMapDeletion) {
  Create({"MAP+7.EGA", "MAP7.EGA", "MAP12.EGA", "map12.ega"});
  testing::ScriptedConsole console;
  DeleteCataloguedMap(testing::AsScanned(Entry(7, "+7", "MAP+7.EGA")), console.console());
  DeleteCataloguedMap(testing::AsScanned(Entry(12, "12", "MAP12.EGA")), console.console());
  EXPECT_EQ(Listing(), (Names{"MAP7.EGA", "map12.ega"}));  // the twin is still there
  DeleteCataloguedMap(testing::AsScanned(Entry(12, "12", "map12.ega")), console.console());
  DeleteCataloguedMap(testing::AsScanned(Entry(5, "5", "MAP5.EGA")),
                      console.console());  // gone since the scan
  EXPECT_EQ(console.Output(),
            "MAP+7.EGA deleted\nMAP12.ega deleted\nMAP12.ega deleted\nUnable to delete MAP5.ega\n");
  EXPECT_EQ(Listing(), (Names{"MAP7.EGA"}));
}

// The catalogued file has gone since the scan and a file differing from it only in letter case is
// there: that file was never catalogued, so it is neither deleted nor retired in its place, and the
// data file stays with it. A map gone with nothing in its place lets its data file go.
TEST_F(FileRetirementTest, CataloguedMapGoneLeavesItsCaseTwinAlone) {
  Create({"map12.ega", "sol12.dat", "sol13.dat"});
  testing::ScriptedConsole console;
  DeleteCataloguedMap(Entry(12, "12", "MAP12.EGA"), console.console());
  RetireCataloguedMap(Entry(12, "12", "MAP12.EGA"), console.console());
  RetireCataloguedMap(Entry(13, "13", "MAP13.EGA"), console.console());
  RetireCataloguedMap(Entry(7, "+7", "MAP+7.EGA"), console.console());
  EXPECT_EQ(console.Output(),
            "Unable to delete MAP12.ega\nmap12.ega not found\nsol12.dat kept: map12.ega was replaced\n"
            "map13.ega not found\nsol13.dat renamed to sol13.old\n"
            "MAP+7.EGA not found\nsol+7.dat not found\n");
  EXPECT_EQ(Listing(), (Names{"map12.ega", "sol12.dat", "sol13.old"}));
}

}  // namespace
}  // namespace mapdupe
