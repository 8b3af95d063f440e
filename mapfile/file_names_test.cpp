// Which names are the programs' own: maps, data files and their retirements, in any letter case.
#include "mapfile/file_names.h"

#include <gtest/gtest.h>

namespace mapfile {
namespace {

TEST(FileNamesTest, MapsDataFilesAndRetirementsInAnyCase) {
  struct Case {
    const char* name;
    bool ours;
  };
  const Case cases[] = {
      {"MAP1.EGA", true},   {"map12.ega", true},  {"SOL7.DAT", true}, {"sol7.old", true},
      {"MAP3.001", true},   {"Map3.999", true},   {"MAPX.EGA", true}, {"MAP.EGA", true},
      {"frame.png", false}, {"MAP1.png", false},  {"SOL1.DA", false}, {"MAP3.1", false},
      {"MAP3.00a", false},  {"XMAP1.EGA", false}, {"MAP1", false},    {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMapOrDataName(c.name), c.ours) << c.name;
}

}  // namespace
}  // namespace mapfile
