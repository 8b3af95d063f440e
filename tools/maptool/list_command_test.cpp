// "maptool list": the catalogue report of a directory in its three forms, the left-out files with
// their reasons, and bad arguments and directories.
#include "tools/maptool/list_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/json_parse.h"
#include "tools/maptool/test_support.h"

namespace maptool {
namespace {

namespace fs = std::filesystem;
using mapfile::Resolution;
using testing::ViewTrailer;
using testing::WriteMapFile;

// The count is even, and a DOS time steps by two seconds, so packing it loses nothing; kJuly9 + 2
// is the very next time a file can carry.
constexpr int64_t kJuly9 = 773'755'200;  // 1994-07-09 12:00:00 UTC

using Outcome = testing::CommandOutcome;

Outcome RunWith(std::vector<std::string> args) { return testing::RunCommand("list", std::move(args)); }

// The tests write their map files under bare names and mostly run the command without a directory,
// so they rely on the fixture having made its temporary directory the current one.
class ListCommandTest : public testing::TempDirTest {};

TEST(TenthsTextTest, Forms) {
  // -5 is the case a plain division gets wrong: -5 / 10 is 0, which has no sign, so the minus must
  // be written apart from the digits. INT64_MIN has no positive counterpart in int64_t, so the
  // digits cannot come from simply negating the value.
  const std::pair<int64_t, const char*> cases[] = {{0, "0.0"},    {5, "0.5"},
                                                   {-5, "-0.5"},  {500, "50.0"},
                                                   {-15, "-1.5"}, {INT64_MIN, "-922337203685477580.8"}};
  for (const auto& [tenths, text] : cases) EXPECT_EQ(TenthsText(tenths), text) << tenths;
}

// Every field of the JSON report reads back as the map files hold it, left-out files included.
TEST_F(ListCommandTest, JsonRoundTripsTheFields) {
  // The title holds a comma and quotes to exercise the JSON escaping, and the letters "eEA1" must
  // come back as "AE": the small letter and the digit dropped, the capitals in alphabetical order.
  WriteMapFile("MAP7.EGA", Resolution::kSvga,
               ViewTrailer("ORTHO", {"50.04", "10", "95", "-0.25"}, "Europe, \"West\"", "eEA1"), kJuly9);
  // Unusual but valid input: an empty projection counts as EquiRec, a leading blank and an
  // exponent are accepted in a number, and the file name in small letters is kept as it is.
  WriteMapFile("map70.ega", Resolution::kEga, ViewTrailer("", {" 1e1", "2", "3", "4"}, "Caf\x82"),
               kJuly9 + 2);
  // The blank after the 2 is what leaves this map out, while the leading blank of " 1e1" above
  // does no harm.
  WriteMapFile("MAP8.EGA", Resolution::kVga, ViewTrailer("POLAR", {"1", "2 ", "3", "4"}));
  ASSERT_TRUE(test_support::WriteFile("MAP9.EGA", std::vector<uint8_t>(100, 7)));
  // A directory with a map's name cannot be read as a file, yet it must be reported rather than
  // skipped.
  fs::create_directory("MAP3.EGA");

  const Outcome run = RunWith({"--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string error;
  const std::optional<JsonValue> json = json::ParseJson(run.out, &error);
  ASSERT_TRUE(json) << error << "\n" << run.out;
  const JsonValue& maps = (*json)["maps"];
  // An assertion that ends the test, since the lines below index items 0 and 1 without a further
  // check.
  ASSERT_EQ(maps.size(), 2u) << run.out;
  const JsonValue& ortho = maps.items()[0];
  EXPECT_EQ(ortho["index"].integer(), 1);
  EXPECT_EQ(ortho["number"].integer(), 7);
  EXPECT_EQ(ortho["file"].string(), "MAP7.EGA");
  EXPECT_EQ(ortho["projection"].string(), "Ortho");
  EXPECT_EQ(ortho["resolution"].string(), "SVGA");
  EXPECT_EQ(ortho["file_time"].integer(), platform::PackDosTime(kJuly9));
  // Only the length is compared, because the text depends on the time zone of the machine: 10
  // characters of date, a separator, 8 of time and 6 of offset such as +02:00 make 25.
  EXPECT_EQ(ortho["date"].string().size(), 25u) << "with its offset from UTC";
  EXPECT_EQ(ortho["flags"].string(), "AE");
  EXPECT_EQ(ortho["title"].string(), "Europe, \"West\"");
  const std::vector<std::string> texts = {"50.04", "10", "95", "-0.25"};
  // Digits past the tenths are dropped: 50.04 is 500.4 tenths and gives 500, and -0.25 is -2.5
  // tenths and gives -2, not -3.
  const std::vector<int64_t> tenths = {500, 100, 950, -2};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ortho["parameters"].items()[i].string(), texts[i]);
    EXPECT_EQ(ortho["tenths"].items()[i].integer(), tenths[i]);
  }
  const JsonValue& ega = maps.items()[1];
  EXPECT_EQ(ega["file"].string(), "map70.ega");
  EXPECT_EQ(ega["projection"].string(), "EquiRec");
  EXPECT_EQ(ega["parameters"].items()[0].string(), " 1e1");
  EXPECT_EQ(ega["title"].string(), "Caf\xC3\xA9") << "code page 437 in UTF-8";

  const JsonValue& left_out = (*json)["left_out"];
  // The files were made in the order 8, 9, 3 but are expected as 3, 8, 9, so the position in this
  // list does not follow creation.
  ASSERT_EQ(left_out.size(), 3u);
  EXPECT_EQ(left_out.items()[0]["file"].string(), "MAP3.EGA");
  EXPECT_EQ(left_out.items()[0]["reason"].string(), "unreadable");
  EXPECT_EQ(left_out.items()[0]["text"].string(),
            "cannot be read: access denied; mapdupe stops here with Runtime error 5 at opening MAP3.EGA.");
  EXPECT_EQ(left_out.items()[1]["reason"].string(), "bad-parameter");
  EXPECT_EQ(left_out.items()[1]["text"].string(), "key parameter 2 (trailer field 2) \"2 \" is not a number");
  EXPECT_EQ(left_out.items()[2]["text"].string(), "shorter than 128 bytes (100 bytes): no trailer");
}

// One directory goes through the table, the wide table and the CSV, and files are removed between
// the runs; the expected counts and rows depend on that order.
TEST_F(ListCommandTest, TableAndCsv) {
  WriteMapFile("MAP1.EGA", Resolution::kVga, ViewTrailer("POLAR", {"0", "90", "120", "90"}, "Arctic, north"),
               kJuly9);
  WriteMapFile("MAP70000.EGA", Resolution::kVga, ViewTrailer("", {"1", "2", "3", "4"}));

  // A file name of 13 characters and a title of 21 (the trailer's longest): the table still fits 80
  // columns, the name shortened; --wide has it whole.
  WriteMapFile("MAP000009.EGA", Resolution::kSvga,
               ViewTrailer("", {"-1234.5", "-1234.5", "1", "2"}, "A title of 21 letters", "ABCDEFG"), kJuly9);
  Outcome run = RunWith({});
  ASSERT_EQ(run.status, 0) << run.err;
  // rfind with position 0 can match only at the start of the text, so this checks that the heading
  // is the very first line.
  EXPECT_EQ(run.out.rfind("NUMBER  FILE          RES   DATE                 FLAGS    TITLE\n", 0), 0u)
      << run.out;
  EXPECT_NE(
      run.out.find("\n1       MAP1.EGA      VGA   " + DosTimeText(platform::PackDosTime(kJuly9)) +
                   "  -        Arctic, north\n        Polar 0 90 120 90, in tenths 0.0 90.0 120.0 90.0\n"),
      std::string::npos)
      << run.out;
  // The name is cut to 11 characters and the ellipsis takes the twelfth column. The leading zeros
  // do not count: the map's number is 9.
  EXPECT_NE(run.out.find("\n9       MAP000009.E\u2026  SVGA"), std::string::npos) << run.out;
  EXPECT_NE(
      run.out.find("\nLeft out of the catalogue:\n  MAP70000.EGA  map number 70000 is outside 0 to 65535\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n2 maps in the catalogue, 1 left out\n"), std::string::npos) << run.out;
  std::istringstream lines(run.out);
  // The width is measured in columns and not in bytes, since the ellipsis takes three bytes in
  // UTF-8 but one column on the screen.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(DisplayWidth(line), 80u) << line;

  run = RunWith({"--wide"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("NUMBER  FILE           PROJECTION  RES ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\n1       MAP1.EGA       Polar       VGA"), std::string::npos) << run.out;
  // Map 9 sets the column widths here. Its title of 21 characters pads this one of 13 with 8
  // blanks, and two more separate the columns; its 19 characters of parameters pad these 11 in the
  // same way.
  EXPECT_NE(run.out.find("Arctic, north          0 90 120 90          0.0 90.0 120.0 90.0\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n9       MAP000009.EGA  EquiRec"), std::string::npos) << run.out;
  fs::remove("MAP000009.EGA");

  run = RunWith({"--csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> rows;
  // Splits the text at CR LF and fails if the last row lacks one, so the line end of every row is
  // checked as well.
  for (size_t start = 0; start < run.out.size();) {
    const size_t end = run.out.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    rows.push_back(run.out.substr(start, end - start));
    start = end + 2;
  }
  // The heading, the one map still present and the one file left out.
  ASSERT_EQ(rows.size(), 3u);
  // The title is quoted because of its comma, the empty option letters stay an empty field instead
  // of the table's "-", and the tenths are whole numbers, 900 for 90. The empty last field is the
  // reason, which only a left-out file has.
  EXPECT_EQ(rows[1], "1,MAP1.EGA,Polar,VGA," + DosTimeText(platform::PackDosTime(kJuly9)) +
                         ",,\"Arctic, north\",0,90,120,90,0,900,1200,900,");
  EXPECT_EQ(rows[2], "70000,MAP70000.EGA,,,,,,,,,,,,,,map number 70000 is outside 0 to 65535");

  fs::remove("MAP1.EGA");
  fs::remove("MAP70000.EGA");
  // With nothing to show, the table has neither heading nor blank line, just the count.
  EXPECT_EQ(RunWith({}).out, "0 maps in the catalogue, 0 left out\n");
}

TEST_F(ListCommandTest, BadArgumentsAndDirectories) {
  ASSERT_TRUE(test_support::WriteFile("plain", ""));
  // Wrong arguments add a second line pointing to the help; a directory that cannot be used does
  // not, though both end with status 2.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"missing"}, "maptool list: cannot use directory missing: No such file or directory\n"},
      {{"plain"}, "maptool list: cannot use directory plain: Not a directory\n"},
      {{"a", "b"},
       "maptool list: only one directory can be given\nRun 'maptool list --help' for the options.\n"},
      {{"--json", "--csv"},
       "maptool list: only one of --json, --csv and --wide can be given\nRun 'maptool list --help' for the "
       "options.\n"},
      {{"--csv", "--wide"},
       "maptool list: only one of --json, --csv and --wide can be given\nRun 'maptool list --help' for the "
       "options.\n"},
      {{"--tsv"}, "maptool list: unknown option '--tsv'\nRun 'maptool list --help' for the options.\n"},
  };
  for (const auto& [args, message] : cases) {
    const Outcome run = RunWith(args);
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
  }
  // The table command enters the directory it lists, so a run that fails there must still leave
  // the process where it started.
  EXPECT_EQ(fs::current_path(), dir()) << "the working directory is unchanged";
}

}  // namespace
}  // namespace maptool
