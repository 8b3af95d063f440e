// The options of the installed mapdupe and sweeper: --help, --version and an unknown option are
// answered without the directory being scanned or changed, whatever else is on the command line.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"

namespace e2e {
namespace {

// A directory that a run of either program would change: a duplicate pair (mapdupe go deletes the
// EGA copy), an orphan data file (sweeper deletes it when told d, y) and a LENSPREP stand-in.
void WriteWorkDirectory(TempDir& dir) {
  mapfile::TrailerFields fields;
  fields.name = "World";
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", mapfile::Resolution::kVga, fields));
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", mapfile::Resolution::kEga, fields));
  ASSERT_TRUE(dir.WriteFile("SOL1.DAT", "one"));
  ASSERT_TRUE(dir.WriteFile("SOL13.DAT", "orphan"));
  ASSERT_TRUE(dir.WriteFile("lensprep.exe", "#!/bin/sh\necho ran >> lensprep.log\n", 0755));
}

// True for "PROGRAM N.N.N\n": the name, a version of digits and dots, one line.
bool IsVersionLine(const std::string& out, const std::string& program) {
  const std::string prefix = program + " ";
  if (out.rfind(prefix, 0) != 0 || out.size() < prefix.size() + 2 || out.back() != '\n') return false;
  const std::string version = out.substr(prefix.size(), out.size() - prefix.size() - 1);
  return std::isdigit(static_cast<unsigned char>(version.front())) &&
         version.find_first_not_of("0123456789.") == std::string::npos;
}

TEST(CommandLineE2eTest, OptionsAreAnsweredWithoutTouchingTheDirectory) {
  enum class Answer { kHelp, kVersion, kUsageError };
  struct Case {
    std::string program;
    std::vector<std::string> args;
    Answer answer;
  };
  const Case cases[] = {
      {"mapdupe", {"--help"}, Answer::kHelp},        {"mapdupe", {"-h"}, Answer::kHelp},
      {"mapdupe", {"go", "--help"}, Answer::kHelp},  {"mapdupe", {"--version"}, Answer::kVersion},
      {"mapdupe", {"--bogus"}, Answer::kUsageError}, {"mapdupe", {"go", "-x"}, Answer::kUsageError},
      {"sweeper", {"--help"}, Answer::kHelp},        {"sweeper", {"-h"}, Answer::kHelp},
      {"sweeper", {"go", "--help"}, Answer::kHelp},  {"sweeper", {"--version"}, Answer::kVersion},
      {"sweeper", {"--bogus"}, Answer::kUsageError}, {"sweeper", {"go", "-x"}, Answer::kUsageError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + ::testing::PrintToString(c.args));
    TempDir dir;
    WriteWorkDirectory(dir);
    const std::vector<FileEntry> before = dir.Entries();

    RunOptions options;
    options.args = c.args;
    options.input = "\nd\ny\n";
    options.env = {{"MAPDUPE_DISPLAY", "png:frames"}};
    const RunResult result = RunIn(dir, StagedProgram(c.program), options);
    ASSERT_TRUE(result.exited) << result;

    switch (c.answer) {
      case Answer::kHelp:
        EXPECT_EQ(result.exit_code, 0) << result;
        EXPECT_EQ(result.out.rfind("Usage: " + c.program + " [go]\n", 0), 0u) << result;
        for (const char* part :
             {"  go  ", "--help", "--version", "Configuration file", "Environment", "Exit status:"}) {
          EXPECT_NE(result.out.find(part), std::string::npos) << part;
        }
        if (c.program == "mapdupe") {
          EXPECT_NE(result.out.find("MAPDUPE_DISPLAY"), std::string::npos);
          EXPECT_NE(result.out.find("SMCONFIG.DAT"), std::string::npos);
        }
        EXPECT_EQ(result.err, "");
        break;
      case Answer::kVersion:
        EXPECT_EQ(result.exit_code, 0) << result;
        EXPECT_TRUE(IsVersionLine(result.out, c.program)) << result;
        EXPECT_EQ(result.err, "");
        break;
      case Answer::kUsageError:
        EXPECT_EQ(result.exit_code, 2) << result;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  c.program + ": unknown option '" + c.args.back() + "'; see '" + c.program + " --help'\n");
        break;
    }
    // Nothing scanned, deleted, retired, started or drawn.
    EXPECT_EQ(result.out.find("Solmark"), std::string::npos) << result;
    EXPECT_EQ(dir.Entries(), before);
  }
}

}  // namespace
}  // namespace e2e
