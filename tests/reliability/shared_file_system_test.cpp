// The programs on a FUSE mount (bindfs over a directory of this host), where the directory's
// attributes are cached and another process changes the directory behind the mount: a map that comes
// back in the backing directory, in any letter case, keeps its data file. Skipped with one line where
// there are no test seams, no FUSE or no bindfs, or where mounting is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "tests/reliability/reliability_support.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

// The program name in a directory of PATH, or nullopt.
std::optional<std::string> OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return std::nullopt;
}

// A bindfs mount of one directory at another, unmounted when it goes. The attributes the kernel
// caches are kept an hour, so that what a cached time stamp would hide stays hidden for the whole
// test, whatever the load.
class BindMount {
 public:
  BindMount(const fs::path& backing, const fs::path& mount_point) : mount_point_(mount_point) {
    const std::optional<std::string> bindfs = OnPath("bindfs");
    fusermount_ = OnPath("fusermount3").value_or(OnPath("fusermount").value_or(""));
    if (!bindfs || fusermount_.empty()) {
      why_not_ = "bindfs or fusermount is not installed";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      why_not_ = "/dev/fuse cannot be used here";
      return;
    }
    fs::create_directory(mount_point_);
    e2e::RunOptions options;
    options.args = {"-o", "attr_timeout=3600,entry_timeout=3600", backing.string(), mount_point_.string()};
    const e2e::RunResult result = e2e::RunProgram(*bindfs, backing.parent_path(), options);
    if (!result.exited || result.exit_code != 0) {
      why_not_ = "mounting with bindfs was refused: " + result.err;
      return;
    }
    mounted_ = true;
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  ~BindMount() {
    if (!mounted_) return;
    e2e::RunOptions options;
    options.args = {"-u", "-z", mount_point_.string()};
    e2e::RunProgram(fusermount_, mount_point_.parent_path(), options);
  }

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

 private:
  fs::path mount_point_;
  std::string fusermount_;
  bool mounted_ = false;
  std::string why_not_;
};

// sweeper go over the mount, held at its first deletion while half the data files get their maps back
// in lower case in the backing directory. The directory's time seen through the mount is the cached
// one from before (a look at the directory through the mount caches it, as the scan's own lookups do),
// so a listing trusted by that time misses every map that came back.
TEST(SharedFileSystemTest, SweeperKeepsEveryDataFileWhoseMapCameBackBehindTheMount) {
  if (!platform::kTestSeams) GTEST_SKIP() << "the programs have no test seams (SOLMARK_TEST_SEAMS)";
  e2e::TempDir dir;
  constexpr int kDataFiles = 2000;
  for (int n = 1; n <= kDataFiles; ++n) {
    std::ofstream(dir.path() / ("SOL" + std::to_string(n) + ".DAT")) << "data " << n;
  }
  // A directory last changed long ago: the first listing is no doubtful one read again anyway.
  const timespec old_times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), old_times, 0), 0);
  const fs::path mount = dir.root() / "mount";
  const BindMount bind(dir.path(), mount);
  if (!bind.mounted()) GTEST_SKIP() << bind.why_not();

  const HeldAt held(dir, "delete:1");
  e2e::RunOptions options = BaseOptions({"go"}, "");
  options.env.push_back(held.Env());
  options.steps = {{.action = [&] {
    held.WhileHeld([&] {
      struct stat st;
      ASSERT_EQ(::stat(mount.c_str(), &st), 0);
      for (int n = 1; n <= kDataFiles; n += 2) {
        std::ofstream(dir.path() / ("map" + std::to_string(n) + ".ega")) << "map " << n;
      }
    });
  }}};
  const e2e::RunResult result = e2e::RunProgram(e2e::StagedProgram("sweeper"), mount, options, dir.root());
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_NE(result.out.find(std::to_string(kDataFiles) + " marked for deletion.\n"), std::string::npos)
      << result;
  int lost = 0;
  int kept_wrongly = 0;
  int lines_missing = 0;
  for (int n = 1; n <= kDataFiles; ++n) {
    const std::string name = "SOL" + std::to_string(n) + ".DAT";
    const bool map_back = n % 2 == 1;
    const bool there = fs::exists(dir.path() / name);
    lost += map_back && !there ? 1 : 0;
    kept_wrongly += !map_back && there ? 1 : 0;
    const std::string line = "\n" + name + (map_back ? " NOT deleted - file error\n" : " deleted\n");
    lines_missing += result.out.find(line) == std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(lost, 0) << "data files deleted although their map had come back";
  EXPECT_EQ(kept_wrongly, 0);
  EXPECT_EQ(lines_missing, 0) << "data files whose line is not the one of their fate";
}

}  // namespace
}  // namespace reliability
