// "maptool report": the page shows the plan's decisions, the picture notes, the loader error of a
// damaged map, the same-picture pair, the files left out and the retired ones with their restore
// commands; it is never written over a file that is not an earlier report; bad arguments end with
// status 2. Also the progress line that long runs show on a terminal.
#include "tools/maptool/report_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tools/maptool/command_line.h"
#include "tools/maptool/test_support.h"

namespace maptool {
namespace {

// Runs the report command through the shared command runner in a temporary directory and checks
// exit status, messages and the HTML left behind; restore-command quoting and the terminal
// progress line are tested on their own. The command tests get status and both streams from
// RunReportWith and read pages back with ReadText. Occurrences serves where a fragment must appear
// an exact number of times, plain find where its presence is enough. The progress test drives a
// clock of its own, so it never waits.
testing::CommandOutcome RunReportWith(std::vector<std::string> args) {
  return testing::RunCommand("report", std::move(args));
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = testing::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one character on, so overlapping matches count as well: "aa" is found twice
  // in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class ReportCommandTest : public testing::TempDirTest {};

TEST_F(ReportCommandTest, ThePageShowsThePlanAndThePictureCheck) {
  testing::WritePictureCheckFixture();
  const testing::CommandOutcome run = RunReportWith({});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Report written to ./mapdupe-report.html: 7 maps, 2 groups of duplicates\n");
  const std::string page = ReadText(kDefaultReportName);
  // rfind from position 0 can match only at the very start, which makes this a starts-with test. A
  // later --force depends on that opening.
  ASSERT_EQ(page.rfind(report::kPageStart, 0), 0u);

  // Every member with a picture has its image; the damaged one says why it has none.
  EXPECT_EQ(Occurrences(page, "<div class=\"member\">"), 6u);
  // Five images and one placeholder make up the six group members; the seventh map has no
  // duplicates and gets no picture without --all.
  EXPECT_EQ(Occurrences(page, "<img "), 5u);
  EXPECT_EQ(Occurrences(page, "no picture"), 1u);
  // The damaged map is loaded here directly, so the expected text is the loader's own message,
  // escaped as the page escapes it, and not a copy that could go stale.
  const std::vector<picture::SignedMap> damaged = picture::SignMaps({"MAP7.EGA"});
  ASSERT_FALSE(damaged[0].loaded);
  EXPECT_NE(page.find("<p class=\"error\">" + report::HtmlEscape(damaged[0].error) + "</p>"),
            std::string::npos);

  // The plan's decisions and the notes, each once.
  EXPECT_NE(page.find("<b>delete</b>: below VGA, and a better copy stays (MAP2)"), std::string::npos);
  // The search text runs on to "MAP" because the summary label also says "picture differs from the
  // copy kept" and would be counted too.
  EXPECT_EQ(Occurrences(page, "picture differs from MAP"), 1u);
  EXPECT_NE(page.find("<li>MAP5.EGA&#39;s picture differs from MAP4.EGA, the copy kept: "),
            std::string::npos);
  EXPECT_NE(page.find("Same picture, not a duplicate by view"), std::string::npos);
  EXPECT_NE(page.find("and MAP6.EGA show the same picture"), std::string::npos);
  EXPECT_NE(page.find("MAP6     EquiRec  VGA"), std::string::npos)
      << "MAP6 among the maps without duplicates";
  EXPECT_NE(page.find("<li>MAPX.EGA: no map number between MAP and .EGA</li>"), std::string::npos);
  EXPECT_NE(page.find("<td>map9.001 (MAP9.EGA)</td><td><code>maptool restore map9.001</code>"),
            std::string::npos);
  for (const char* count : {"<b>7</b> maps catalogued", "<b>2</b> duplicate groups",
                            "<b>3</b> maps mapdupe go would delete (VGA display: no smconfig.dat)",
                            "<b>1</b> map files left out", "<b>1</b> retired files waiting"}) {
    EXPECT_NE(page.find(count), std::string::npos) << count;
  }

  // --all: the maps without duplicates as pictures too; a threshold of 100 notes nothing.
  ASSERT_EQ(RunReportWith({"--all", "--threshold", "100", "-o", "all.html"}).status, 0);
  const std::string all = ReadText("all.html");
  // The five pictures from the groups plus MAP6, the map without duplicates. The damaged map still
  // has none.
  EXPECT_EQ(Occurrences(all, "<img "), 6u);
  // A difference must exceed the threshold to be noted, and no percentage exceeds 100.
  EXPECT_EQ(Occurrences(all, "picture differs from MAP"), 0u);
}

TEST_F(ReportCommandTest, NeverReplacesAFileThatIsNotAnEarlierReport) {
  testing::WriteMapFile("MAP1.EGA", mapfile::Resolution::kVga,
                        testing::ViewTrailer("", {"0", "0", "1", "1"}));
  ASSERT_EQ(RunReportWith({"-o", "old.html"}).status, 0);
  ASSERT_EQ(RunReportWith({"-o", "locked.html"}).status, 0);
  // This file is a genuine report page, so with --force it is the missing write permission that
  // must stop the replacement, not the content.
  ASSERT_EQ(chmod("locked.html", 0444), 0);
  ASSERT_TRUE(testing::WriteBytes("notes.html", {'<', 'p', '>'}));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // in the error stream
  };
  // The cases share the files made above and run in order: old.html is first refused, then
  // replaced.
  const std::vector<Case> cases = {
      {{"-o", "old.html"}, 2, "old.html exists; it is left as it is (--force replaces a report page)"},
      {{"-o", "old.html", "--force"}, 0, ""},
      {{"-o", "notes.html", "--force"}, 2, "notes.html is not a report page; it is left as it is"},
      {{"-o", "locked.html", "--force"}, 2, "locked.html is read-only"},
      {{"-o", "MAP2.EGA"}, 2, "MAP2.EGA is a map or data file name"},
      {{"-o", "sol1.001", "--force"}, 2, "sol1.001 is a map or data file name"},
      {{"-o", "missing/page.html"}, 2, "cannot write missing/page.html"},
  };
  for (const Case& c : cases) {
    // Compared around every case, so a run that names another file may not touch notes.html
    // either.
    const std::vector<uint8_t> notes = testing::ReadBytes("notes.html");
    const testing::CommandOutcome run = RunReportWith(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[1] << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(testing::ReadBytes("notes.html"), notes);
  }
  EXPECT_FALSE(testing::ReadBytes("locked.html").empty());
  for (const char* name : {"MAP2.EGA", "sol1.001"}) {
    struct stat st;
    // stat has to fail: a refused map or data file name must leave no file behind.
    EXPECT_NE(stat(name, &st), 0) << name;
  }
}

TEST_F(ReportCommandTest, UsageErrorsAndHelp) {
  // In order: above the range, not a number, below the range, a second directory, an unknown
  // option, and an option without its value. Each must end with the hint to the help.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--threshold", "101"},
                                                                                    {"--threshold", "ten"},
                                                                                    {"--threshold", "-1"},
                                                                                    {"a", "b"},
                                                                                    {"--bogus"},
                                                                                    {"-o"}}) {
    const testing::CommandOutcome run = RunReportWith(args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_NE(run.err.find("Run 'maptool report --help'"), std::string::npos) << run.err;
  }
  const testing::CommandOutcome help = RunReportWith({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, kReportHelp);
  // This argument parses well and fails later, on entering the directory, so the message must name
  // the directory.
  const testing::CommandOutcome missing = RunReportWith({"no-such-dir"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("no-such-dir"), std::string::npos) << missing.err;
  EXPECT_EQ(RunReportWith({""}).status, 2);
}

TEST(RestoreCommandTextTest, QuotesWhatAShellWouldRead) {
  EXPECT_EQ(RestoreCommandText(".", "map9.001"), "maptool restore map9.001");
  EXPECT_EQ(RestoreCommandText("maps/", "MAP9.OLD"), "maptool restore maps/MAP9.OLD");
  EXPECT_EQ(RestoreCommandText("my maps", "map9.001"), "maptool restore 'my maps/map9.001'");
  // The doubled backslashes belong to C++. The shell gets 'map '\''x'\''.001' and reads it back as
  // map 'x'.001.
  EXPECT_EQ(RestoreCommandText(".", "map 'x'.001"), "maptool restore 'map '\\''x'\\''.001'");
  EXPECT_EQ(RestoreCommandText(".", "-map.001"), "maptool restore ./-map.001");
}

TEST(TerminalProgressTest, ShownOnATerminalAfterASecondAtMostEveryTenthAndErased) {
  using namespace std::chrono_literals;
  auto now = std::chrono::steady_clock::time_point{};
  // The clock returns now by reference, so time stands still except where the loop sets it.
  const auto clock = [&now] { return now; };
  std::ostringstream terminal, redirected;
  {
    // Both objects live in an inner block because the line is erased when they are destroyed,
    // which must happen before the streams are compared.
    TerminalProgress shown(terminal, "Reading", true, clock);
    TerminalProgress quiet(redirected, "Reading", false, clock);
    // 500 ms is before the first second, so 10 is not shown; 1000 ms shows 20; 1050 ms is within a
    // tenth of a second of that; 1100 ms shows 400; 1150 ms is too early again, so 500 never
    // appears.
    for (const auto& [at, done] : std::vector<std::pair<std::chrono::milliseconds, size_t>>{
             {500ms, 10}, {1000ms, 20}, {1050ms, 30}, {1100ms, 400}, {1150ms, 500}}) {
      now = std::chrono::steady_clock::time_point{} + at;
      shown.Show(done, 1000);
      quiet.Show(done, 1000);
    }
  }
  // The 25 spaces cover "Reading: 400 of 1000 maps", which is 25 characters long; the last return
  // puts the cursor back at the line's start.
  EXPECT_EQ(terminal.str(),
            "\rReading: 20 of 1000 maps\rReading: 400 of 1000 maps\r" + std::string(25, ' ') + "\r");
  EXPECT_EQ(redirected.str(), "");
}

}  // namespace
}  // namespace maptool
