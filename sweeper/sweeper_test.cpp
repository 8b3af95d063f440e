// Tests of SWEEPER's pure rules: which data-file names carry a number. The
// dialogue itself is tested end to end (tests/e2e/sweeper_e2e_test.cpp).
#include "sweeper/sweeper.h"

#include <gtest/gtest.h>

namespace sweeper {
namespace {

TEST(SweeperTest, DataFileNumberTable) {
  struct Case {
    const char* name;
    std::optional<uint32_t> number;
  };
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

}  // namespace
}  // namespace sweeper
