// maptool's top level (help, version, unknown commands, exit statuses) and the shared option parser.
#include "tools/maptool/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/maptool/make_command.h"

namespace maptool {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome RunWith(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunMaptool(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(CommandLineTest, HelpVersionAndUsageErrors) {
  const std::string unknown_tail = "Run 'maptool --help' for the list of commands.\n";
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
      {{"--version"}, 0, VersionLine(), ""},
      {{}, 2, "", TopLevelHelp()},
      {{"frobnicate"}, 2, "", "maptool: unknown command 'frobnicate'\n" + unknown_tail},
      {{"--frobnicate"}, 2, "", "maptool: unknown command '--frobnicate'\n" + unknown_tail},
      {{"help", "frobnicate"}, 2, "", "maptool: 'help' takes the name of one command\n" + unknown_tail},
      {{"help", "make", "make"}, 2, "", "maptool: 'help' takes the name of one command\n" + unknown_tail},
      {{"make"},
       2,
       "",
       "maptool make: the map number is missing\nRun 'maptool make --help' for the options.\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = RunWith(c.args);
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(run.status, c.status) << shown;
    EXPECT_EQ(run.out, c.out) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
  }
  EXPECT_NE(TopLevelHelp().find("\n  make     render a view"), std::string::npos);
  EXPECT_EQ(VersionLine().rfind("maptool ", 0), 0u);
}

TEST(CommandLineTest, OptionForms) {
  const std::vector<OptionSpec> specs = {{"title", 't', true}, {"quiet", 'q', false}, {"grid", 0, true}};
  ParsedArguments parsed;
  std::string error;
  const std::vector<std::string> args = {"-tA", "one", "--title=B=C", "-q", "--grid",
                                         "-5",  "-",   "--",          "-t", "two"};
  ASSERT_TRUE(ParseOptions(args, specs, &parsed, &error)) << error;
  EXPECT_EQ(parsed.positional, (std::vector<std::string>{"one", "-", "-t", "two"}));
  EXPECT_EQ(*parsed.Value("title"), "B=C");  // the last occurrence counts
  EXPECT_TRUE(parsed.Has("quiet"));
  EXPECT_EQ(*parsed.Value("grid"), "-5");  // a value may look like an option
  EXPECT_EQ(parsed.Value("nothing"), nullptr);

  const std::vector<std::string> empty_value = {"--title="};
  ASSERT_TRUE(ParseOptions(empty_value, specs, &parsed, &error));
  EXPECT_EQ(*parsed.Value("title"), "");

  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  for (const Case& c : std::vector<Case>{{{"-qx"}, "option -q takes no value"},
                                         {{"--quiet=1"}, "option --quiet takes no value"},
                                         {{"--grid"}, "option --grid needs a value"},
                                         {{"-g", "1"}, "unknown option -g"},
                                         {{"--titles", "x"}, "unknown option --titles"}}) {
    EXPECT_FALSE(ParseOptions(c.args, specs, &parsed, &error)) << c.reason;
    EXPECT_EQ(error, c.reason);
  }
}

}  // namespace
}  // namespace maptool
