// End-to-end transcripts of the installed sweeper, each in a fresh directory: the whole standard
// output byte for byte, the exit status, and the files left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"

namespace e2e {
namespace {

// Each case fills a temporary directory with SOL and MAP files, runs the staged sweeper there with
// scripted answers, and rebuilds the expected transcript from the banner, the questions, the
// summary and the deletion lines. Most cases go through the fixture's run helper, which also
// checks the exit status and standard error; those that loop over variants or feed input from a
// file call the harness directly. Answers are consumed in the order of the questions, which
// follows the capitalised names in byte order, so SOL12 is asked before SOL7 and the script must
// be written in that order.
const std::string kBanner = Lines({
    "SWEEPER.EXE    1.2    94/07/09   Solmark",
    "  This program will scan the current directory",
    "  and delete all SOLn.DAT files which do not",
    "  have a corresponding MAPn.EGA file.",
});
// Holds no line end of its own, so the tests wrap it in Lines, once for each time the question is
// asked.
const std::string kConfirm = "Delete marked files [Y]es/[N]o - ";

// The per-file question as it shows in a transcript: reading the answer ends its row.
std::string Ask(const std::string& name) {
  // The name must be given in capitals, because the program prints it that way whatever the
  // spelling on disk.
  return name + " has no map file, [D]elete,[S]ave,Delete [A]ll - ";
}

// The counts nest: found includes files that have a map, no_map is the part of them without one,
// and marked is the part of those chosen for deletion. The wording stays singular for every
// number, as in "5 SOLn.DAT file found". Marked counts choices, not successful deletions.
std::string Summary(int found, int no_map, int marked) {
  return Lines({std::to_string(found) + " SOLn.DAT file found, " + std::to_string(no_map) +
                    " had no matching MAPn.EGA",
                std::to_string(marked) + " marked for deletion."});
}

using Names = std::vector<std::string>;

// GoogleTest builds a new fixture object for each test, so dir_ starts empty every time. Several
// runs inside one test share it, and tests that loop over variants make their own TempDir instead.
class SweeperE2eTest : public ::testing::Test {
 protected:
  // Runs the staged sweeper in dir_ and checks that it ended normally with err on stderr.
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                const std::string& err = "") {
    RunOptions options;
    options.args = args;
    options.input = input;
    RunResult result = RunIn(dir_, StagedProgram("sweeper"), options);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << result;
    // With the default argument this demands an empty standard error, so a test that expects a
    // message has to pass its exact text.
    EXPECT_EQ(result.err, err);
    return result;
  }
  // The content is derived from the name as spelled on disk, so a test can show that a surviving
  // file is the original one and untouched.
  void Data(const std::string& name, mode_t mode = 0644) { dir_.WriteFile(name, "data of " + name, mode); }
  void Map(const std::string& name, mode_t mode = 0644) {
    dir_.WriteMap(name, mapfile::Resolution::kEga, {}, 1, mode);
  }

  TempDir dir_;
};

TEST_F(SweeperE2eTest, OrphansAndMappedFilesInMixedCase) {
  Data("sol3.dat");
  Map("MAP3.EGA");
  Data("SOL5.DAT");
  Map("map5.ega");
  Data("Sol7.Dat");   // orphan
  Data("SOL12.DAT");  // orphan
  Data("SOL20.DAT");
  Map("Map20.Ega", 0444);  // a read-only map is present
  Map("MAP99.EGA");        // a map without data file is nobody's business
  dir_.WriteFile("SOL8.TXT", "not a data file");

  // "d" marks SOL12, "s" keeps SOL7, and "y" confirms. Five data files are found, two lack a map
  // and one is marked, which gives Summary(5, 2, 1).
  const RunResult result = Run({}, "d\ns\ny\n");
  EXPECT_EQ(result.out, kBanner + Lines({Ask("SOL12.DAT"), Ask("SOL7.DAT")}) + Summary(5, 2, 1) +
                            Lines({kConfirm, "SOL12.DAT deleted"}));
  // The on-disk names sort by byte, capitals before small letters, hence "Map20.Ega" after
  // "MAP99.EGA" and "map5.ega" near the end.
  EXPECT_EQ(dir_.Names(), (Names{"MAP3.EGA", "MAP99.EGA", "Map20.Ega", "SOL20.DAT", "SOL5.DAT", "SOL8.TXT",
                                 "Sol7.Dat", "map5.ega", "sol3.dat"}));
  EXPECT_EQ(dir_.ReadFile("Sol7.Dat"), "data of Sol7.Dat");
}

TEST_F(SweeperE2eTest, EveryAnswerClass) {
  // The first five answers mark and the last four keep. Only an empty answer or one starting with
  // S keeps a file here; even "n" and the unknown "x" mark it. That gives 5 marked of 9.
  const std::vector<std::string> answers = {"d", "D", "delete", "x", "n", "s", "S", "save", ""};
  std::string input;
  std::string questions;
  for (size_t i = 1; i <= answers.size(); ++i) {
    // Single-digit numbers keep the numeric order equal to the byte order. A tenth file would be
    // asked right after SOL1 and shift every later answer by one.
    Data("SOL" + std::to_string(i) + ".DAT");
    input += answers[i - 1] + "\n";
    questions += Lines({Ask("SOL" + std::to_string(i) + ".DAT")});
  }
  const RunResult result = Run({}, input + "y\n");
  EXPECT_EQ(result.out, kBanner + questions + Summary(9, 9, 5) +
                            Lines({kConfirm, "SOL1.DAT deleted", "SOL2.DAT deleted", "SOL3.DAT deleted",
                                   "SOL4.DAT deleted", "SOL5.DAT deleted"}));
  EXPECT_EQ(dir_.Names(), (Names{"SOL6.DAT", "SOL7.DAT", "SOL8.DAT", "SOL9.DAT"}));
}

TEST_F(SweeperE2eTest, AllMarksTheRestAndSkipsTheFinalQuestion) {
  for (const char* all : {"a", "all", "A"}) {
    SCOPED_TRACE(all);
    TempDir dir;
    for (const char* name : {"SOL1.DAT", "SOL2.DAT", "SOL3.DAT", "SOL4.DAT"}) dir.WriteFile(name, "x");
    dir.WriteMap("MAP3.EGA");
    RunOptions options;
    // "s" keeps SOL1, then the answer under test marks SOL2 and the remaining orphan SOL4 without
    // asking. SOL3 has a map and is not touched, so 4 are found, 3 lack a map and 2 are marked.
    options.input = std::string("s\n") + all + "\nthese lines\nare never read\n";
    const RunResult result = RunIn(dir, StagedProgram("sweeper"), options);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << result;
    EXPECT_EQ(result.out, kBanner + Lines({Ask("SOL1.DAT"), Ask("SOL2.DAT")}) + Summary(4, 3, 2) +
                              Lines({"SOL2.DAT deleted", "SOL4.DAT deleted"}));
    EXPECT_EQ(dir.Names(), (Names{"MAP3.EGA", "SOL1.DAT", "SOL3.DAT"}));
  }
}

TEST_F(SweeperE2eTest, SummaryWithNothingFound) {
  Map("MAP1.EGA");
  // The spare "y" shows that input waiting on the pipe changes nothing when there is no question
  // to answer.
  const RunResult result = Run({}, "y\n");
  EXPECT_EQ(result.out, kBanner + Summary(0, 0, 0));
  EXPECT_EQ(dir_.Names(), (Names{"MAP1.EGA"}));
}

TEST_F(SweeperE2eTest, AllKeptAsksNoConfirmation) {
  Data("SOL1.DAT");
  Data("SOL2.DAT");
  Data("SOL3.DAT");
  Map("MAP2.EGA");
  // Both orphans are kept, so nothing is marked and the final question is left out; the trailing
  // "y" has nothing to confirm.
  const RunResult result = Run({}, "s\nsave\ny\n");
  EXPECT_EQ(result.out, kBanner + Lines({Ask("SOL1.DAT"), Ask("SOL3.DAT")}) + Summary(3, 2, 0));
  EXPECT_EQ(dir_.Names(), (Names{"MAP2.EGA", "SOL1.DAT", "SOL2.DAT", "SOL3.DAT"}));
}

TEST_F(SweeperE2eTest, FinalQuestionRepeatsUntilYesOrNo) {
  struct Case {
    const char* final_answers;
    int questions;  // how often the final question is asked
    bool deleted;
  };
  // In the first case the empty line, "x" and "maybe" each bring the question back and "yes" ends
  // it, so it is asked 4 times. "nope" counts as a no at once.
  for (const Case& c : {Case{"\nx\nmaybe\nyes\n", 4, true}, Case{"Y\n", 1, true}, Case{"\nno\n", 2, false},
                        Case{"N\n", 1, false}, Case{"nope\n", 1, false}}) {
    SCOPED_TRACE(c.final_answers);
    TempDir dir;
    dir.WriteFile("SOL4.DAT", "x");
    RunOptions options;
    options.input = std::string("d\n") + c.final_answers;
    const RunResult result = RunIn(dir, StagedProgram("sweeper"), options);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << result;
    std::string expected = kBanner + Lines({Ask("SOL4.DAT")}) + Summary(1, 1, 1);
    for (int i = 0; i < c.questions; ++i) expected += Lines({kConfirm});
    if (c.deleted) expected += Lines({"SOL4.DAT deleted"});
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(dir.Exists("SOL4.DAT"), !c.deleted);
  }
}

TEST_F(SweeperE2eTest, EndOfInputAtTheFinalQuestionMeansNo) {
  Data("SOL4.DAT");
  Data("SOL5.DAT");
  // The input ends after the first answer; the second question reads an empty line (keep).
  const RunResult result = Run({}, "d\n");
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out,
            kBanner + Lines({Ask("SOL4.DAT"), Ask("SOL5.DAT")}) + Summary(2, 2, 1) + Lines({kConfirm}));
  // Both files must survive this run, since the next one asks about the same two again.
  EXPECT_EQ(dir_.Names(), (Names{"SOL4.DAT", "SOL5.DAT"}));

  // Ended after empty answers too: still no endless question.
  const RunResult again = Run({}, "d\nd\n\n\n");
  // Both files are marked, the two empty lines each repeat the final question, and the third
  // asking meets the end of input, which declines.
  EXPECT_EQ(again.out, kBanner + Lines({Ask("SOL4.DAT"), Ask("SOL5.DAT")}) + Summary(2, 2, 2) +
                           Lines({kConfirm, kConfirm, kConfirm}));
  EXPECT_EQ(dir_.Names(), (Names{"SOL4.DAT", "SOL5.DAT"}));
}

TEST_F(SweeperE2eTest, GoRunsUnattended) {
  Data("SOL1.DAT");
  Data("SOL2.DAT");
  Map("MAP2.EGA");
  // The "n" lines would decline a final question if one were asked; the deletion shows that none
  // was.
  const RunResult result = Run({"go"}, "n\nn\nn\n");
  EXPECT_EQ(result.out, kBanner + Summary(2, 1, 1) + Lines({"SOL1.DAT deleted"}));
  EXPECT_EQ(dir_.Names(), (Names{"MAP2.EGA", "SOL2.DAT"}));
}

TEST_F(SweeperE2eTest, GoInCapitalsOrWithMoreArgumentsIsAttended) {
  // Only the single argument "go" in small letters switches the questions off.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"GO"}, {"go", "extra"}, {"Go"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    TempDir dir;
    dir.WriteFile("SOL1.DAT", "x");
    RunOptions options;
    options.args = args;
    options.input = "s\n";
    const RunResult result = RunIn(dir, StagedProgram("sweeper"), options);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << result;
    EXPECT_EQ(result.out, kBanner + Lines({Ask("SOL1.DAT")}) + Summary(1, 1, 0));
    EXPECT_TRUE(dir.Exists("SOL1.DAT"));
  }
}

// Names without a valid number are passed over and left out of the counts, and counted on standard
// error after the run instead.
TEST_F(SweeperE2eTest, NamesWithoutAValidNumberAreSkippedUncounted) {
  // Covers a missing number, zero, leading zeros, trailing letters, one past the limit, no digits,
  // a number too long for 32 bits, and a minus sign.
  const Names invalid = {"SOL.DAT",      "SOL0.DAT", "SOL007.DAT",          "SOL1A.DAT",
                         "SOL65536.DAT", "SOLX.DAT", "SOL123456789012.DAT", "sol-1.dat"};
  for (const std::string& name : invalid) Data(name);
  Data("SOL65535.DAT");
  Map("MAP0.EGA");  // an invalid number never matches a map either way
  const RunResult result = Run(
      {"go"}, "", "sweeper: 8 files SOL*.DAT left out and kept: no map number from 1 to 65535 in the name\n");
  EXPECT_EQ(result.out, kBanner + Summary(1, 1, 1) + Lines({"SOL65535.DAT deleted"}));
  Names left = invalid;
  left.push_back("MAP0.EGA");
  // The list above is not in byte order, while Names() is compared as a sorted list.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(dir_.Names(), left);
}

TEST_F(SweeperE2eTest, HighestNumberLooksForItsMap) {
  Data("SOL65535.DAT");
  Map("map65535.ega");
  Data("SOL65536.DAT");
  const RunResult result =
      Run({}, "", "sweeper: 1 file SOL*.DAT left out and kept: no map number from 1 to 65535 in the name\n");
  // SOL65536.DAT is left out of the count, and the other file has its map, so no question comes up
  // and the empty input is enough.
  EXPECT_EQ(result.out, kBanner + Summary(1, 0, 0));
  EXPECT_TRUE(dir_.Exists("SOL65535.DAT"));
}

TEST_F(SweeperE2eTest, RefusedDeletionsAreReportedAndTheLoopGoesOn) {
  Data("SOL1.DAT");
  // On POSIX systems removing a file depends on the directory's permissions, not the file's mode,
  // so this refusal has to come from the program's own check.
  Data("SOL2.DAT", 0444);  // read-only: refused even when the tests run as root
  dir_.MakeDirectory("SOL3.DAT");
  Data("SOL4.DAT");
  // The dialogue's lines as they always were; the reasons on standard error.
  const RunResult result = Run({"go"}, "",
                               "sweeper: cannot delete SOL2.DAT: the file is read-only\n"
                               "sweeper: cannot delete SOL3.DAT: Is a directory\n");
  // All four are marked although only two go. Refusals do not change the summary, and the run
  // still ends with status 0.
  EXPECT_EQ(result.out, kBanner + Summary(4, 4, 4) +
                            Lines({"SOL1.DAT deleted", "SOL2.DAT NOT deleted - file error",
                                   "SOL3.DAT NOT deleted - file error", "SOL4.DAT deleted"}));
  EXPECT_EQ(dir_.Names(), (Names{"SOL2.DAT", "SOL3.DAT"}));
  EXPECT_EQ(dir_.ReadFile("SOL2.DAT"), "data of SOL2.DAT");
}

TEST_F(SweeperE2eTest, CaseTwinsAreEachHandledOnceOnTheirOwnFile) {
  // Both spellings are found (capitalised names tie, the on-disk order decides: SOL12.DAT first).
  for (const bool delete_first : {true, false}) {
    SCOPED_TRACE(delete_first);
    TempDir dir;
    dir.WriteFile("SOL12.DAT", "upper");
    dir.WriteFile("sol12.dat", "lower");
    RunOptions options;
    // The two questions look identical, so only the position of "d" tells which twin is meant:
    // first for SOL12.DAT, second for sol12.dat. This needs a file system that tells letter case
    // apart.
    options.input = delete_first ? "d\ns\ny\n" : "s\nd\ny\n";
    const RunResult result = RunIn(dir, StagedProgram("sweeper"), options);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << result;
    EXPECT_EQ(result.out, kBanner + Lines({Ask("SOL12.DAT"), Ask("SOL12.DAT")}) + Summary(2, 2, 1) +
                              Lines({kConfirm, "SOL12.DAT deleted"}));
    EXPECT_EQ(dir.Names(), (Names{delete_first ? "sol12.dat" : "SOL12.DAT"}));
  }
}

TEST_F(SweeperE2eTest, MarkedTwinsAreBothDeleted) {
  dir_.WriteFile("SOL12.DAT", "upper");
  dir_.WriteFile("sol12.dat", "lower");
  const RunResult result = Run({"go"});
  // Both lines show the same capitalised name, one for each file.
  EXPECT_EQ(result.out, kBanner + Summary(2, 2, 2) + Lines({"SOL12.DAT deleted", "SOL12.DAT deleted"}));
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(SweeperE2eTest, ASymlinkIsRemovedNotItsTarget) {
  dir_.WriteFile("keep.bin", "precious");
  dir_.MakeSymlink("SOL6.DAT", "keep.bin");
  const RunResult result = Run({"go"});
  EXPECT_EQ(result.out, kBanner + Summary(1, 1, 1) + Lines({"SOL6.DAT deleted"}));
  EXPECT_EQ(dir_.Names(), (Names{"keep.bin"}));
  EXPECT_EQ(dir_.ReadFile("keep.bin"), "precious");
}

TEST_F(SweeperE2eTest, MoreThanAThousandOrphansAreAllHandled) {
  constexpr int kCount = 1234;
  std::string deletions;
  std::vector<std::string> names;
  for (int n = 1; n <= kCount; ++n) names.push_back("SOL" + std::to_string(n) + ".DAT");
  for (const std::string& name : names) dir_.WriteFile(name, "");
  // Byte order is not numeric order: SOL1, SOL10, SOL100, SOL1000, SOL1001 and so on, because the
  // dot sorts before the digits.
  std::sort(names.begin(), names.end());  // the search's order: capitalised names in byte order
  for (const std::string& name : names) deletions += Lines({name + " deleted"});
  const RunResult result = Run({"go"});
  EXPECT_EQ(result.out, kBanner + Summary(kCount, kCount, kCount) + deletions);
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(SweeperE2eTest, AnswersFromAFileWithCrLfAndNoLastLineEnd) {
  Data("SOL1.DAT");
  Data("SOL2.DAT");
  RunOptions options;
  // The carriage returns must not become part of the answers, and the final "y" counts although no
  // line end follows it. Input that ends with no character at all would mean no.
  options.input = "s\r\nd\r\ny";
  options.input_mode = InputMode::kFile;
  const RunResult result = RunIn(dir_, StagedProgram("sweeper"), options);
  EXPECT_TRUE(result.exited && result.exit_code == 0) << result;
  EXPECT_EQ(result.out, kBanner + Lines({Ask("SOL1.DAT"), Ask("SOL2.DAT")}) + Summary(2, 2, 1) +
                            Lines({kConfirm, "SOL2.DAT deleted"}));
  EXPECT_EQ(dir_.Names(), (Names{"SOL1.DAT"}));
}

TEST_F(SweeperE2eTest, AnswersAreCutToFifteenCharacters) {
  Data("SOL1.DAT");
  Data("SOL2.DAT");
  // The rest of an overlong line is dropped with it: it is not the next answer.
  const RunResult result = Run({}, "save me from deletion please d\nd\ny\n");
  // The first 15 characters are "save me from de", which keeps SOL1. If the remainder were read as
  // the next answer it would mark SOL2, and the "d" meant for SOL2 would reach the final question
  // and make it appear twice.
  EXPECT_EQ(result.out, kBanner + Lines({Ask("SOL1.DAT"), Ask("SOL2.DAT")}) + Summary(2, 2, 1) +
                            Lines({kConfirm, "SOL2.DAT deleted"}));
  EXPECT_EQ(dir_.Names(), (Names{"SOL1.DAT"}));
}

}  // namespace
}  // namespace e2e
