// Tests of the file-creation service: what exists at the name (in any letter case, as a link) is
// never replaced or written through, a failing write and a signal leave nothing behind, a temporary
// left by a killed process is invisible to map searches and removed by the next writer, and replace
// mode replaces a link as a link.
#include "platform/new_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::TempDirTest;
using testing::WriteFile;

// The tests use relative paths and compare whole listings of ".", so they depend on the fixture
// starting each one in an empty current directory.
class NewFileTest : public TempDirTest {};

// The iterator leaves out only "." and "..", so hidden names are included and a temporary left
// behind makes a comparison with the expected set fail.
std::set<std::string> Entries(const fs::path& dir = ".") {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// The span only points into text, so the characters must outlive the call it is passed to; the
// string literals used here do.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Runs body in a child process and returns its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    // _exit ends the child without unwinding into the test that forked it, so the fixture's
    // cleanup runs in the parent alone.
    _exit(0);
  }
  int status = 0;
  // Waiting also reaps the child. Until then its process number would still answer kill(pid, 0),
  // and the next writer would take the child's temporary for a live one.
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(NewFileTest, CreatesTheWholeFileWithTheModeOfANewFileAndNothingElse) {
  fs::create_directory("out");
  // The temporary is opened with mode 0666, so a mask of 022 must give 0666 & ~022 = 0644,
  // whatever mask the test runner has.
  const mode_t old_mask = umask(022);
  NewFile file;
  ASSERT_EQ(file.Begin("out/MAP1.EGA"), kOk);
  EXPECT_FALSE(fs::exists("out/MAP1.EGA")) << "nothing under the name before the commit";
  ASSERT_EQ(file.Write(std::string_view("first ")), kOk);
  ASSERT_EQ(file.Write(std::string_view("second")), kOk);
  // Set after the last write, because a later write would move the modification time again; the
  // rename in Commit keeps it.
  ASSERT_EQ(file.SetModificationTime(700000000), kOk);
  const DosError committed = file.Commit();
  // The mask belongs to the whole process, so it is put back before the ASSERT on the commit,
  // which leaves the test at once when it fails.
  umask(old_mask);
  ASSERT_EQ(committed, kOk);
  EXPECT_EQ(ReadWholeFile("out/MAP1.EGA"), "first second");
  EXPECT_EQ(Entries("out"), std::set<std::string>{"MAP1.EGA"});
  struct stat st;
  ASSERT_EQ(stat("out/MAP1.EGA", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(st.st_mtime, 700000000);
  // Commit takes the identity from the open temporary before renaming it. The rename keeps the
  // inode, so the target name must lead to the same identity.
  EXPECT_EQ(IdentityOfPath("out/MAP1.EGA"), file.identity());
}

// Each case is refused in Begin, before a temporary is created, so the listing must be the same
// before and after. The link that leads nowhere matters most: following it would find no file and
// could create elsewhere/victim, yet the link itself already holds the name.
TEST_F(NewFileTest, WhatHoldsTheNameInAnyLetterCaseIsLeftAsItIs) {
  fs::create_directory("elsewhere");
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* target;
    const char* reason;
  };
  const Case cases[] = {
      {"a file", [] { WriteFile("MAP1.EGA", "map"); }, "MAP1.EGA", "exists"},
      {"another letter case", [] { WriteFile("map1.ega", "map"); }, "MAP1.EGA", "exists as map1.ega"},
      {"a link to a file", [] { ASSERT_EQ(symlink("elsewhere/file", "MAP1.EGA"), 0); }, "MAP1.EGA", "exists"},
      {"a link that leads nowhere", [] { ASSERT_EQ(symlink("elsewhere/victim", "MAP1.EGA"), 0); }, "MAP1.EGA",
       "exists"},
      {"a directory", [] { fs::create_directory("MAP1.EGA"); }, "MAP1.EGA", "exists"},
  };
  WriteFile("elsewhere/file", "kept");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(".")) {
      // For a link, remove_all removes the link and not what it leads to, so elsewhere/file lasts
      // through all the cases.
      if (entry.path().filename() != "elsewhere") fs::remove_all(entry.path());
    }
    c.make();
    const std::set<std::string> before = Entries();
    std::string reason;
    EXPECT_EQ(WriteNewFile(c.target, Bytes("new"), &reason), kFileExists);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(Entries("elsewhere"), std::set<std::string>{"file"}) << "nothing made through a link";
    EXPECT_EQ(ReadWholeFile("elsewhere/file"), "kept");
  }
}

// Begin finds the name free, so only the second check, in Commit, can refuse. Where letter case
// counts, a rename that never replaces would not notice sol1.dat, since SOL1.DAT itself is still
// free.
TEST_F(NewFileTest, ANameTakenBetweenBeginAndCommitIsNotReplaced) {
  NewFile file;
  ASSERT_EQ(file.Begin("SOL1.DAT"), kOk);
  ASSERT_EQ(file.Write(std::string_view("new")), kOk);
  WriteFile("sol1.dat", "theirs");
  std::string reason;
  EXPECT_EQ(file.Commit(&reason), kFileExists);
  EXPECT_EQ(reason, "exists as sol1.dat");
  EXPECT_EQ(Entries(), std::set<std::string>{"sol1.dat"});
  EXPECT_EQ(ReadWholeFile("sol1.dat"), "theirs");
}

TEST_F(NewFileTest, AFailingWriteIsReportedAndLeavesNothing) {
  // A file-size limit makes the write fail as a full disk does.
  const int status = InChild([] {
    // Going over the limit raises SIGXFSZ, which ends the process by default; ignored, it lets
    // write return an error instead. Signal setting and limit are both made in the child, so the
    // test runner keeps its own.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    NewFile file;
    if (file.Begin("MAP1.EGA") != kOk) _exit(2);
    const std::vector<uint8_t> big(8192, 0xAA);
    std::string reason;
    // The 8192 bytes are twice the limit of 4096, so the failure comes after part of the file
    // could be written, and that part must go too.
    if (file.Write(big, &reason) == kOk || reason.empty()) _exit(3);
    // The failed Write has already discarded the temporary and closed its descriptor, so Commit
    // must refuse and not put a cut-off file in place.
    if (file.Commit() == kOk) _exit(4);
  });
  ASSERT_TRUE(WIFEXITED(status));
  // The exit code tells which step went wrong: 2 for Begin, 3 for a Write that succeeded or gave
  // no reason, 4 for a Commit that succeeded.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(NewFileTest, ASignalRemovesTheTemporary) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const int status = InChild([sig] {
      NewFile file;
      if (file.Begin("MAP1.EGA") != kOk || file.Write(std::string_view("half")) != kOk) _exit(2);
      // The signal must end the process here, so the destructor of file never runs and only the
      // registered cleanup can remove the temporary. Reaching _exit(3) means the signal was
      // swallowed, which WIFSIGNALED then reports.
      raise(sig);
      _exit(3);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(Entries().empty());
  }
}

TEST_F(NewFileTest, AKilledWritersTemporaryIsInvisibleToSearchesAndRemovedByTheNextWriter) {
  WriteFile(".MAP1.EGA.partial-1-abcdef", "a live process's");  // pid 1 never goes away
  const int status = InChild([] {
    NewFile file;
    if (file.Begin("MAP1.EGA") != kOk || file.Write(std::string_view("half")) != kOk) _exit(2);
    // SIGKILL cannot be caught, so neither the cleanup nor a destructor runs and the temporary
    // stays on the disk.
    raise(SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(Entries().size(), 2u);
  for (const char* pattern : {"map*.ega", "sol*.dat", "*.png", "*.ega"}) {
    DirectorySearch search;
    EXPECT_EQ(search.FindFirst(pattern, kAttrAll), kNoMoreFiles) << pattern;
  }
  EXPECT_EQ(ResolveName("MAP1.EGA"), std::nullopt);

  // Begin removes the killed child's temporary, since kill(pid, 0) now fails with ESRCH. For
  // process 1 it succeeds or fails with EPERM, so that temporary is kept.
  ASSERT_EQ(WriteNewFile("MAP1.EGA", Bytes("whole")), kOk);
  EXPECT_EQ(Entries(), (std::set<std::string>{".MAP1.EGA.partial-1-abcdef", "MAP1.EGA"}));
  EXPECT_EQ(ReadWholeFile("MAP1.EGA"), "whole");
}

TEST_F(NewFileTest, TemporaryNamesAreRecognisedExactly) {
  long pid = 0;
  EXPECT_TRUE(IsTemporaryOf(".MAP1.EGA.partial-123-aB3dE9", "MAP1.EGA", &pid));
  EXPECT_EQ(pid, 123);
  // In order: no leading dot, five random characters instead of six, no process number, a letter
  // in the number, another target, a character that is not alphanumeric, other letter case, and an
  // empty stem.
  for (const char* other :
       {"MAP1.EGA.partial-123-aB3dE9", ".MAP1.EGA.partial-123-aB3dE", ".MAP1.EGA.partial--aB3dE9",
        ".MAP1.EGA.partial-12x-aB3dE9", ".MAP12.EGA.partial-123-aB3dE9", ".MAP1.EGA.partial-123-aB3d/9",
        ".map1.ega.partial-123-aB3dE9", "..partial-123-aB3dE9"}) {
    EXPECT_FALSE(IsTemporaryOf(other, "MAP1.EGA", &pid)) << other;
  }
}

// Any name the system takes is a name that can be written: the temporary of a long one is
// shortened to fit, stays hidden and ours, and a killed writer's is removed by the next writer of
// that name alone.
TEST_F(NewFileTest, ANameNearTheLimitGetsATemporaryThatFits) {
  const long name_max = pathconf(".", _PC_NAME_MAX);
  ASSERT_GE(name_max, 64);
  // The suffix takes up to 26 characters (9 for the marker, 10 for the process number, a dash, 6
  // random) and the leading dot one more. A name of name_max - 27 is therefore the longest kept
  // whole, and name_max - 26 the first shortened. With a limit of 255 these are 228 and 229.
  for (const long length : {name_max, name_max - 1, name_max - 26, name_max - 27, name_max - 28}) {
    SCOPED_TRACE(length);
    const std::string name(static_cast<size_t>(length), 'M');
    ASSERT_EQ(WriteNewFile(name, Bytes("whole")), kOk);
    EXPECT_EQ(Entries(), (std::set<std::string>{name}));
    fs::remove(name);
  }
  const std::string name = std::string(static_cast<size_t>(name_max) - 4, 'M') + ".EGA";
  // The two names differ only in their last four characters, which shortening cuts off, so their
  // stems begin alike and only the hash of the whole name tells them apart.
  const std::string twin = std::string(static_cast<size_t>(name_max) - 4, 'M') + ".PNG";
  for (const std::string& target : {name, twin}) {
    const int status = InChild([&] {
      NewFile file;
      if (file.Begin(target) != kOk || file.Write(std::string_view("half")) != kOk) _exit(2);
      raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  const std::set<std::string> left = Entries();
  ASSERT_EQ(left.size(), 2u);
  long pid = 0;
  for (const std::string& entry : left) {
    EXPECT_EQ(entry[0], '.');
    EXPECT_LE(entry.size(), static_cast<size_t>(name_max));
    EXPECT_NE(entry.find(".partial-"), std::string::npos) << entry;
    // Exactly one of the two must hold: each temporary belongs to one target and not to the other.
    EXPECT_NE(IsTemporaryOf(entry, name, &pid), IsTemporaryOf(entry, twin, &pid)) << entry;
  }
  ASSERT_EQ(WriteNewFile(name, Bytes("whole")), kOk);
  const std::set<std::string> after = Entries();
  EXPECT_EQ(after.size(), 2u);
  EXPECT_TRUE(after.contains(name));
  for (const std::string& entry : after) {
    if (entry != name) {
      EXPECT_TRUE(IsTemporaryOf(entry, twin, &pid)) << "only the twin's is left";
    }
  }
}

// New files one after another cost no reading of the whole directory each: the test for the name
// in any letter case goes through the directory's index, here and in another directory, and still
// sees what another process made in between, and a stale temporary the next writer must remove.
TEST_F(NewFileTest, NewFilesInALargeDirectoryReadItOnce) {
  fs::create_directory("out");
  for (const std::string dir : {".", "out"}) {
    SCOPED_TRACE(dir);
    for (int i = 0; i < 3000; ++i) WriteFile(dir + "/SOL" + std::to_string(i) + ".DAT", "");
    // Counted after the 3000 files are made, so the difference covers only the writers below: one
    // read for the first of them and none for the 199 after it.
    const uint64_t reads = DirectoryIndexReads();
    for (int i = 0; i < 200; ++i)
      ASSERT_EQ(WriteNewFile(dir + "/MAP" + std::to_string(i) + ".png", Bytes("p")), kOk);
    EXPECT_EQ(DirectoryIndexReads() - reads, 1u);
    // Made by another process meanwhile (as far as the index can tell: not through NewFile).
    WriteFile(dir + "/OTHER.PNG", "theirs");
    // The number has nine digits, within the ten that IsTemporaryOf accepts, but lies above any
    // process number Linux gives out, so its process counts as gone.
    WriteFile(dir + "/.stale.png.partial-999999999-abcdef", "killed writer's");
    std::string reason;
    EXPECT_EQ(WriteNewFile(dir + "/other.png", Bytes("ours"), &reason), kFileExists);
    EXPECT_EQ(reason, "exists as OTHER.PNG");
    EXPECT_EQ(WriteNewFile(dir + "/SOL7.dat", Bytes("ours"), &reason), kFileExists);
    EXPECT_EQ(reason, "exists as SOL7.DAT");
    ASSERT_EQ(WriteNewFile(dir + "/stale.png", Bytes("ours")), kOk);
    EXPECT_FALSE(fs::exists(dir + "/.stale.png.partial-999999999-abcdef"));
    EXPECT_EQ(DirectoryIndexReads() - reads, 1u);
  }
}

TEST_F(NewFileTest, ReplaceModeReplacesOnlyWhatTheRuleApprovesAndALinkAsALink) {
  fs::create_directory("elsewhere");
  WriteFile("elsewhere/old.png", "old");
  ASSERT_EQ(symlink("elsewhere/old.png", "out.png"), 0);
  std::vector<std::string> judged;
  const ReplacementRule approve = [&](const std::string& path, std::string*) {
    judged.push_back(path);
    return true;
  };
  ASSERT_EQ(WriteNewFile("out.png", Bytes("new"), nullptr, approve), kOk);
  EXPECT_FALSE(fs::is_symlink("out.png"));
  EXPECT_EQ(ReadWholeFile("out.png"), "new");
  EXPECT_EQ(ReadWholeFile("elsewhere/old.png"), "old") << "the link's target is never written";
  // CheckTarget runs in both steps and hands the rule the target path as the caller gave it, so a
  // rule must expect to be asked twice for one file.
  EXPECT_EQ(judged, (std::vector<std::string>{"out.png", "out.png"})) << "judged at Begin and at Commit";

  const ReplacementRule refuse = [](const std::string&, std::string* why) {
    *why = "is read-only";
    return false;
  };
  std::string reason;
  EXPECT_EQ(WriteNewFile("out.png", Bytes("newer"), &reason, refuse), kFileExists);
  EXPECT_EQ(reason, "is read-only");
  EXPECT_EQ(ReadWholeFile("out.png"), "new");
  // CheckTarget looks for another letter case before it asks the rule, so even a rule that
  // approves everything cannot let this through.
  EXPECT_EQ(WriteNewFile("OUT.PNG", Bytes("newer"), &reason, approve), kFileExists)
      << "another letter case is never replaced";
  EXPECT_EQ(reason, "exists as out.png");
  EXPECT_EQ(Entries(), (std::set<std::string>{"elsewhere", "out.png"}));
}

TEST_F(NewFileTest, DirectoriesAreNeverMadeThroughALinkThatLeadsNowhere) {
  ASSERT_EQ(CreateDirectories("a/b/c"), kOk);
  EXPECT_TRUE(fs::is_directory("a/b/c"));
  // The last prefix tried ends in "/" and is skipped, and the directories already there count as
  // made, so repeating the call succeeds.
  ASSERT_EQ(CreateDirectories("a/b/c/"), kOk);
  ASSERT_EQ(symlink("victim", "frames"), 0);
  WriteFile("file", "x");
  std::string reason;
  // mkdir fails with EEXIST on the link itself, and stat then finds nothing behind it, which gives
  // the refusal.
  EXPECT_EQ(CreateDirectories("frames", &reason), kPathNotFound);
  EXPECT_EQ(reason, "frames is not a directory");
  // Fails at the first component: "file" exists but is not a directory, so "file/sub" is never
  // tried.
  EXPECT_EQ(CreateDirectories("file/sub", &reason), kPathNotFound);
  EXPECT_FALSE(fs::exists("victim"));
  EXPECT_EQ(CreateDirectories(""), kPathNotFound);
}

}  // namespace
}  // namespace platform
