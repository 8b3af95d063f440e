// The shared command line of mapdupe and sweeper: which arguments mean "go", which are answered as
// options, and what a failing output gives.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace platform {
namespace {

// Runs the command-line functions on string streams with a made-up program, so status, output and
// error text can be compared exactly and no process has to start. Tables pair argument lists with
// the expected result, and the last test swaps in a stream that cannot be written. The expected
// texts below depend on the name "prog" given here.
constexpr ProgramDescription kProgram = {"prog", "Does things.\n", "  go           Does them all.\n",
                                         "Environment: none.\n"};

TEST(CommandLineTest, OnlyTheSingleWordGoIsGo) {
  struct Case {
    std::vector<std::string> args;
    bool go;
  };
  const Case cases[] = {
      {{"go"}, true},   {{}, false},          {{"GO"}, false}, {{"Go"}, false},
      {{"go "}, false}, {{"go", "x"}, false}, {{""}, false},   {{"gogo"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsGoArgument(c.args), c.go) << ::testing::PrintToString(c.args);
}

TEST(CommandLineTest, TheFirstArgumentBeginningWithADashDecides) {
  // Taken from HelpText itself, so the table checks only which answer is chosen; the wording is
  // checked in the next test.
  const std::string help = HelpText(kProgram);
  const std::string version = std::string("prog ") + SOLMARK_VERSION + "\n";
  struct Case {
    std::vector<std::string> args;
    std::optional<int> status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{}, std::nullopt, "", ""},
      {{"go"}, std::nullopt, "", ""},
      {{"go", "extra", ""}, std::nullopt, "", ""},  // historical: attended, not an option
      {{"--help"}, 0, help, ""},
      {{"-h"}, 0, help, ""},
      {{"go", "--help"}, 0, help, ""},
      {{"--version"}, 0, version, ""},
      {{"--version", "--help"}, 0, version, ""},
      {{"--bogus", "--help"}, 2, "", "prog: unknown option '--bogus'; see 'prog --help'\n"},
      {{"-"}, 2, "", "prog: unknown option '-'; see 'prog --help'\n"},
      {{"--"}, 2, "", "prog: unknown option '--'; see 'prog --help'\n"},
      {{"-help"}, 2, "", "prog: unknown option '-help'; see 'prog --help'\n"},
      {{"--help=x"}, 2, "", "prog: unknown option '--help=x'; see 'prog --help'\n"},
  };
  // New streams for each case keep one answer out of the next comparison. The nullopt rows expect
  // both to stay empty, which shows that nothing is written when the program is to run.
  for (const Case& c : cases) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(AnswerOptions(c.args, kProgram, out, err), c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(out.str(), c.out) << ::testing::PrintToString(c.args);
    EXPECT_EQ(err.str(), c.err) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLineTest, HelpHoldsTheProgramsOwnPartsAndTheCommonOnes) {
  const std::string help = HelpText(kProgram);
  for (const char* part :
       {"Usage: prog [go]\n", "Does things.\n", "  go           Does them all.\n", "  -h, --help",
        "  --version", "Environment: none.\n", "Exit status:\n", "  2  a usage error;\n", "See prog(1).\n"}) {
    // Looks for each part on its own, so neither the order of the parts nor the text between them
    // is fixed here.
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

TEST(CommandLineTest, AnOutputThatCannotBeWrittenIsAFailure) {
  // Without a buffer the stream is in the bad state from the start, and clear() cannot take it out
  // of that state.
  std::ostream broken(nullptr);  // every write fails
  std::ostringstream err;
  EXPECT_EQ(AnswerOptions({"--help"}, kProgram, broken, err), 101);
  EXPECT_EQ(err.str(), "Runtime error 101 at console output.\n");

  std::ostringstream out;
  // Here the usage message itself is lost: the status is 101 instead of 2, and the failure report
  // has nowhere to go, so only the status can be checked.
  EXPECT_EQ(AnswerOptions({"--nope"}, kProgram, out, broken), 101);
}

}  // namespace
}  // namespace platform
