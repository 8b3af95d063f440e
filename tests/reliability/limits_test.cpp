// The installed programs under the limits a user or a system may set (through prlimit): a
// file-size limit makes a write fail, and the failure is reported with its file and leaves no
// temporary, instead of a kill by SIGXFSZ; threads that cannot be started mean fewer threads, never
// an abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/reliability_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define LIMITS_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LIMITS_TEST_ASAN 1
#endif
#endif

namespace reliability {
namespace {

namespace fs = std::filesystem;
using mapfile::Resolution;

constexpr char kPrlimit[] = "/usr/bin/prlimit";

// Entries of dir (and of its subdirectories) that are the creation service's temporaries.
std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    if (entry.path().filename().string().find(".partial-") != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// Runs program with args under the limits (prlimit's options) in dir.
e2e::RunResult RunLimited(const e2e::TempDir& dir, const std::vector<std::string>& limits,
                          const std::string& program, const std::vector<std::string>& args,
                          const std::string& input = "", const std::string& display = "none") {
  e2e::RunOptions options = BaseOptions(limits, input);
  options.args.push_back("--");
  options.args.push_back(e2e::StagedProgram(program));
  options.args.insert(options.args.end(), args.begin(), args.end());
  for (auto& [name, value] : options.env) {
    if (name == "MAPDUPE_DISPLAY") value = display;
  }
  return e2e::RunIn(dir, kPrlimit, options);
}

TEST(FileSizeLimitTest, AWriteBeyondTheLimitIsReportedWithItsFileAndLeavesNothing) {
  if (!fs::exists(kPrlimit)) GTEST_SKIP() << kPrlimit << " is missing";
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::string input;
    std::string display;
    int status;
    std::string err;  // standard error holds it
  };
  const std::vector<Case> cases = {
      {"make", "maptool", {"make", "7"}, "", "none", 2, "MAP7.EGA: File too large"},
      {"export",
       "maptool",
       {"export", "MAP3.EGA", "--png", "out.png"},
       "",
       "none",
       2,
       "cannot write out.png: File too large"},
      {"report",
       "maptool",
       {"report", "-o", "page.html"},
       "",
       "none",
       2,
       "cannot write page.html: File too large"},
      {"mapdupe's frames",
       "mapdupe",
       {},
       "\nv\n\x1b\nq\n",
       "png:frames",
       0,
       "cannot write frames/frame-0001.png: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::TempDir dir;
    WriteEuropeGroup(dir);
    const std::vector<e2e::FileEntry> before = dir.Entries();
    // Larger than a data file, smaller than a map, a PNG or a page.
    const e2e::RunResult result = RunLimited(dir, {"--fsize=100"}, c.program, c.args, c.input, c.display);
    EXPECT_TRUE(result.exited) << result;
    EXPECT_EQ(result.exit_code, c.status) << result;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result;
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
    std::vector<e2e::FileEntry> after = dir.Entries();
    std::erase_if(after, [](const e2e::FileEntry& entry) { return entry.name == "frames"; });
    EXPECT_EQ(after, before);
  }
}

// Every thread would need a stack of 4 GiB in an address space of 2 GiB: none can start.
TEST(ThreadLimitTest, ReportWithThreadsThatCannotStartRunsOnFewer) {
#ifdef LIMITS_TEST_ASAN
  GTEST_SKIP() << "AddressSanitizer cannot run in a limited address space";
#endif
  if (!fs::exists(kPrlimit)) GTEST_SKIP() << kPrlimit << " is missing";
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: the report starts no thread";
  e2e::TempDir dir;
  WriteEuropeGroup(dir);
  ASSERT_TRUE(dir.WriteMap("MAP5.EGA", Resolution::kSvga, Polar("Asia", "", "50.0")));
  ASSERT_TRUE(dir.WriteMap("MAP6.EGA", Resolution::kVga, Polar("Asia", "", "50.0"), 2));
  const e2e::RunResult result =
      RunLimited(dir, {"--stack=4294967296", "--as=2147483648"}, "maptool", {"report", "-o", "page.html"});
  EXPECT_TRUE(result.exited) << result;
  EXPECT_EQ(result.exit_code, 0) << result;
  EXPECT_EQ(result.out, "Report written to page.html: 4 maps, 2 groups of duplicates\n") << result;
  EXPECT_TRUE(dir.Exists("page.html"));
}

}  // namespace
}  // namespace reliability
