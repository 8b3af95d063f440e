// maptool's top level (help, version, unknown commands, exit statuses) and the shared option parser.
#include "tools/maptool/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "display/backend_choice.h"
#include "platform/fault_injection.h"
#include "tools/maptool/list_command.h"
#include "tools/maptool/make_command.h"
#include "tools/maptool/test_support.h"

namespace maptool {
namespace {

using Outcome = testing::CommandOutcome;
using testing::RunMaptoolWith;

// Runs whole command lines through one table of cases. The expected help and version come from the
// functions and constants themselves, so a change of their wording does not break the cases; the
// error messages are spelled out.
TEST(CommandLineTest, HelpVersionAndUsageErrors) {
  const std::string list_line = "Run 'maptool --help' for the list of commands.\n";
  const std::string make_line = "Run 'maptool make --help' for the options.\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, TopLevelHelp(), ""},
      {{"-h"}, 0, TopLevelHelp(), ""},
      {{"help"}, 0, TopLevelHelp(), ""},
      {{"help", "make"}, 0, kMakeHelp, ""},
      {{"make", "--help"}, 0, kMakeHelp, ""},
      {{"list", "-h"}, 0, kListHelp, ""},
      // --help skips the checks of the other arguments, but an unknown option still fails.
      {{"make", "-r", "cga", "--help"}, 0, kMakeHelp, ""},
      {{"make", "--bogus", "-h"}, 2, "", "maptool make: unknown option '--bogus'\n" + make_line},
      {{"--version"}, 0, VersionText(), ""},
      {{}, 2, "", TopLevelHelp()},
      {{"frobnicate"}, 2, "", "maptool: there is no command 'frobnicate'.\n" + list_line},
      {{"--frobnicate"}, 2, "", "maptool: there is no option '--frobnicate'.\n" + list_line},
      {{"-x", "list"}, 2, "", "maptool: there is no option '-x'.\n" + list_line},
      {{"help", "frobnicate"}, 2, "", "maptool: there is no command 'frobnicate'.\n" + list_line},
      {{"help", "make", "make"},
       2,
       "",
       "maptool: 'help' takes one command name, as in 'maptool help make'.\n" + list_line},
      {{"make"}, 2, "", "maptool make: the map number is missing\n" + make_line},
      {{"plan", "--json=1"},
       2,
       "",
       "maptool plan: option '--json' takes no value\nRun 'maptool plan --help' for the options.\n"},
  };
  for (const Case& c : cases) {
    // Both streams are compared in full, so a case also fails when text lands on the wrong one or
    // when something extra is written.
    const Outcome run = RunMaptoolWith(c.args);
    // Added to each check, because the line number of a failure would be the same for all cases.
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << shown;
    EXPECT_EQ(run.out, c.out) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
  }
  // Pins the column layout: two blanks, then "make" padded with five blanks to nine characters,
  // then the summary.
  EXPECT_NE(TopLevelHelp().find("\n  make     render a view"), std::string::npos);
}

// --version names the programs of the package and what this build has.
TEST(CommandLineTest, VersionNamesTheProgramsAndFeatures) {
  const std::string text = VersionText();
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(text.rfind("maptool ", 0), 0u) << text;
  EXPECT_NE(text.find("mapdupe, sweeper and maptool"), std::string::npos) << text;
  EXPECT_NE(text.find("none, png"), std::string::npos) << text;
  // Comparing two truth values checks both directions: the word must be there when the backend is,
  // and absent when it is not. The next two checks work the same way.
  EXPECT_EQ(text.find("window") != std::string::npos, display::HaveWindowBackend()) << text;
  EXPECT_EQ(text.find("terminal") != std::string::npos, display::HaveTerminalBackend()) << text;
  EXPECT_EQ(text.find("Test seams") != std::string::npos, platform::kTestSeams) << text;
}

// Every command of the table answers its own --help with its own text, and every one takes -h.
TEST(CommandLineTest, EveryCommandOfTheTableHasItsHelp) {
  // Goes over the table itself, so a new command is covered without a change here.
  for (const Subcommand& command : Subcommands()) {
    SCOPED_TRACE(std::string(command.name));
    const Outcome run = RunMaptoolWith({std::string(command.name), "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, command.help);
    // The blank after the name makes sure that the usage line names this command and not a longer
    // one that begins alike.
    EXPECT_EQ(run.out.rfind("Usage: maptool " + std::string(command.name) + " ", 0), 0u);
    EXPECT_NE(TopLevelHelp().find("  " + std::string(command.name) + " "), std::string::npos);
  }
}

// Calls ParseOptions directly with options of its own, so the forms are tested apart from any real
// command.
TEST(CommandLineTest, OptionForms) {
  // A short name of 0 means that the option has only its long form.
  const std::vector<OptionSpec> specs = {{"title", 't', true}, {"quiet", 'q', false}, {"grid", 0, true}};
  ParsedArguments parsed;
  std::string error;
  // Each argument shows one rule: "-tA" has its value attached, "--title=B=C" splits at the first
  // '=', "--grid" takes the next argument, "-" is positional, and after "--" even "-t" is.
  const std::vector<std::string> args = {"-tA", "one", "--title=B=C", "-q", "--grid",
                                         "-5",  "-",   "--",          "-t", "two"};
  // ASSERT, because the checks below dereference what Value returns, which is null for an option
  // not given.
  ASSERT_TRUE(ParseOptions(args, specs, &parsed, &error)) << error;
  EXPECT_EQ(parsed.positional, (std::vector<std::string>{"one", "-", "-t", "two"}));
  EXPECT_EQ(*parsed.Value("title"), "B=C");  // the last occurrence counts
  EXPECT_TRUE(parsed.Has("quiet"));
  EXPECT_EQ(*parsed.Value("grid"), "-5");  // a value may look like an option
  EXPECT_EQ(parsed.Value("nothing"), nullptr);

  const std::vector<std::string> empty_value = {"--title="};
  // Reuses parsed on purpose or not, it holds only this call's result, as ParseOptions replaces
  // the whole object.
  ASSERT_TRUE(ParseOptions(empty_value, specs, &parsed, &error));
  // An empty value is still a value: the pointer is not null, unlike that of an option not given.
  EXPECT_EQ(*parsed.Value("title"), "");

  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  // Short flags cannot be joined, so the x of "-qx" counts as a value. "-g" fails because grid has
  // no short name, and "--titles" because long names must match exactly.
  for (const Case& c : std::vector<Case>{{{"-qx"}, "option '-q' takes no value"},
                                         {{"--quiet=1"}, "option '--quiet' takes no value"},
                                         {{"--grid"}, "option '--grid' needs a value"},
                                         {{"-g", "1"}, "unknown option '-g'"},
                                         {{"--titles", "x"}, "unknown option '--titles'"}}) {
    EXPECT_FALSE(ParseOptions(c.args, specs, &parsed, &error)) << c.reason;
    EXPECT_EQ(error, c.reason);
  }
}

}  // namespace
}  // namespace maptool
