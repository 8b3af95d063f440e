// Tests of the interactive review: the listing line, the reply classifier and whole dialogues over
// a scripted console, real files in a temporary directory and a recording viewer.
#include "mapdupe/review.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mapdupe/test_support.h"

namespace mapdupe {
namespace {

using testing::AsScanned;
using testing::MakeEntry;
using testing::WriteFile;
using Names = std::vector<std::string>;

// Packs a date into the upper 16 bits, with the year since 1980 from bit 9 of that half, the month
// from bit 5 and the day below; the lower 16 bits stay zero. For 1994/7/9 that is 14 << 9 | 7 << 5
// | 9 = 0x1CE9, giving 0x1CE90000.
uint32_t PackedDate(int year, int month, int day) {
  // The cast precedes the last shift, so years from 2044 on, which reach bit 31, are shifted as
  // unsigned values. The year field holds 1980 to 2107.
  return static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day) << 16;
}

// Builds on MakeEntry, so found_name stays "MAPn.EGA" whatever the resolution; this is why the
// dialogues rename map12.ega for a VGA entry.
MapEntry Listed(uint16_t number, uint8_t projection, uint8_t resolution, uint32_t time, std::string flags,
                std::string name) {
  MapEntry e = MakeEntry(number, resolution, time);
  e.projection = projection;
  e.flags = std::move(flags);
  e.map_name = std::move(name);
  return e;
}

// Pins the column layout: number padded on the right to 5, month and day padded on the left to 2,
// flags padded on the left to 4. Longer flags are not cut: seven of them push the name to the
// right.
TEST(FormatEntryLineTest, Examples) {
  struct Case {
    MapEntry entry;
    std::string_view line;
  };
  // The first entry also fills the lower half of the time with 0xBEEF, which must leave the
  // printed date unchanged.
  const Case cases[] = {
      {Listed(12, 1, 2, PackedDate(1994, 7, 9) | 0xBEEF, "E", "Europe"),
       "MAP12    Polar    VGA   1994/ 7/ 9   E  Europe"},
      {Listed(65535, 0, 3, PackedDate(1994, 12, 31), "ABCDEFG", "World"),
       "MAP65535 EquiRec  SVGA  1994/12/31ABCDEFG  World"},
      {Listed(7, 2, 1, PackedDate(1980, 1, 1), "", ""), "MAP7     Ortho    EGA   1980/ 1/ 1      "},
      {Listed(0, 3, 1, PackedDate(2107, 10, 20), "ABCDE", "Name"),
       "MAP0     EquiAz   EGA   2107/10/20ABCDE  Name"},
      {Listed(1234, 1, 2, PackedDate(2024, 2, 29), "AEX", "Twenty-one characters"),
       "MAP1234  Polar    VGA   2024/ 2/29 AEX  Twenty-one characters"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatEntryLine(c.entry), c.line);
}

TEST(ClassifyReplyTest, Table) {
  struct Case {
    std::string_view reply;
    ReplyKind kind;
    int32_t number;
  };
  // A word counts by its first letter in either case, but a leading space turns " v" into
  // continue. Numbers may have leading spaces, a sign, leading zeros or a $ for hexadecimal, while
  // a trailing space spoils them. $FFFFFFFF fills all 32 bits and so reads as -1.
  const Case cases[] = {
      {"v", ReplyKind::kView, 0},
      {"V", ReplyKind::kView, 0},
      {"view", ReplyKind::kView, 0},
      {"q", ReplyKind::kQuit, 0},
      {"Q", ReplyKind::kQuit, 0},
      {"quit", ReplyKind::kQuit, 0},
      {"c", ReplyKind::kContinue, 0},
      {"C", ReplyKind::kContinue, 0},
      {"x", ReplyKind::kContinue, 0},
      {"", ReplyKind::kContinue, 0},
      {" v", ReplyKind::kContinue, 0},
      {"12 ", ReplyKind::kContinue, 0},
      {"+", ReplyKind::kContinue, 0},
      {"$", ReplyKind::kContinue, 0},
      {"12", ReplyKind::kNumber, 12},
      {" 12", ReplyKind::kNumber, 12},
      {"+12", ReplyKind::kNumber, 12},
      {"012", ReplyKind::kNumber, 12},
      {"$C", ReplyKind::kNumber, 12},
      {"$c", ReplyKind::kNumber, 12},
      {"-1", ReplyKind::kNumber, -1},
      {"65535", ReplyKind::kNumber, 65535},
      {"$FFFFFFFF", ReplyKind::kNumber, -1},
  };
  for (const Case& c : cases) {
    const ClassifiedReply reply = ClassifyReply(c.reply);
    EXPECT_EQ(reply.kind, c.kind) << "reply \"" << c.reply << "\"";
    // The 0 in the rows of other kinds is only a filler and is not compared.
    if (c.kind == ReplyKind::kNumber) {
      EXPECT_EQ(reply.number, c.number) << "reply \"" << c.reply << "\"";
    }
  }
}

// Holds five catalogue entries, which the cases name by index 1 to 5, and the files that belong to
// them. List is public because the cases' lambdas call it through a ReviewGroupTest reference,
// which gives no access to protected members.
class ReviewGroupTest : public testing::TempDirTest {
 public:
  // The listing of the given members: an empty line, then one line each.
  std::string List(const DuplicateGroup& members) const {
    // Uses FormatEntryLine itself, so the dialogues check which members are listed and in what
    // order, while the layout is left to FormatEntryLineTest.
    std::string text = "\n";
    for (const size_t index : members) text += FormatEntryLine(catalogue_.entry(index)) + "\n";
    return text;
  }

 protected:
  void SetUp() override {
    // Must come first: CreateFiles deletes and writes files by relative name, so the temporary
    // directory has to be the working directory by then.
    testing::TempDirTest::SetUp();
    catalogue_.Add(Listed(12, 1, 2, PackedDate(1994, 7, 9), "", "Europe"));  // 1
    catalogue_.Add(Listed(8, 1, 1, PackedDate(1993, 1, 2), "", "Europe"));   // 2
    catalogue_.Add(Listed(65535, 1, 3, PackedDate(1994, 1, 1), "", "Big"));  // 3
    // Shares number 7 with entry 5 but has its own file, MAP007.EGA beside MAP7.EGA, so a reply of
    // 7 matches two members.
    MapEntry padded = Listed(7, 1, 1, PackedDate(1992, 1, 1), "", "Padded");
    padded.found_name = "MAP007.EGA";
    catalogue_.Add(padded);                                                // 4
    catalogue_.Add(Listed(7, 1, 1, PackedDate(1991, 1, 1), "", "Plain"));  // 5
    CreateFiles();
  }

  // Every map file of the catalogue and the data files of maps 12, 8, 65535 and 7 (none for 007).
  void CreateFiles() {
    // Clears what an earlier case left, renamed .old files included. Listing returns a finished
    // vector, so removing files does not disturb the loop.
    for (const std::string& name : Listing()) std::filesystem::remove(name);
    for (size_t i = 1; i <= catalogue_.count(); ++i) WriteFile(catalogue_.entry(i).found_name, "map");
    for (const char* name : {"SOL12.DAT", "SOL8.DAT", "SOL65535.DAT", "SOL7.DAT"}) WriteFile(name, "data");
    // Has to follow the writing, since the identity is read from the file on disk; each rewrite
    // calls for a fresh one.
    for (size_t i = 1; i <= catalogue_.count(); ++i) catalogue_.entry(i) = AsScanned(catalogue_.entry(i));
  }

  MapCatalogue catalogue_;
};

// The scripted replies are not part of the expected output, so a bare newline follows each prompt.
std::string Prompt() { return std::string(kReviewPrompt) + "\n"; }
std::string Confirm(std::string_view number) { return "Delete MAP" + std::string(number) + " - YES/NO - \n"; }

TEST_F(ReviewGroupTest, Dialogues) {
  // Taken before any case runs: the nine names that CreateFiles restores each time.
  const Names all = Listing();
  struct Case {
    std::string what;
    DuplicateGroup group;
    std::string script;
    // Built from the fixture's catalogue.
    std::function<std::string(const ReviewGroupTest&)> output;
    bool quit;
    // The group's members after the review, in order.
    DuplicateGroup left;
    int views;
    Names gone;  // files renamed away
    Names added;
  };
  const Case cases[] = {
      {"quit",
       {1, 2},
       "q\n",
       [](auto& t) {
         return t.List({1, 2}) + Prompt();
       },
       true,
       {1, 2},
       0,
       {},
       {}},
      {"continue",
       {1, 2},
       "c\n",
       [](auto& t) {
         return t.List({1, 2}) + Prompt();
       },
       false,
       {1, 2},
       0,
       {},
       {}},
      {"end of input continues",
       {1, 2},
       "",
       [](auto& t) {
         // With no input at all, the review ends as if the reply had been continue.
         return t.List({1, 2}) + Prompt();
       },
       false,
       {1, 2},
       0,
       {},
       {}},
      {"view twice",
       {1, 2},
       "V\nview\nc\n",
       [](auto& t) {
         // Each view is followed by a new listing and prompt, so two views make three listings.
         return t.List({1, 2}) + Prompt() + t.List({1, 2}) + Prompt() + t.List({1, 2}) + Prompt();
       },
       false,
       {1, 2},
       2,
       {},
       {}},
      {"number matching nobody",
       {1, 2},
       "999\n",
       [](auto& t) {
         // No second listing is expected, so an unmatched number ends the review of this group.
         return t.List({1, 2}) + Prompt();
       },
       false,
       {1, 2},
       0,
       {},
       {}},
      {"negative number",
       {1, 2},
       "-1\n",
       [](auto& t) {
         return t.List({1, 2}) + Prompt();
       },
       false,
       {1, 2},
       0,
       {},
       {}},
      {"confirmation no",
       {1, 2},
       "8\nn\n",
       [](auto& t) {
         return t.List({1, 2}) + Prompt() + Confirm("8");
       },
       false,
       {1, 2},
       0,
       {},
       {}},
      {"confirmation V goes on",
       {1, 2},
       "8\nV\nc\n",
       [](auto& t) {
         // V at the confirmation declines the deletion and lists the group again, but does not
         // start the viewer: views stays 0.
         return t.List({1, 2}) + Prompt() + Confirm("8") + t.List({1, 2}) + Prompt();
       },
       false,
       {1, 2},
       0,
       {},
       {}},
      {"confirmation Q quits",
       {1, 2},
       "8\nQ\n",
       [](auto& t) {
         return t.List({1, 2}) + Prompt() + Confirm("8");
       },
       true,
       {1, 2},
       0,
       {},
       {}},
      {"drop one of two",
       {1, 2},
       "8\ny\n",
       [](auto& t) {
         // One member is left, so the review ends without another listing.
         return t.List({1, 2}) + Prompt() + Confirm("8") +
                "map8.ega renamed to map8.old\nsol8.dat renamed to sol8.old\n";
       },
       false,
       {1},
       0,
       {"MAP8.EGA", "SOL8.DAT"},
       {"map8.old", "sol8.old"}},
      {"drop one of three, hex reply",
       {3, 1, 2},
       "$C\nyes\nc\n",
       [](auto& t) {
         // $C is 12. Two members remain after the drop, so they are listed and the prompt returns.
         return t.List({3, 1, 2}) + Prompt() + Confirm("12") +
                "map12.ega renamed to map12.old\nsol12.dat renamed to sol12.old\n" + t.List({3, 2}) +
                Prompt();
       },
       false,
       {3, 2},
       0,
       {"MAP12.EGA", "SOL12.DAT"},
       {"map12.old", "sol12.old"}},
      {"number above 32767",
       {3, 1},
       "65535\nY\n",
       [](auto& t) {
         return t.List({3, 1}) + Prompt() + Confirm("65535") +
                "map65535.ega renamed to map65535.old\nsol65535.dat renamed to sol65535.old\n";
       },
       false,
       {1},
       0,
       {"MAP65535.EGA", "SOL65535.DAT"},
       {"map65535.old", "sol65535.old"}},
      {"two members share a number; each file retired itself",
       {1, 4, 5},
       "7\ny\ny\n",
       [](auto& t) {
         // Both members numbered 7 are offered in group order, and each answer concerns that
         // member's own files. There is no SOL007.DAT, which is reported without stopping the
         // second offer.
         return t.List({1, 4, 5}) + Prompt() + Confirm("7") +
                "MAP007.EGA renamed to MAP007.old\nsol007.dat not found\n" + Confirm("7") +
                "map7.ega renamed to map7.old\nsol7.dat renamed to sol7.old\n";
       },
       false,
       {1},
       0,
       {"MAP007.EGA", "MAP7.EGA", "SOL7.DAT"},
       {"MAP007.old", "map7.old", "sol7.old"}},
      {"declining the first of two offers",
       {1, 4, 5},
       "7\nn\nn\n",
       [](auto& t) {
         // Declining the first offer still leads to the second.
         return t.List({1, 4, 5}) + Prompt() + Confirm("7") + Confirm("7");
       },
       false,
       {1, 4, 5},
       0,
       {},
       {}},
      {"emptied group",
       {4, 5},
       "7\ny\ny\n",
       [](auto& t) {
         return t.List({4, 5}) + Prompt() + Confirm("7") +
                "MAP007.EGA renamed to MAP007.old\nsol007.dat not found\n" + Confirm("7") +
                "map7.ega renamed to map7.old\nsol7.dat renamed to sol7.old\n";
       },
       false,
       {},
       0,
       {"MAP007.EGA", "MAP7.EGA", "SOL7.DAT"},
       {"MAP007.old", "map7.old", "sol7.old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier cases rename files, so each case starts from the full set.
    CreateFiles();
    testing::ScriptedConsole console(c.script);
    std::vector<DuplicateGroup> views;
    // ReviewGroup changes the group in place, so it works on a copy of the case's members.
    DuplicateGroup group = c.group;
    const bool quit = ReviewGroup(&group, catalogue_, console.console(),
                                  [&](const DuplicateGroup& g) { views.push_back(g); });
    EXPECT_EQ(console.Output(), c.output(*this));
    EXPECT_EQ(quit, c.quit);
    EXPECT_EQ(group, c.left);
    EXPECT_EQ(views.size(), static_cast<size_t>(c.views));
    // Holds because no case views the group after dropping a member.
    for (const DuplicateGroup& g : views) EXPECT_EQ(g, c.group);
    Names expected;
    for (const std::string& name : all) {
      if (std::find(c.gone.begin(), c.gone.end(), name) == c.gone.end()) expected.push_back(name);
    }
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    // Listing sorts by byte value, upper case before lower, so the added names must be sorted in
    // among the others.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(), expected);
  }
}

}  // namespace
}  // namespace mapdupe
