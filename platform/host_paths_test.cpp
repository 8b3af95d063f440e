// Tests of the host path services: renames across directories that never replace, the scoped working
// directory (also when the old one is renamed meanwhile), and the reasons given on failure.
#include "platform/host_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/fault_injection.h"
#include "platform/test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::TempDirTest;
using testing::WriteFile;

class HostPathsTest : public TempDirTest {};

TEST_F(HostPathsTest, RenameNoReplaceMovesAcrossDirectoriesButNeverOverAnything) {
  fs::create_directory("out");
  WriteFile("a", "first");
  WriteFile("out/taken", "kept");
  ASSERT_EQ(symlink("nowhere", "out/dangling"), 0);
  std::string reason;
  for (const char* target : {"out/taken", "out/dangling"}) {
    EXPECT_EQ(RenamePathNoReplace("a", target, &reason), kFileExists) << target;
    EXPECT_FALSE(reason.empty()) << target;
  }
  EXPECT_EQ(ReadWholeFile("out/taken"), "kept");
  EXPECT_TRUE(fs::is_symlink("out/dangling"));
  EXPECT_EQ(ReadWholeFile("a"), "first");

  ASSERT_EQ(RenamePathNoReplace("a", "out/new"), kOk);
  EXPECT_EQ(ReadWholeFile("out/new"), "first");
  EXPECT_FALSE(fs::exists("a"));

  reason.clear();
  EXPECT_EQ(RenamePathNoReplace("a", "out/other", &reason), kFileNotFound);
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(RenamePathNoReplace("out/new", "missing/new"), kFileNotFound);
  EXPECT_EQ(ReadWholeFile("out/new"), "first");
}

// Where the file system has no no-replace rename (forced here), the link-and-unlink fallback never
// reports success with both names left, and a pair such a rename left when it was cut short is
// finished by the next rename of the old name to the new one; one entry under two spellings is no
// pair.
TEST_F(HostPathsTest, RenameFallbackNeverLeavesBothNames) {
  if (!kTestSeams) GTEST_SKIP() << "needs the test seams (SOLMARK_TEST_SEAMS)";
  fs::create_directory("out");
  WriteFile("a", "first");
  std::string error;
  ASSERT_TRUE(SetFaultPlan("noreplace:1+:1", &error)) << error;
  EXPECT_EQ(RenamePathNoReplace("a", "out/a"), kOk);
  EXPECT_EQ(ReadWholeFile("out/a"), "first");
  EXPECT_FALSE(fs::exists("a"));

  ASSERT_TRUE(SetFaultPlan("noreplace:1+:1,unlinkold:1:5", &error)) << error;
  std::string reason;
  EXPECT_EQ(RenamePathNoReplace("out/a", "b", &reason), kAccessDenied);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(ReadWholeFile("out/a"), "first");
  EXPECT_FALSE(fs::exists("b"));
  SetFaultPlan("", &error);

  ASSERT_EQ(link("out/a", "b"), 0);  // killed between the link and the unlink
  EXPECT_EQ(RenamePathNoReplace("out/a", "b"), kOk);
  EXPECT_FALSE(fs::exists("out/a"));
  EXPECT_EQ(ReadWholeFile("b"), "first");
  EXPECT_EQ(fs::hard_link_count("b"), 1u);

  for (const char* same : {"./b", "out/../b"}) {
    EXPECT_EQ(RenamePathNoReplace("b", same), kFileExists) << same;
    EXPECT_EQ(ReadWholeFile("b"), "first") << same;
  }
}

TEST_F(HostPathsTest, RemoveRemovesAndReportsAMissingFile) {
  WriteFile("b", "old");
  EXPECT_EQ(RemovePath("b"), kOk);
  EXPECT_FALSE(fs::exists("b"));
  std::string reason;
  EXPECT_EQ(RemovePath("b", &reason), kFileNotFound);
  EXPECT_EQ(reason, "No such file or directory");
}

TEST_F(HostPathsTest, ScopedWorkingDirectoryGoesBackEvenToARenamedDirectory) {
  fs::create_directories("old/inner");
  const fs::path start = fs::current_path();
  {
    fs::current_path("old");
    ScopedWorkingDirectory scoped;
    ASSERT_EQ(scoped.Enter("inner"), kOk);
    EXPECT_EQ(fs::current_path(), start / "old" / "inner");
    fs::rename(start / "old", start / "renamed");
  }
  EXPECT_EQ(fs::current_path(), start / "renamed");
  fs::current_path(start);

  ScopedWorkingDirectory failing;
  std::string reason;
  ScopedWorkingDirectory::Step step = ScopedWorkingDirectory::Step::kKeepCurrent;
  EXPECT_EQ(failing.Enter("missing", &reason, &step), kFileNotFound);
  EXPECT_EQ(step, ScopedWorkingDirectory::Step::kChange);
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(failing.Enter("", &reason), kFileNotFound);
  WriteFile("file", "x");
  EXPECT_EQ(failing.Enter("file", &reason), kPathNotFound);
  EXPECT_EQ(reason, "Not a directory");
  EXPECT_EQ(failing.Leave(), kOk);
  EXPECT_EQ(fs::current_path(), start);
}

TEST_F(HostPathsTest, IsDirectoryAndModificationTime) {
  fs::create_directory("dir");
  WriteFile("file", "x");
  ASSERT_EQ(symlink("dir", "link"), 0);
  EXPECT_TRUE(IsDirectory("dir"));
  EXPECT_TRUE(IsDirectory("link"));
  EXPECT_TRUE(IsDirectory("."));
  EXPECT_FALSE(IsDirectory("file"));
  EXPECT_FALSE(IsDirectory("missing"));
  EXPECT_FALSE(IsDirectory(""));

  ASSERT_EQ(SetModificationTime("file", 700000000), kOk);
  struct stat st;
  ASSERT_EQ(stat("file", &st), 0);
  EXPECT_EQ(st.st_mtime, 700000000);
  std::string reason;
  EXPECT_EQ(SetModificationTime("missing", 700000000, &reason), kFileNotFound);
  EXPECT_EQ(reason, "No such file or directory");
}

// A rename sets the change time, a modification time set far back does not hide it, and a link has
// its own.
TEST_F(HostPathsTest, StatusChangeTimeFollowsRenames) {
  WriteFile("file", "x");
  ASSERT_EQ(SetModificationTime("file", 700000000), kOk);
  int64_t before = 0, after = 0, link = 0;
  ASSERT_EQ(StatusChangeTime("file", &before), kOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(symlink("file", "link"), 0);
  ASSERT_EQ(rename("file", "renamed"), 0);
  ASSERT_EQ(StatusChangeTime("renamed", &after), kOk);
  EXPECT_GT(after, before);
  EXPECT_GT(before, int64_t{700000000} * 1'000'000'000);
  ASSERT_EQ(StatusChangeTime("link", &link), kOk);  // leads nowhere now
  EXPECT_GT(link, before);
  std::string reason;
  EXPECT_EQ(StatusChangeTime("file", &after, &reason), kFileNotFound);
}

}  // namespace
}  // namespace platform
