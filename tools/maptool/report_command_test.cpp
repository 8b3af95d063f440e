// "maptool report": the page shows the plan's decisions, the picture notes, the loader error of a
// damaged map, the same-picture pair, the files left out and the retired ones with their restore
// commands; it is never written over a file that is not an earlier report; bad arguments end with
// status 2. Also the progress line that long runs show on a terminal.
#include "tools/maptool/report_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tools/maptool/command_line.h"
#include "tools/maptool/test_support.h"

namespace maptool {
namespace {

// The report goes through the command line instead of a direct call of RunReport, so option
// parsing, usage errors and --help are under test along with the page. The outcome carries the
// status and both streams.
testing::CommandOutcome RunReportWith(std::vector<std::string> args) {
  return testing::RunCommand("report", std::move(args));
}

// The bytes are taken over unchanged, so a search of the page compares raw UTF-8 and would find a
// control character that a viewer hides.
std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = testing::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The search resumes one byte after the start of the last match, so overlapping matches count too:
// "aa" is found twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class ReportCommandTest : public testing::TempDirTest {};

// The expectations quote the markup of report_page.cpp to the letter, spaces and class order
// included, so a change of a tag or class there has to be made here as well.
TEST_F(ReportCommandTest, ThePageShowsThePlanAndThePictureCheck) {
  testing::WritePictureCheckFixture();
  const testing::CommandOutcome run = RunReportWith({});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Report written to ./mapdupe-report.html: 7 maps, 2 groups of duplicates\n");
  const std::string page = ReadText(kDefaultReportName);
  // A search backwards from position 0 can match only at 0, which makes this a test of the prefix.
  // --force recognises an earlier report by the same start.
  ASSERT_EQ(page.rfind(report::kPageStart, 0), 0u);

  // Every member is a card; each with a picture has its thumbnail, a link to its larger view, and
  // the damaged one says why it has none.
  EXPECT_EQ(Occurrences(page, "<div class=\"member "), 6u);
  // Only links to larger views begin this way. Of the six members the damaged one has no link,
  // which leaves five; a close link leads to a group or to "same" and must not match.
  EXPECT_EQ(Occurrences(page, "<a href=\"#m"), 5u + 2u + 2u)
      << "members, the note's pair, the same-picture pair";
  // MAP4 and MAP5 appear as members and again in a note, yet each view is there once: a second
  // element with the same id would make the anchor ambiguous.
  for (const char* view : {"m1", "m2", "m3", "m4", "m5"}) {
    EXPECT_EQ(Occurrences(page, std::string("<div class=\"view\" id=\"") + view + "\">"), 1u) << view;
  }
  EXPECT_EQ(Occurrences(page, "no picture"), 1u);
  // The loader is asked for its message here, so the test pins that the page carries the message
  // escaped, not how it is worded.
  const std::vector<picture::SignedMap> damaged = picture::SignMaps({"MAP7.EGA"});
  ASSERT_FALSE(damaged[0].loaded);
  EXPECT_NE(page.find("<p class=\"error\">" + report::HtmlEscape(damaged[0].error) + "</p>"),
            std::string::npos);

  // The plan's decisions as badges, with each map's size and date; the notes with both pictures.
  EXPECT_NE(
      page.find("<span class=\"badge delete\">delete</span> <span class=\"why\">below VGA, and a better "
                "copy stays (MAP2)</span>"),
      std::string::npos);
  EXPECT_NE(page.find("<span class=\"badge above\">stays above the display&#39;s resolution</span>"),
            std::string::npos);
  // The size is read from the file the fixture wrote, so the test does not depend on how large
  // that map happens to be.
  const int64_t map3_size = static_cast<int64_t>(testing::ReadBytes("MAP3.EGA").size());
  EXPECT_NE(page.find("<b>MAP3.EGA</b> <span class=\"size\">" + report::BytesText(map3_size) +
                      "</span> <span class=\"date\">1994-07-09 "),
            std::string::npos);
  // The total and the maps' part are built from the same number, once rounded by SizeText and once
  // exact by BytesText, because MAP3 alone accounts for what this group frees.
  EXPECT_NE(page.find("frees " + report::SizeText(static_cast<uint64_t>(map3_size)) + ": maps " +
                      report::BytesText(map3_size)),
            std::string::npos);
  // The opening tag in the pattern ties the match to the note with its two pictures; a member's
  // own notes are list items and would not count.
  EXPECT_EQ(Occurrences(page, "<p>MAP5.EGA&#39;s picture differs from MAP4.EGA, the copy kept: "), 1u);
  // The order within the pair matters: the differing map comes first and the copy that is kept
  // directly after it.
  EXPECT_NE(page.find("<figcaption>MAP5.EGA</figcaption></figure><figure><a href=\"#m4\""),
            std::string::npos);
  EXPECT_NE(page.find("Same picture, not a duplicate by view"), std::string::npos);
  EXPECT_NE(page.find("and MAP6.EGA show the same picture"), std::string::npos);
  EXPECT_EQ(Occurrences(page, "<div class=\"view\" id=\"m6\">"), 1u) << "MAP6's larger view, beside its pair";
  EXPECT_NE(page.find("MAP6     EquiRec  VGA"), std::string::npos)
      << "MAP6 among the maps without duplicates";
  EXPECT_NE(
      page.find("<td>MAPX.EGA</td><td class=\"n\">3 bytes</td><td>no map number between MAP and .EGA</td>"),
      std::string::npos);
  EXPECT_NE(page.find("<td>map9.001 (MAP9.EGA)</td><td class=\"n\">" +
                      report::BytesText(static_cast<int64_t>(testing::ReadBytes("map9.001").size())) +
                      "</td><td><code>maptool restore map9.001</code>"),
            std::string::npos);
  // Six member cards and the single MAP6 make the seven maps. MAPX.EGA and the retired map9.001
  // are counted apart from them.
  for (const char* count : {"<b>7</b> maps catalogued", "<b>2</b> duplicate groups",
                            "<b>3</b> maps mapdupe go would delete (VGA display: no smconfig.dat)",
                            "<b>1</b> map files left out", "<b>1</b> retired files waiting"}) {
    EXPECT_NE(page.find(count), std::string::npos) << count;
  }

  // --all: the maps without duplicates as pictures too; a threshold of 100 notes nothing.
  ASSERT_EQ(RunReportWith({"--all", "--threshold", "100", "-o", "all.html"}).status, 0);
  const std::string all = ReadText("all.html");
  EXPECT_NE(all.find("<div class=\"thumbs\"><figure><a href=\"#m6\""), std::string::npos);
  EXPECT_EQ(Occurrences(all, "picture differs from MAP"), 0u);
}

// On an EGA display a group without an EGA copy loses every member: the page says that no copy of
// the view stays, names every data file sweeper go deletes with its size and counts the bytes freed.
// A directory named with a bidirectional control shows none on the page, restore commands included.
TEST_F(ReportCommandTest, AViewThatLosesEveryCopyAndTheDataFilesThatGo) {
  // These three bytes are the UTF-8 form of U+202E, the right-to-left override. They return below
  // as the octal escapes 342, 200 and 256.
  const std::string dir = "maps\xE2\x80\xAE";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  const std::array<std::string, 4> view = {"0", "0", "360", "180"};
  testing::WriteMapFile(dir + "/MAP1.EGA", mapfile::Resolution::kVga, testing::ViewTrailer("", view), 1000);
  testing::WriteMapFile(dir + "/MAP2.EGA", mapfile::Resolution::kSvga, testing::ViewTrailer("", view), 2000);
  // A view of its own keeps MAP3 out of the group, so it stays, and SOL3.DAT with it.
  testing::WriteMapFile(dir + "/MAP3.EGA", mapfile::Resolution::kEga,
                        testing::ViewTrailer("", {"1", "1", "1", "1"}));
  // This retired file has the group's view and the display's resolution, yet it must not count as
  // a copy that stays: the badge below is still expected.
  testing::WriteMapFile(dir + "/map4.001", mapfile::Resolution::kEga, testing::ViewTrailer("", view));
  ASSERT_TRUE(test_support::WriteFile(dir + "/SOL1.DAT", std::vector<uint8_t>(1500, 1)));
  ASSERT_TRUE(test_support::WriteFile(dir + "/SOL2.DAT", std::vector<uint8_t>(250, 2)));
  ASSERT_TRUE(test_support::WriteFile(dir + "/SOL7.DAT", std::vector<uint8_t>(31, 7)));
  ASSERT_TRUE(test_support::WriteFile(dir + "/SOL3.DAT", std::vector<uint8_t>(9, 3)));
  // This file sets the display to EGA. The first test has none and is reported as VGA.
  ASSERT_TRUE(test_support::WriteFile(dir + "/smconfig.dat", {'E', 'G', 'A', '\r', '\n'}));
  // The output name is relative to the directory the command was started in, not to DIR, so the
  // page is read back from here.
  const testing::CommandOutcome run = RunReportWith({dir, "-o", "page.html"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = ReadText("page.html");

  EXPECT_EQ(page.find("\xE2\x80\xAE"), std::string::npos);
  // Two layers of quoting lie on top of each other: the shell's around the octal escapes, then
  // HTML's, which turns the quotes into references.
  EXPECT_NE(
      page.find("<code>maptool restore &quot;$(printf &#39;maps\\342\\200\\256/map4.001&#39;)&quot;</code>"),
      std::string::npos);
  EXPECT_EQ(Occurrences(page, "<span class=\"badge gone\">no copy of this view stays</span>"), 1u);
  EXPECT_EQ(Occurrences(page, "<div class=\"member delete\">"), 2u);
  const int64_t maps = static_cast<int64_t>(testing::ReadBytes(dir + "/MAP1.EGA").size() +
                                            testing::ReadBytes(dir + "/MAP2.EGA").size());
  // The group counts 1,500 + 250 = 1,750 bytes of data files. The summary adds the 31 bytes of
  // SOL7.DAT, which has no map and so belongs to no group, and reaches 1,781.
  for (const std::string& text : std::vector<std::string>{
           "sweeper go then deletes SOL1.DAT (1,500 bytes)",
           "sweeper go then deletes SOL2.DAT (250 bytes)",
           "maps " + report::BytesText(maps) + ", data files 1,750 bytes with sweeper go",
           "<td>SOL1.DAT</td><td class=\"n\">1,500 bytes</td><td>its map goes with mapdupe go</td>",
           "<td>SOL7.DAT</td><td class=\"n\">31 bytes</td><td>no map file</td>",
           "<b>3</b> data files sweeper go would then delete",
           "freed in all (" + report::BytesText(maps + 1781) + ": maps " + report::BytesText(maps) +
               ", data files 1,781 bytes)",
       }) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(page.find("SOL3.DAT"), std::string::npos) << "its map stays";
}

TEST_F(ReportCommandTest, NeverReplacesAFileThatIsNotAnEarlierReport) {
  testing::WriteMapFile("MAP1.EGA", mapfile::Resolution::kVga,
                        testing::ViewTrailer("", {"0", "0", "1", "1"}));
  ASSERT_EQ(RunReportWith({"-o", "old.html"}).status, 0);
  ASSERT_EQ(RunReportWith({"-o", "locked.html"}).status, 0);
  // The file is a genuine report, so its start would allow the replacement and only the missing
  // write permission can refuse it.
  ASSERT_EQ(chmod("locked.html", 0444), 0);
  ASSERT_TRUE(test_support::WriteFile("notes.html", {'<', 'p', '>'}));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // in the error stream
  };
  // The cases run in order in one directory. MAP2.EGA and sol1.001 do not exist, so they are
  // refused for their names alone, in either letter case and even with --force.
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
    // The bytes are taken before each run and compared after it, so a case aimed at another file
    // must leave notes.html alone too.
    const std::vector<uint8_t> notes = testing::ReadBytes("notes.html");
    const testing::CommandOutcome run = RunReportWith(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[1] << ": " << run.err;
    // An empty message is found in whatever the stream holds, so for the successful case only the
    // status is tested.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(testing::ReadBytes("notes.html"), notes);
  }
  // A refusal that came after the file had been opened for writing could leave it truncated, hence
  // the look at its contents. The loop below checks that no refused name was created.
  EXPECT_FALSE(testing::ReadBytes("locked.html").empty());
  for (const char* name : {"MAP2.EGA", "sol1.001"}) {
    struct stat st;
    EXPECT_NE(stat(name, &st), 0) << name;
  }
}

TEST_F(ReportCommandTest, UsageErrorsAndHelp) {
  // The thresholds lie just outside 0 to 100 or are no number; the rest are a second directory, an
  // unknown option and an option without its value.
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
  const testing::CommandOutcome missing = RunReportWith({"no-such-dir"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("no-such-dir"), std::string::npos) << missing.err;
  // An empty DIR is a failure and is not taken for the current directory.
  EXPECT_EQ(RunReportWith({""}).status, 2);
}

TEST(RestoreCommandTextTest, QuotesWhatAShellWouldRead) {
  // A path that is not plain text: only printable ASCII on the page, the very bytes for the shell.
  struct Case {
    std::string directory, name, command;
  };
  // In the second case the quote is closed, escaped and reopened, while the percent sign and the
  // backslash are doubled because printf reads its format. In the third "./" keeps a leading dash
  // from being read as an option.
  for (const Case& c : std::vector<Case>{
           {".", "map9\xE2\x80\xAE.001", "maptool restore \"$(printf 'map9\\342\\200\\256.001')\""},
           {"a'b%c\\d", "\x1B[2Jmap9.001",
            "maptool restore \"$(printf 'a'\\''b%%c\\\\d/\\033[2Jmap9.001')\""},
           {"-\xC2\x85", "map9.old", "maptool restore \"$(printf './-\\302\\205/map9.old')\""},
       }) {
    const std::string command = RestoreCommandText(c.directory, c.name);
    EXPECT_EQ(command, c.command);
    // What a POSIX shell makes of the word.
    std::string path = c.directory == "." ? c.name : c.directory + "/" + c.name;
    // The command names the same file with "./" in front of a leading dash, so the expected path
    // gets it too.
    if (path.front() == '-') path = "./" + path;
    // popen starts one shell and the script a second one, which evaluates the word. Each single
    // quote of the command is therefore rewritten to survive the outer shell, and printf %s adds
    // no newline that would spoil the comparison.
    std::string script = "sh -c 'printf %s ";
    for (const char c : command.substr(std::string("maptool restore ").size())) {
      script += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    std::FILE* shell = popen((script + "'").c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string word;
    // The result stays an int until it has been compared with EOF, so a byte of 255 does not end
    // the reading early.
    for (int ch; (ch = std::fgetc(shell)) != EOF;) word.push_back(static_cast<char>(ch));
    EXPECT_EQ(pclose(shell), 0);
    EXPECT_EQ(word, path) << command;
  }
  EXPECT_EQ(RestoreCommandText(".", "map9.001"), "maptool restore map9.001");
  EXPECT_EQ(RestoreCommandText("maps/", "MAP9.OLD"), "maptool restore maps/MAP9.OLD");
  EXPECT_EQ(RestoreCommandText("my maps", "map9.001"), "maptool restore 'my maps/map9.001'");
  EXPECT_EQ(RestoreCommandText(".", "map 'x'.001"), "maptool restore 'map '\\''x'\\''.001'");
  EXPECT_EQ(RestoreCommandText(".", "-map.001"), "maptool restore ./-map.001");
}

TEST(TerminalProgressTest, ShownOnATerminalAfterASecondAtMostEveryTenthAndErased) {
  using namespace std::chrono_literals;
  // The clock reads this variable by reference, so the test moves time by assignment and never
  // sleeps.
  auto now = std::chrono::steady_clock::time_point{};
  const auto clock = [&now] { return now; };
  std::ostringstream terminal, redirected;
  {
    // Both objects go out of scope before the strings are compared, so the final erasing is part
    // of what is checked.
    TerminalProgress shown(terminal, "Reading", true, clock);
    TerminalProgress quiet(redirected, "Reading", false, clock);
    // 500 ms is before the first second and 1000 ms shows; 1050 ms is only 50 ms later and is
    // dropped, 1100 ms is a full tenth later and shows, 1150 ms is dropped again.
    for (const auto& [at, done] : std::vector<std::pair<std::chrono::milliseconds, size_t>>{
             {500ms, 10}, {1000ms, 20}, {1050ms, 30}, {1100ms, 400}, {1150ms, 500}}) {
      now = std::chrono::steady_clock::time_point{} + at;
      shown.Show(done, 1000);
      quiet.Show(done, 1000);
    }
  }
  // "Reading: 400 of 1000 maps" is 25 characters long, so 25 spaces cover the longest line shown
  // before the cursor returns to the start.
  EXPECT_EQ(terminal.str(),
            "\rReading: 20 of 1000 maps\rReading: 400 of 1000 maps\r" + std::string(25, ' ') + "\r");
  EXPECT_EQ(redirected.str(), "");
}

}  // namespace
}  // namespace maptool
