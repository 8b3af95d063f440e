// "maptool plan": the clean-up's decisions with their reasons, refused deletions, case twins and
// non-canonical names, the data files the orphan cleaner would then delete, the maximum resolution's
// sources, and the cases in which mapdupe go itself would stop. The plan never changes a file.
#include "tools/maptool/plan_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "tests/support/json_parse.h"
#include "tools/maptool/test_support.h"

namespace maptool {
namespace {

namespace fs = std::filesystem;
using mapfile::Resolution;
using testing::ViewTrailer;
using testing::WriteMapFile;

// Seconds in a day. The tests subtract multiples of it from kStart to give files distinct dates:
// four days before 9 July 1994 is the "1994/ 7/ 5" expected in the text below.
constexpr int64_t kDay = 86400;
// The value is noon UTC, so the calendar day the plan prints stays the same in time zones less
// than twelve hours from UTC.
constexpr int64_t kStart = 773'755'200;  // 1994-07-09

using Outcome = testing::CommandOutcome;

// The command name is supplied here, so args holds just what a user would type after "maptool
// plan".
Outcome RunWith(std::vector<std::string> args) { return testing::RunCommand("plan", std::move(args)); }

// Every entry of the directory with its size, mode and time: what must not change.
std::vector<std::string> Snapshot() {
  // Two snapshots are equal when names, sizes, modes and modification times in whole seconds
  // agree, so a chmod or a deletion shows up as well as a rewrite that changes size or time.
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(".")) {
    struct stat st;
    // lstat describes a symbolic link itself, not its target.
    EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
    entries.push_back(entry.path().filename().string() + " " + std::to_string(st.st_size) + " " +
                      std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec));
  }
  // Directory iteration has no specified order, so the entries are sorted before two snapshots can
  // be compared.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A failed ASSERT returns from this helper but not from the calling test, which goes on with the
// failure recorded. The bytes don't matter to the tests; names and permissions do.
void WriteData(const std::string& name) { ASSERT_TRUE(test_support::WriteFile(name, {'d', '\r', '\n'})); }

// The tests write and list files by relative name, so they depend on the process's current
// directory and can't share one with other tests.
class PlanCommandTest : public testing::TempDirTest {};

// One directory is planned five times: as JSON, text, wide text, summary and summary JSON. All
// five must tell the same story, and the snapshot taken before the first run must still hold after
// the last.
TEST_F(PlanCommandTest, DecisionsRefusalsAndTheSweepAfter) {
  const auto world = ViewTrailer("", {"0", "0", "360", "180"}, "World");
  // The five maps share one view and differ in resolution and date. The order expected below,
  // MAP3, MAP007, MAP4, follows these descending dates, not the numbers or the names.
  WriteMapFile("MAP1.EGA", Resolution::kSvga, world, kStart);
  WriteMapFile("MAP2.EGA", Resolution::kVga, world, kStart - kDay);
  WriteMapFile("MAP3.EGA", Resolution::kEga, world, kStart - 2 * kDay);
  WriteMapFile("MAP007.EGA", Resolution::kEga, world, kStart - 3 * kDay);
  WriteMapFile("MAP4.EGA", Resolution::kEga, world, kStart - 4 * kDay);
  // POSIX lets a read-only file be unlinked when its directory is writable, so the expected
  // refusal has to come from the plan looking at the file's mode.
  ASSERT_EQ(chmod("MAP4.EGA", 0444), 0);  // the deletion will be refused
  // Case twins: the EGA one goes, the VGA one stays, so SOL5.DAT keeps its map.
  const auto polar = ViewTrailer("POLAR", {"0", "90", "120", "90"}, "Arctic");
  // The twins need a case-sensitive file system; elsewhere the second write would replace the
  // first and the group would have a single member.
  WriteMapFile("MAP5.EGA", Resolution::kEga, polar, kStart);
  WriteMapFile("map5.ega", Resolution::kVga, polar, kStart);
  // Ten files, of which eight count as data files. The names cover a kept map, a deleted map, a
  // refused deletion, a case twin, a missing map and two non-canonical numbers.
  for (const char* name : {"SOL1.DAT", "SOL2.DAT", "SOL3.DAT", "SOL4.DAT", "SOL5.DAT", "SOL007.DAT",
                           "SOL7.DAT", "SOL8.DAT", "SOL9.DAT", "SOL0.DAT"}) {
    WriteData(name);
  }
  // SOL9.DAT has no map, so the sweep would want it gone; being read-only it becomes the refused
  // case there.
  ASSERT_EQ(chmod("SOL9.DAT", 0444), 0);
  ASSERT_TRUE(test_support::WriteFile("smconfig.dat", {'v', 'g', 'a', '\r', '\n'}));
  // Taken after the chmod calls, because the mode is part of each entry.
  const std::vector<std::string> before = Snapshot();

  const Outcome run = RunWith({"--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string error;
  const std::optional<JsonValue> json = json::ParseJson(run.out, &error);
  ASSERT_TRUE(json) << error;
  EXPECT_EQ((*json)["max_resolution"].string(), "VGA");
  EXPECT_EQ((*json)["max_resolution_from"].string(), "smconfig.dat");
  const auto& groups = (*json)["groups"].items();
  ASSERT_EQ(groups.size(), 2u) << run.out;
  struct Expected {
    const char* file;
    const char* action;
    const char* reason;
  };
  // Groups and members are compared by position, so this table also fixes their order. Reasons
  // name the better copy by number, which is why MAP5.EGA is deleted in favour of "MAP5": the copy
  // that stays is map5.ega.
  const std::vector<std::vector<Expected>> expected = {
      {{"MAP1.EGA", "keep", "above VGA: never deleted"},
       {"MAP2.EGA", "keep", "VGA, the best resolution the display shows"},
       {"MAP3.EGA", "delete", "below VGA, and a better copy stays (MAP2)"},
       {"MAP007.EGA", "delete", "below VGA, and a better copy stays (MAP2)"},
       {"MAP4.EGA", "delete",
        "below VGA, and a better copy stays (MAP2); the deletion will be refused: read-only"}},
      {{"map5.ega", "keep", "VGA, the best resolution the display shows"},
       {"MAP5.EGA", "delete", "below VGA, and a better copy stays (MAP5)"}},
  };
  for (size_t k = 0; k < expected.size(); ++k) {
    const auto& members = groups[k]["members"].items();
    // Stops the test on a size mismatch, since the loop below indexes expected[k] with the
    // members' positions.
    ASSERT_EQ(members.size(), expected[k].size()) << k;
    for (size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(members[i]["file"].string(), expected[k][i].file) << k << " " << i;
      EXPECT_EQ(members[i]["action"].string(), expected[k][i].action) << expected[k][i].file;
      EXPECT_EQ(members[i]["reason"].string(), expected[k][i].reason) << expected[k][i].file;
    }
  }
  std::vector<std::string> lines;
  for (const JsonValue& line : (*json)["mapdupe_go_lines"].items()) lines.push_back(line.string());
  // The lines imitate the output of mapdupe go: plain numbers are printed with a lower-case
  // extension whatever the file's own case, while MAP007.EGA appears as found. The refused MAP4
  // gets a line of its own.
  EXPECT_EQ(lines, (std::vector<std::string>{"MAP3.ega deleted", "MAP007.EGA deleted",
                                             "Unable to delete MAP4.ega", "MAP5.ega deleted"}));

  // SOL0 and SOL007 are no data-file names; SOL4 and SOL5 keep their maps; SOL7 has none (MAP007 is
  // not map7.ega); SOL8 never had one; SOL9 cannot be deleted.
  const JsonValue& sweep = (*json)["sweeper_go"];
  EXPECT_EQ(sweep["found"].integer(), 8);
  // The four are SOL3, SOL7, SOL8 and SOL9. The refused one is included, as it has no map either.
  EXPECT_EQ(sweep["without_map"].integer(), 4);
  lines.clear();
  for (const JsonValue& line : sweep["lines"].items()) lines.push_back(line.string());
  EXPECT_EQ(lines, (std::vector<std::string>{"SOL3.DAT deleted", "SOL7.DAT deleted", "SOL8.DAT deleted",
                                             "SOL9.DAT NOT deleted - file error"}));
  // data_files follows the order of the lines above: entry 0 is SOL3, whose map this plan deletes,
  // and entry 1 is SOL7, which had no map to begin with.
  EXPECT_TRUE(sweep["data_files"].items()[0]["map_deleted_by_mapdupe"].boolean());
  EXPECT_FALSE(sweep["data_files"].items()[1]["map_deleted_by_mapdupe"].boolean());

  const Outcome text = RunWith({});
  EXPECT_EQ(text.status, 0);
  // rfind with position 0 can match just at the start, so this is a prefix test.
  EXPECT_EQ(
      text.out.rfind(
          "Maximum resolution VGA, from smconfig.dat\n7 maps in the catalogue; 2 groups of duplicates\n", 0),
      0u)
      << text.out;
  // In narrow text the reason goes on its own line under the member, and a reason too long for the
  // width continues with a deeper indent.
  EXPECT_NE(text.out.find("\n  delete  MAP4     EquiRec  EGA   1994/ 7/ 5      World\n"
                          "          below VGA, and a better copy stays (MAP2); the deletion will be\n"
                          "              refused: read-only\n"),
            std::string::npos)
      << text.out;
  std::istringstream text_lines(text.out);
  for (std::string line; std::getline(text_lines, line);) EXPECT_LE(line.size(), 80u) << line;
  const Outcome wide = RunWith({"--wide"});
  EXPECT_NE(
      wide.out.find("\n  delete  MAP4     EquiRec  EGA   1994/ 7/ 5      World   below VGA, and a better "
                    "copy stays (MAP2); the deletion will be refused: read-only\n"),
      std::string::npos)
      << wide.out;
  // Both groups keep a copy, MAP2 and map5.ega, so the warning about a lost view must be absent.
  EXPECT_EQ(wide.out.find("no copy of this view stays"), std::string::npos);
  EXPECT_NE(text.out.find("\n  Unable to delete MAP4.ega  (the file stays)\n"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\n  SOL9.DAT NOT deleted - file error  (no map file; read-only)\n"),
            std::string::npos)
      << text.out;

  // The counts alone, by kind of group; refused deletions apart from those that happen.
  const Outcome summary = RunWith({"--summary"});
  EXPECT_EQ(summary.status, 0);
  // The DELETE column counts planned deletions with refused ones included: 3 + 1 = 4 in the table.
  // The sentence below splits the same four into 3 that happen and 1 refused.
  EXPECT_EQ(summary.out,
            "Maximum resolution VGA, from smconfig.dat\n"
            "7 maps in the catalogue; 2 groups of duplicates\n"
            "\n"
            "  GROUP KIND    GROUPS  MAPS  DELETE\n"
            "  SVGA+VGA+EGA  1       5     3\n"
            "  VGA+EGA       1       2     1\n"
            "\n"
            "mapdupe go would delete 3 map files; 1 more would be refused and stay.\n"
            "sweeper go would then find 8 data files, 4 without a map file, and delete 3; 1\n"
            "    more would be refused and stay.\n");
  const Outcome summary_json = RunWith({"--summary", "--json", "--exit-code"});
  // The status is 1 because deletions are pending; printing counts instead of the full plan
  // doesn't change it.
  EXPECT_EQ(summary_json.status, 1);
  const std::optional<JsonValue> counts = json::ParseJson(summary_json.out, &error);
  ASSERT_TRUE(counts) << error;
  EXPECT_EQ((*counts)["groups"].integer(), 2);
  ASSERT_EQ((*counts)["group_kinds"].size(), 2u);
  EXPECT_EQ((*counts)["group_kinds"].items()[1]["kind"].string(), "VGA+EGA");
  EXPECT_EQ((*counts)["group_kinds"].items()[1]["delete"].integer(), 1);
  EXPECT_EQ((*counts)["format_version"].integer(), 1);
  EXPECT_EQ((*counts)["mapdupe_go"]["delete"].integer(), 3) << "as the text: the refused one apart";
  EXPECT_EQ((*counts)["mapdupe_go"]["refused"].integer(), 1);
  EXPECT_EQ((*counts)["sweeper_go"]["without_map"].integer(), 4);
  EXPECT_EQ((*counts)["sweeper_go"]["refused"].integer(), 1);
  EXPECT_EQ((*counts)["sweeper_go"]["delete"].integer(), 3);
  // None of the five runs may have touched the directory, including the modes and times of its
  // files.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PlanCommandTest, MaximumResolutionSources) {
  const auto world = ViewTrailer("", {"0", "0", "360", "180"});
  // With a maximum of VGA, MAP1 is above it and MAP2 is the best shown, so nothing goes and the
  // status is 0. With SVGA, MAP2 is below MAP1; with EGA, no copy fits the display. Either way
  // MAP2 goes and the status is 1.
  WriteMapFile("MAP1.EGA", Resolution::kSvga, world, kStart);
  WriteMapFile("MAP2.EGA", Resolution::kVga, world, kStart);
  struct Case {
    const char* config;  // nullptr: none
    std::vector<std::string> args;
    const char* first_line;
    int status;  // with --exit-code: 1 when MAP2 goes
  };
  // When the file names two resolutions the later one counts: EGA then svga gives SVGA, svga then
  // EGA gives EGA. Case, text after the name and a missing final line end make no difference. The
  // option overrides the file.
  const Case cases[] = {
      {nullptr, {}, "Maximum resolution VGA: there is no smconfig.dat, so mapdupe go assumes VGA", 0},
      {"EGA\r\nsvga 258\r\n", {}, "Maximum resolution SVGA, from smconfig.dat", 1},
      {"svga\r\nEGA", {}, "Maximum resolution EGA, from smconfig.dat", 1},
      {"", {}, "Maximum resolution VGA, from smconfig.dat", 0},
      {"EGA\r\n", {"--max-resolution", "svga"}, "Maximum resolution SVGA, as --max-resolution says", 1},
  };
  for (const Case& c : cases) {
    // Clears the previous case's file. On the first pass there is none, and fs::remove then just
    // returns false.
    fs::remove("smconfig.dat");
    if (c.config != nullptr) {
      const std::string text = c.config;
      ASSERT_TRUE(test_support::WriteFile("smconfig.dat", std::vector<uint8_t>(text.begin(), text.end())));
    }
    std::vector<std::string> args = c.args;
    // The option is added to a copy, so c.args can be run again below without it.
    args.push_back("--exit-code");
    const Outcome run = RunWith(args);
    EXPECT_EQ(run.status, c.status) << c.first_line;
    EXPECT_EQ(RunWith(c.args).status, 0) << "without --exit-code, a plan made is success";
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.first_line);
  }
}

// On an EGA display a group without an EGA copy loses every member: the plan says so in its text
// and JSON, and not for a group where a refused deletion leaves a copy.
TEST_F(PlanCommandTest, AGroupThatLosesEveryMemberIsNamed) {
  const auto arctic = ViewTrailer("POLAR", {"0", "90", "120", "90"});
  const auto world = ViewTrailer("", {"0", "0", "360", "180"});
  // At a maximum of EGA both arctic maps go. Both world maps are due to go as well, but MAP2 is
  // read-only, so its group keeps a copy.
  WriteMapFile("MAP5.EGA", Resolution::kVga, arctic, kStart);
  WriteMapFile("MAP6.EGA", Resolution::kSvga, arctic, kStart);
  WriteMapFile("MAP1.EGA", Resolution::kVga, world, kStart);
  WriteMapFile("MAP2.EGA", Resolution::kVga, world, kStart);
  ASSERT_EQ(chmod("MAP2.EGA", 0444), 0);

  const Outcome text = RunWith({"--max-resolution", "EGA"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string warning = "  no copy of this view stays: mapdupe go deletes every map of this group\n";
  const size_t at = text.out.find(warning);
  ASSERT_NE(at, std::string::npos) << text.out;
  // A second search past the first match proves that the warning appears once, for one group.
  EXPECT_EQ(text.out.find(warning, at + 1), std::string::npos) << text.out;
  // Searching backwards from the warning finds the heading of the group it stands in. The next
  // line cuts out that heading; heading + 1 steps over the newline the match begins with.
  const size_t heading = text.out.rfind("\nGroup ", at);
  EXPECT_NE(text.out.substr(heading, text.out.find('\n', heading + 1) - heading).find("): Polar"),
            std::string::npos)
      << "under the arctic group:\n"
      << text.out;

  std::string error;
  const std::optional<JsonValue> json =
      json::ParseJson(RunWith({"--max-resolution", "EGA", "--json"}).out, &error);
  ASSERT_TRUE(json) << error;
  ASSERT_EQ((*json)["groups"].size(), 2u);
  for (const JsonValue& group : (*json)["groups"].items()) {
    // The arctic maps are numbers 5 and 6 and the world maps 1 and 2, so the first member's number
    // tells the groups apart in whatever order they come.
    const bool arctic = group["members"].items()[0]["number"].integer() >= 5;
    EXPECT_EQ(group["no_copy_stays"].boolean(), arctic) << "MAP2 is read-only and stays";
    // The key must be missing from the other group, not present with a blank value.
    EXPECT_EQ(group.Find("warning") != nullptr, arctic);
    if (arctic) {
      EXPECT_EQ(group["warning"].string(), "no copy of this view stays");
    }
  }
}

TEST_F(PlanCommandTest, WhereMapdupeGoWouldStopAndBadArguments) {
  WriteMapFile("MAP1.EGA", Resolution::kVga, ViewTrailer("", {"1", "2", "3", "4"}));
  // A directory with a map file's name is found by the search but can't be opened as a file, which
  // yields the access-denied stop.
  fs::create_directory("MAP2.EGA");
  // Two bytes are too few for a map header. This stop stays hidden until MAP2.EGA is out of the
  // way, since the plan reports the first obstacle.
  ASSERT_TRUE(test_support::WriteFile("MAP3.EGA", {1, 2}));
  ASSERT_TRUE(test_support::WriteFile("plain", ""));
  // The argument cases run in the same broken directory, yet report the arguments: these are
  // checked before maps are read. Bad options get the hint about --help; an unusable directory
  // doesn't.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{},
       "maptool plan: mapdupe go would stop at MAP2.EGA before deleting anything: Runtime error 5 at "
       "opening MAP2.EGA. (access denied)\n"},
      {{"missing"}, "maptool plan: cannot use directory missing: No such file or directory\n"},
      {{"plain"}, "maptool plan: cannot use directory plain: Not a directory\n"},
      {{"--max-resolution", "XGA"},
       "maptool plan: maximum resolution \"XGA\" is not EGA, VGA or SVGA\nRun 'maptool plan --help' for the "
       "options.\n"},
      {{".", "."},
       "maptool plan: only one directory can be given\nRun 'maptool plan --help' for the options.\n"},
      {{"--json", "--wide"},
       "maptool plan: --wide and --json cannot be given together\nRun 'maptool plan --help' for the "
       "options.\n"},
  };
  for (const auto& [args, message] : cases) {
    const Outcome run = RunWith(args);
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.err, message);
    // A failure leaves standard output blank, so a script can't take a partial plan for a result.
    EXPECT_EQ(run.out, "");
  }
  // With the directory gone the run gets as far as MAP3.EGA and fails on its header instead.
  fs::remove("MAP2.EGA");
  const Outcome run = RunWith({});
  EXPECT_NE(run.err.find("mapdupe go would stop at MAP3.EGA"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Runtime error 100 at reading the header of MAP3.EGA."), std::string::npos)
      << run.err;
}

// A search that fails is a directory that cannot be read, whatever its error ("file not found"
// included): a partial listing never passes for a whole one.
TEST_F(PlanCommandTest, AFailedSearchIsAFailure) {
  if (!platform::kTestSeams) GTEST_SKIP() << "needs the test seams (SOLMARK_TEST_SEAMS)";
  WriteMapFile("MAP1.EGA", Resolution::kVga, ViewTrailer("", {"1", "2", "3", "4"}));
  WriteData("SOL1.DAT");
  WriteData("SOL2.DAT");
  // One plan fails the call that starts a search and the other a call that continues it, so both
  // places where a listing can break off are covered.
  for (const char* plan : {"findfirst:2+:2", "findnext:2+:2"}) {
    std::string error;
    ASSERT_TRUE(platform::SetFaultPlan(plan, &error)) << error;
    const Outcome run = RunWith({});
    ASSERT_TRUE(platform::SetFaultPlan("", &error));
    // EXPECT rather than ASSERT, so a failure with the first plan doesn't keep the second from
    // being tried.
    EXPECT_EQ(run.status, 2) << plan << ": " << run.out;
    EXPECT_NE(run.err.find("cannot read the directory"), std::string::npos) << plan << ": " << run.err;
  }
}

}  // namespace
}  // namespace maptool
