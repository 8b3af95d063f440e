// The names of the programs' files, both ways: which names are ours and their parts, in any letter
// case, and the names built from parts.
#include "mapfile/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/files.h"

namespace mapfile {
namespace {

TEST(FileNamesTest, MapsDataFilesAndRetirementsInAnyCase) {
  struct Case {
    const char* name;
    bool ours;
  };
  // The number text is free: "MAPX.EGA" and the empty one of "MAP.EGA" are ours. The refusals each
  // break one rule, such as no dot in "MAP1", a prefix not in first place in "XMAP1.EGA", or the
  // other kind's extension in "SOL3.EGA".
  const Case cases[] = {
      {"MAP1.EGA", true}, {"map12.ega", true}, {"SOL7.DAT", true},  {"sol7.old", true},   {"MAP3.001", true},
      {"Map3.999", true}, {"MAPX.EGA", true},  {"MAP.EGA", true},   {"frame.png", false}, {"MAP1.png", false},
      {"SOL1.DA", false}, {"MAP3.1", false},   {"MAP3.00a", false}, {"XMAP1.EGA", false}, {"MAP1", false},
      {"", false},        {"MAP3.000", false}, {"SOL3.EGA", false}, {"MAP3.DAT", false},  {"SOL.DAT", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMapOrDataName(c.name), c.ours) << c.name;
}

TEST(FileNamesTest, PartsOfAName) {
  struct Case {
    const char* name;
    FileKind kind;
    const char* number_text;
    int retirement;
    const char* original;
  };
  // number_text is expected as spelt, with leading zeros and small letters kept, while the
  // original name has it in capitals: "7x" comes back as "SOL7X.DAT".
  const Case cases[] = {
      {"MAP12.EGA", FileKind::kMap, "12", -1, "MAP12.EGA"},
      {"sol012.dat", FileKind::kDataFile, "012", -1, "SOL012.DAT"},
      {"map12.Old", FileKind::kRetiredMap, "12", 0, "MAP12.EGA"},
      {"Sol7x.042", FileKind::kRetiredDataFile, "7x", 42, "SOL7X.DAT"},
      {"MAP1.2.EGA", FileKind::kMap, "1.2", -1, "MAP1.2.EGA"},
  };
  for (const Case& c : cases) {
    const std::optional<FileName> parsed = ParseFileName(c.name);
    // This must stop the test on a name that does not parse, because the lines below dereference
    // the optional.
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(parsed->kind, c.kind) << c.name;
    EXPECT_EQ(parsed->number_text, c.number_text) << c.name;
    EXPECT_EQ(parsed->retirement, c.retirement) << c.name;
    EXPECT_EQ(OriginalName(*parsed), c.original) << c.name;
  }
  EXPECT_EQ(NumberText("map12a.ega"), "12A");
  EXPECT_EQ(NumberText("frame.png"), "");
  EXPECT_EQ(MapFileName(7), "MAP7.EGA");
  // A PNG name drops the maps' extension from any name that has it; another extension stays.
  for (const auto& [name, png] : {std::pair<const char*, const char*>{"map12.Ega", "map12.png"},
                                  {"MAP1.2.EGA", "MAP1.2.png"},
                                  {"MAP2.001", "MAP2.001.png"},
                                  {"world.ega", "world.png"},
                                  {".EGA", ".EGA.png"},
                                  {"SOL3.EGA", "SOL3.png"}}) {
    EXPECT_EQ(PngFileName(name), png) << name;
  }
  EXPECT_EQ(DataFileName(65535), "SOL65535.DAT");
}

TEST(FileNamesTest, RetirementExtensionsAndBack) {
  // Each candidate must survive the way out and back, or a retired file would not be recognised by
  // its own name. Capitals change only candidate 0, "old"; the others are digits.
  for (int candidate = 0; candidate < kRetirementCandidates; ++candidate) {
    const std::string extension = RetirementExtension(candidate);
    EXPECT_EQ(RetirementCandidate(extension), candidate) << extension;
    EXPECT_EQ(RetirementCandidate(platform::ToUpperAscii(extension)), candidate) << extension;
  }
  EXPECT_EQ(RetirementExtension(42), "042");
  // Length alone refuses "0042" and "old ", though their content looks right. "-01" has the right
  // length but fails on the sign, as only digits are taken.
  for (const char* other : {"", "000", "1", "01", "0042", "ega", "OL", "old ", "1a2", "-01"}) {
    EXPECT_EQ(RetirementCandidate(other), -1) << other;
  }
}

}  // namespace
}  // namespace mapfile
