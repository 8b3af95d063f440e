// Sizes and counts beyond what 16 bits hold, end to end: a sparse map of several GiB, maps of every
// size from 0 to 127 bytes, and a directory of 100,000 files whose counts would wrap in 16 bits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/reliability_support.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using mapfile::Resolution;

// The names in dir, sorted, without reading any file (some are very large).
std::vector<std::string> NamesOnly(const e2e::TempDir& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A map file of size bytes: the planes of a valid map, a hole, and the trailer as the last record.
void WriteSparseMap(const e2e::TempDir& dir, const std::string& name, const std::vector<uint8_t>& map,
                    uint64_t size) {
  const int fd = ::open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  const size_t planes = map.size() - 128;
  ASSERT_EQ(::pwrite(fd, map.data(), planes, 0), static_cast<ssize_t>(planes));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ASSERT_EQ(::pwrite(fd, map.data() + planes, 128, static_cast<off_t>(size - 128)), 128);
  ::close(fd);
}

// A map of 6 GiB is catalogued by its last 128 bytes, shown from its first blocks, listed with its
// duplicate and retired whole.
TEST(LargeFilesTest, SparseMapOfSeveralGiB) {
  constexpr uint64_t kSize = uint64_t{6} << 30;
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("SMCONFIG.DAT", "VGA\r\n"));
  WriteSparseMap(dir, "MAP1.EGA", MapBytes(Resolution::kEga, Polar("Huge")), kSize);
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kEga, Polar("Huge")));
  SetDate(dir, "MAP1.EGA", 2020, 1, 2);
  SetDate(dir, "MAP2.EGA", 2020, 1, 1);

  const e2e::RunResult result = RunStaged(dir, "mapdupe", BaseOptions({}, "\nv\n\n\x1b\n1\ny\n"));
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_NE(result.out.find("MAP1     Polar    EGA   2020/ 1/ 2      Huge\n"
                            "MAP2     Polar    EGA   2020/ 1/ 1      Huge\n"),
            std::string::npos)
      << result;
  EXPECT_NE(result.out.find("map1.ega renamed to map1.old\nsol1.dat not found\n"), std::string::npos)
      << result;
  EXPECT_EQ(NamesOnly(dir), (std::vector<std::string>{"MAP2.EGA", "SMCONFIG.DAT", "map1.old"}));
  EXPECT_EQ(fs::file_size(dir.path() / "map1.old"), kSize);

  // Unattended, the older EGA copy goes; the large one stays.
  const e2e::RunResult automatic = RunStaged(dir, "mapdupe", BaseOptions({"go"}, ""));
  EXPECT_TRUE(EndedNormally(automatic));
  ASSERT_EQ(::rename((dir.path() / "map1.old").c_str(), (dir.path() / "MAP1.EGA").c_str()), 0);
  const e2e::RunResult again = RunStaged(dir, "mapdupe", BaseOptions({"go"}, ""));
  EXPECT_TRUE(EndedNormally(again));
  EXPECT_NE(again.out.find("MAP2.ega deleted\n"), std::string::npos) << again;
  EXPECT_EQ(NamesOnly(dir), (std::vector<std::string>{"MAP1.EGA", "SMCONFIG.DAT"}));
}

// 0 to 3 bytes: the demanded 4-byte read fails (error 100). 4 to 127: no trailer, left out.
TEST(LargeFilesTest, MapsOfEverySizeBelowOneRecord) {
  const std::vector<uint8_t> map = MapBytes(Resolution::kVga, Polar("Small"));
  for (size_t size = 0; size < 128; ++size) {
    SCOPED_TRACE("a map of " + std::to_string(size) + " bytes");
    e2e::TempDir dir;
    ASSERT_TRUE(
        dir.WriteFile("MAP1.EGA", std::string(map.begin(), map.begin() + static_cast<ptrdiff_t>(size))));
    const std::vector<e2e::FileEntry> before = dir.Entries();
    const e2e::RunResult result = RunStaged(dir, "mapdupe", BaseOptions({"go"}, ""));
    if (size < 4) {
      EXPECT_TRUE(StoppedWith(result, 100));
    } else {
      EXPECT_TRUE(EndedNormally(
          result, "mapdupe: 1 map file MAP*.EGA left out of the catalogue (see 'maptool list')\n"));
      // The progress row: the final count 0 at the anchor + 5, after it what the show left.
      const std::string row = "Loading map specifications " + std::string(5, ' ') + "    0  MAP1    \n";
      EXPECT_NE(result.out.find(row), std::string::npos) << result;
    }
    EXPECT_EQ(dir.Entries(), before);
  }
}

// 100,000 data files: SOL1 to SOL65535 and 34,465 twins in small letters, beside three maps of
// which mapdupe deletes one. The sweeper's counts pass 65535 without wrapping and every orphan is
// deleted, each exactly once, while the data files of the two remaining maps stay.
TEST(LargeDirectoryTest, HundredThousandDataFiles) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("SMCONFIG.DAT", "VGA\r\n"));
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kVga, Polar("One", "", "1.0")));
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kVga, Polar("Two")));
  ASSERT_TRUE(dir.WriteMap("MAP3.EGA", Resolution::kEga, Polar("Two")));
  constexpr int kTwins = 34465;
  for (int n = 1; n <= 65535; ++n) {
    const std::string name = "SOL" + std::to_string(n) + ".DAT";
    const int fd = ::open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
    if (n <= kTwins) {
      const std::string twin = "sol" + std::to_string(n) + ".dat";
      const int twin_fd = ::open((dir.path() / twin).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      ASSERT_GE(twin_fd, 0) << twin;
      ::close(twin_fd);
    }
  }

  const e2e::RunResult mapdupe = RunStaged(dir, "mapdupe", BaseOptions({"go"}, ""));
  EXPECT_TRUE(EndedNormally(mapdupe));
  EXPECT_NE(mapdupe.out.find("\nMAP3.ega deleted\n"), std::string::npos) << mapdupe;

  e2e::RunOptions options = BaseOptions({"go"}, "");
  options.timeout = std::chrono::seconds(120);
  const e2e::RunResult sweeper = RunStaged(dir, "sweeper", options);
  ASSERT_TRUE(EndedNormally(sweeper));
  EXPECT_NE(sweeper.out.find("100000 SOLn.DAT file found, 99996 had no matching MAPn.EGA\n"
                             "99996 marked for deletion.\n"),
            std::string::npos);
  size_t deleted_lines = 0;
  for (size_t at = sweeper.out.find(" deleted\n"); at != std::string::npos;
       at = sweeper.out.find(" deleted\n", at + 1)) {
    ++deleted_lines;
  }
  EXPECT_EQ(deleted_lines, 99996u);
  EXPECT_EQ(sweeper.out.find("NOT deleted"), std::string::npos);
  EXPECT_EQ(NamesOnly(dir), (std::vector<std::string>{"MAP1.EGA", "MAP2.EGA", "SMCONFIG.DAT", "SOL1.DAT",
                                                      "SOL2.DAT", "sol1.dat", "sol2.dat"}));
}

}  // namespace
}  // namespace reliability
