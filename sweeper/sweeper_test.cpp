// Tests of SWEEPER: which data-file names carry a number, the orphan rule, and the dialogue over a
// scripted console in a temporary directory (the installed program is tested end to end in
// tests/e2e/sweeper_e2e_test.cpp).
#include "sweeper/sweeper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/memory_directory.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_dir_test.h"
#include "tests/support/test_files.h"

namespace sweeper {
namespace {

// Checks the sweeper from its smallest rules up to its whole dialogue. The number parser and the
// orphan rule run on plain values, the search runs on a directory held in memory, and the dialogue
// runs on real files with scripted answers. The dialogue tests share a fixture that makes the
// files beforehand and lists what is left afterwards, so that they check the transcript and the
// directory together.
TEST(SweeperTest, DataFileNumberTable) {
  struct Case {
    const char* name;
    std::optional<uint32_t> number;
  };
  // The limit is tested after each digit: 65536 fails only at its last digit, while 4294967296
  // passes at 42949 and is refused at 429496, long before 32 bits could overflow.
  const Case cases[] = {
      {"SOL1.DAT", 1},
      {"SOL12.DAT", 12},
      {"SOL65535.DAT", 65535},
      {"SOL10.DAT", 10},
      {"sol7.dat", 7},             // the search capitalises, but either case reads the same
      {"SOL.DAT", std::nullopt},   // empty number part
      {"SOL0.DAT", std::nullopt},  // leading 0
      {"SOL007.DAT", std::nullopt},
      {"SOL65536.DAT", std::nullopt},  // too large
      {"SOL99999.DAT", std::nullopt},
      {"SOL4294967296.DAT", std::nullopt},  // would wrap a 32-bit value
      {"SOL123456789012345678901234567890.DAT", std::nullopt},
      {"SOL1A.DAT", std::nullopt},
      {"SOLX.DAT", std::nullopt},
      {"SOL-1.DAT", std::nullopt},
      {"SOL+1.DAT", std::nullopt},
      {"SOL 1.DAT", std::nullopt},
      {"SOL1 .DAT", std::nullopt},
      {"SOL1.DAT.DAT", std::nullopt},
      {"SOL.DA", std::nullopt},  // not of the form SOL*.DAT at all
      {"SO", std::nullopt},
      {"MAP1.DAT", std::nullopt},
      {"SOL1.EGA", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DataFileNumber(c.name), c.number) << c.name;
}

// Recording the names shows that the rule rebuilds the map's name from the number alone and asks
// exactly once per number.
TEST(SweeperTest, OrphanRuleAsksForTheMapOfTheNumber) {
  std::vector<std::string> asked;
  const auto present = [&](const std::string& name) {
    asked.push_back(name);
    return name == "MAP12.EGA";
  };
  EXPECT_FALSE(IsOrphan(12, present));
  EXPECT_TRUE(IsOrphan(7, present));
  EXPECT_EQ(asked, (std::vector<std::string>{"MAP12.EGA", "MAP7.EGA"}));
}

// SWEEPER's search on a directory in memory and on a view of it without the maps another program
// deletes: a map is there while any spelling of it is a regular file; names without a number are
// passed over; a failed search ends with its error.
TEST(SweeperTest, SearchAndOrphanRuleOverADirectoryAndAView) {
  platform::MemoryDirectory directory;
  // SOL05.DAT is added last but expected first below: results come in search order, not in the
  // order of adding.
  for (const char* name : {"SOL1.DAT", "sol2.dat", "SOL3.DAT", "SOL4.DAT", "SOL5.DAT", "SOL05.DAT"})
    directory.Add(name, "data");
  directory.Add("MAP1.EGA");
  directory.Add("MAP2.EGA");
  // A second spelling of map 2. The view hides only MAP2.EGA, so this one still keeps sol2.dat
  // there.
  directory.Add("map2.ega");
  // A directory bearing a map's name is not a regular file, so SOL3.DAT counts as an orphan.
  directory.AddDirectory("MAP3.EGA");
  directory.Add("MAP4.EGA");
  // The listing asks only whether the entry is a regular file, so an unreadable map keeps its data
  // file too.
  directory.Add("map4.ega").readable = false;
  platform::HidingDirectory after(directory, {"MAP1.EGA", "MAP2.EGA", "MAP4.EGA"});
  // Puts the result code before the entries, so one comparison covers both how the search ended
  // and what it delivered until then.
  const auto scan = [](platform::Directory& in) {
    std::string seen;
    const platform::DosError result =
        ScanDataFiles(in, [&](const platform::FoundFile& found, std::optional<uint32_t> number, bool orphan) {
          seen += found.disk_name + (number ? (orphan ? " orphan" : " kept") : " passed over") + "\n";
        });
    return std::to_string(result) + "\n" + seen;
  };
  EXPECT_EQ(scan(directory),
            "0\nSOL05.DAT passed over\nSOL1.DAT kept\nsol2.dat kept\nSOL3.DAT orphan\nSOL4.DAT kept\n"
            "SOL5.DAT orphan\n");
  // Of the three maps hidden, only MAP1.EGA had no other spelling, so SOL1.DAT alone changes from
  // kept to orphan.
  EXPECT_EQ(scan(after),
            "0\nSOL05.DAT passed over\nSOL1.DAT orphan\nsol2.dat kept\nSOL3.DAT orphan\nSOL4.DAT kept\n"
            "SOL5.DAT orphan\n");
  // The failure is set on the underlying directory and must come through the view: three entries
  // are delivered, then the search ends with code 2.
  directory.FailSearch(3, platform::kFileNotFound);
  EXPECT_EQ(scan(after), "2\nSOL05.DAT passed over\nSOL1.DAT orphan\nsol2.dat kept\n");
}

class SweeperDialogueTest : public test_support::TempDirTest {
 protected:
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // sweep starts.
  static void Write(const std::string& name) { std::ofstream(name) << name; }
  static std::vector<std::string> Listing() {
    std::vector<std::string> names;
    // The iterator promises no order, hence the sort before the names are compared.
    for (const auto& item : std::filesystem::directory_iterator(".")) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

const char kBanner[] =
    "SWEEPER.EXE    1.2    94/07/09   Solmark\n"
    "  This program will scan the current directory\n"
    "  and delete all SOLn.DAT files which do not\n"
    "  have a corresponding MAPn.EGA file.\n";

// One directory, several scripts: the answers, the transcript after the banner, the files left.
TEST_F(SweeperDialogueTest, QuestionsSummaryConfirmationAndDeletions) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* input;
    const char* transcript;
    std::vector<std::string> left;
  };
  // SOL1.DAT has its map, so each case finds 3 data files and 2 orphans. In the fourth case the
  // empty line becomes S and keeps SOL2.DAT, "d" marks SOL3.DAT, and the confirmation then meets
  // the end of input, which counts as No: one file is marked and none deleted.
  const Case cases[] = {
      {"delete one, save one, confirm",
       {},
       "d\ns\ny\n",
       "SOL2.DAT has no map file, [D]elete,[S]ave,Delete [A]ll - \n"
       "SOL3.DAT has no map file, [D]elete,[S]ave,Delete [A]ll - \n"
       "3 SOLn.DAT file found, 2 had no matching MAPn.EGA\n"
       "1 marked for deletion.\n"
       "Delete marked files [Y]es/[N]o - \n"
       "SOL2.DAT deleted\n",
       {"MAP1.EGA", "SOL1.DAT", "SOL3.DAT"}},
      {"all at the first question: every later orphan marked, no confirmation",
       {},
       "a\n",
       "SOL2.DAT has no map file, [D]elete,[S]ave,Delete [A]ll - \n"
       "3 SOLn.DAT file found, 2 had no matching MAPn.EGA\n"
       "2 marked for deletion.\n"
       "SOL2.DAT deleted\n"
       "SOL3.DAT deleted\n",
       {"MAP1.EGA", "SOL1.DAT"}},
      {"the confirmation asked again until yes or no",
       {},
       "d\nd\nmaybe\nn\n",
       "SOL2.DAT has no map file, [D]elete,[S]ave,Delete [A]ll - \n"
       "SOL3.DAT has no map file, [D]elete,[S]ave,Delete [A]ll - \n"
       "3 SOLn.DAT file found, 2 had no matching MAPn.EGA\n"
       "2 marked for deletion.\n"
       "Delete marked files [Y]es/[N]o - \n"
       "Delete marked files [Y]es/[N]o - \n",
       {"MAP1.EGA", "SOL1.DAT", "SOL2.DAT", "SOL3.DAT"}},
      {"an empty answer saves, ended input at the confirmation is no",
       {},
       "\nd\n",
       "SOL2.DAT has no map file, [D]elete,[S]ave,Delete [A]ll - \n"
       "SOL3.DAT has no map file, [D]elete,[S]ave,Delete [A]ll - \n"
       "3 SOLn.DAT file found, 2 had no matching MAPn.EGA\n"
       "1 marked for deletion.\n"
       "Delete marked files [Y]es/[N]o - \n",
       {"MAP1.EGA", "SOL1.DAT", "SOL2.DAT", "SOL3.DAT"}},
      {"go asks nothing",
       {"go"},
       "",
       "3 SOLn.DAT file found, 2 had no matching MAPn.EGA\n"
       "2 marked for deletion.\n"
       "SOL2.DAT deleted\n"
       "SOL3.DAT deleted\n",
       {"MAP1.EGA", "SOL1.DAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case leaves different files behind, so the directory is emptied and the same four files
    // are made again.
    for (const auto& item : std::filesystem::directory_iterator(".")) std::filesystem::remove(item.path());
    for (const char* name : {"MAP1.EGA", "SOL1.DAT", "SOL2.DAT", "SOL3.DAT"}) Write(name);
    test_support::ScriptedConsole console(c.input);
    // The status is 0 whatever the answers, a No at the confirmation included.
    EXPECT_EQ(RunSweeper(c.args, console.console()), 0);
    EXPECT_EQ(console.Output(), std::string(kBanner) + c.transcript);
    EXPECT_EQ(Listing(), c.left);
  }
}

// A refusal must not end the loop over the marked files: SOL3.DAT comes after the refused file and
// is still deleted, and the status stays 0. The system's reason goes to standard error, so the
// transcript holds only the refusal's own line.
TEST_F(SweeperDialogueTest, ARefusedDeletionIsReportedAndTheRestGoOn) {
  for (const char* name : {"SOL2.DAT", "SOL3.DAT"}) Write(name);
  // Asserted, because the expected lines below mean nothing if SOL2.DAT can still be deleted.
  ASSERT_TRUE(test_support::MakeReadOnly("SOL2.DAT"));
  // No script is needed, as "go" skips both the questions and the confirmation.
  test_support::ScriptedConsole console;
  EXPECT_EQ(RunSweeper({"go"}, console.console()), 0);
  EXPECT_EQ(console.Output(), std::string(kBanner) +
                                  "2 SOLn.DAT file found, 2 had no matching MAPn.EGA\n"
                                  "2 marked for deletion.\n"
                                  "SOL2.DAT NOT deleted - file error\n"
                                  "SOL3.DAT deleted\n");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"SOL2.DAT"}));
}

}  // namespace
}  // namespace sweeper
