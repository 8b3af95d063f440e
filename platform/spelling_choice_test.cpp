// The spelling a name resolves to does not depend on the order the spellings are offered in.
#include "platform/spelling_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(SpellingChoiceTest, ExactFirstElseTheSmallestInAnyOrder) {
  const struct {
    std::string name;
    std::vector<std::string> there;
    std::optional<std::string> chosen;
    std::string other;
  } cases[] = {
      {"map1.ega", {}, std::nullopt, ""},
      {"map1.ega", {"map2.ega", "map1.egb"}, std::nullopt, ""},  // not spellings of it
      {"map1.ega", {"map1.ega"}, "map1.ega", ""},
      {"Map1.Ega", {"map1.ega", "MAP1.EGA", "mAP1.ega"}, "MAP1.EGA", "MAP1.EGA"},
      {"map1.ega", {"MAP1.EGA", "map1.ega", "Map1.ega"}, "map1.ega", "MAP1.EGA"},
      {"SOL\xE9.DAT", {"sol\xE9.dat", "SOL\xC9.DAT"}, "sol\xE9.dat", "sol\xE9.dat"},  // a to z only
  };
  for (const auto& c : cases) {
    std::vector<std::string> order = c.there;
    std::sort(order.begin(), order.end());
    do {
      SpellingChoice choice(c.name);
      for (const std::string& entry : order) {
        EXPECT_EQ(choice.Offer(entry), EqualIgnoringCase(entry, c.name)) << entry;
      }
      EXPECT_EQ(choice.Chosen(), c.chosen) << c.name << " first offered " << (order.empty() ? "" : order[0]);
      EXPECT_EQ(choice.other(), c.other) << c.name;
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

}  // namespace
}  // namespace platform
