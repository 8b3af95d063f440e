// Tests of the DOS file services: search pattern, case and order; name resolution among case
// twins; the text line rules; reads, seeks and dates; no-replace renames; deletes as root; program
// execution; what a delete refuses; the errno table.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/fault_injection.h"
#include "platform/test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::AgeCurrentDirectory;
using testing::MakeReadOnly;
using testing::ReadWholeFile;
using testing::TempDirTest;
using testing::WriteFile;

// ---- Patterns and names ----------------------------------------------------------------------

TEST(MatchesPatternTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"map*.ega", "MAP1.EGA", true},
      {"map*.ega", "map12.ega", true},
      {"map*.ega", "Map$1F.Ega", true},
      {"map*.ega", "MAP.EGA", true},
      {"map*.ega", "MAP1.EGAX", false},
      {"map*.ega", "XMAP1.EGA", false},
      {"map*.ega", "MAP1.OLD", false},
      {"map*.ega", "MAP1.X.EGA", true},
      {"sol*.dat", "SOL12.DAT", true},
      {"sol*.dat", "SOL12.DA", false},
      {"*", "anything", true},
      {"*", "", true},
      {"?AP1.EGA", "MAP1.EGA", true},
      {"?AP1.EGA", "AP1.EGA", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"", "", true},
      {"", "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

TEST(ToUpperAsciiTest, OnlyLettersChange) {
  EXPECT_EQ(ToUpperAscii("map12.ega"), "MAP12.EGA");
  EXPECT_EQ(ToUpperAscii(std::string("a\xe4z{\x01", 5)), std::string("A\xe4Z{\x01", 5));
}

// The word-wide capitalisation agrees with the byte-wide one for every byte value in every lane,
// whatever its neighbours (a borrow or carry between lanes would show as a wrong neighbour).
TEST(ToUpperAsciiTest, EightBytesAtOnceAgreeWithOneByOne) {
  for (unsigned value = 0; value < 256; ++value) {
    for (const uint64_t neighbours : {uint64_t{0}, ~uint64_t{0}, uint64_t{0x6160617A7B5A407Fu}}) {
      for (int lane = 0; lane < 8; ++lane) {
        const uint64_t word =
            (neighbours & ~(uint64_t{0xFF} << (8 * lane))) | (uint64_t{value} << (8 * lane));
        uint64_t expected = 0;
        for (int b = 0; b < 8; ++b) {
          const auto byte = static_cast<char>((word >> (8 * b)) & 0xFF);
          expected |= uint64_t{static_cast<unsigned char>(platform::ToUpperAscii(byte))} << (8 * b);
        }
        ASSERT_EQ(platform::ToUpperAscii8(word), expected) << std::hex << word;
      }
    }
  }
}

class FilesTest : public TempDirTest {};

std::vector<std::string> SearchDiskNames(std::string_view pattern, uint8_t mask) {
  std::vector<std::string> names;
  DirectorySearch search;
  for (DosError err = search.FindFirst(pattern, mask); err == kOk; err = search.FindNext()) {
    names.push_back(search.found().name + "=" + search.found().disk_name);
  }
  return names;
}

TEST_F(FilesTest, SearchMatchesInAnyCaseInByteOrderOfCapitals) {
  for (const char* name : {"map2.ega", "MAP10.EGA", "map1.EGA", "Map1.ega", "map7.old", "sol1.dat"}) {
    WriteFile(name, "x");
  }
  fs::create_directory("MAP3.EGA");
  EXPECT_EQ(SearchDiskNames("map*.ega", kAttrAll),
            (std::vector<std::string>{"MAP1.EGA=Map1.ega", "MAP1.EGA=map1.EGA", "MAP10.EGA=MAP10.EGA",
                                      "MAP2.EGA=map2.ega", "MAP3.EGA=MAP3.EGA"}));
  // Without the directory bit the directory is left out.
  EXPECT_EQ(SearchDiskNames("map*.ega", kAttrReadOnly | kAttrArchive),
            (std::vector<std::string>{"MAP1.EGA=Map1.ega", "MAP1.EGA=map1.EGA", "MAP10.EGA=MAP10.EGA",
                                      "MAP2.EGA=map2.ega"}));
  EXPECT_EQ(SearchDiskNames("SOL*.DAT", kAttrAll), (std::vector<std::string>{"SOL1.DAT=sol1.dat"}));
}

// The order is decided on the first 8 capitalised bytes first, then on the rest: names that agree
// there, differ only beyond, or end within them, and bytes above 7Fh, against the plain rule.
TEST_F(FilesTest, SearchOrderHoldsBeyondTheFirstEightBytes) {
  std::vector<std::string> names = {
      "MAP12345.EGA",      "map12345.ega", "Map12345.Ega",    "MAP1234.EGA",     "MAP1234",
      "MAP12345",          "map1234a.ega", "MAP1234B.EGA",    "MAP1234_.EGA",    "MAP",
      "MAPMAPMAP",         "mapmapmaP",    "MAP1234\xE9.EGA", "MAP1234\x7F.EGA", "MAP12345678901.EGA",
      "map12345678901.EGa"};
  const auto check = [&] {
    std::vector<std::pair<std::string, std::string>> expected;
    for (const std::string& name : names) expected.emplace_back(ToUpperAscii(name), name);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> want;
    for (const auto& [upper, disk] : expected) want.push_back(upper + "=" + disk);
    EXPECT_EQ(SearchDiskNames("*", kAttrAll), want);
  };
  for (const std::string& name : names) WriteFile(name, "x");
  check();
  // Many names, sorted another way than a few: short and long ones, letters in both cases, bytes
  // above 7Fh, and many that share their first 8 bytes.
  std::mt19937 rng(7);
  const std::string letters = "aAmMpP0123456789._\xE9\x7F";
  while (names.size() < 400) {
    std::string name = rng() % 2 == 0 ? "map1234" : "";
    const size_t length = 1 + rng() % 14;
    while (name.size() < length + (name.empty() ? 0 : 7)) name += letters[rng() % letters.size()];
    if (std::find(names.begin(), names.end(), name) != names.end() || name == "." || name == "..") continue;
    names.push_back(name);
    WriteFile(name, "x");
  }
  check();
  // found() holds the current entry, and the last one stays after the end.
  DirectorySearch search;
  ASSERT_EQ(search.FindFirst("map1234?.ega", kAttrAll), kOk);
  EXPECT_EQ(search.found().name + "=" + search.found().disk_name, "MAP12345.EGA=MAP12345.EGA");
  while (search.FindNext() == kOk) {
  }
  EXPECT_EQ(search.found().name + "=" + search.found().disk_name, "MAP1234\xE9.EGA=MAP1234\xE9.EGA");
}

// A pattern of one '*' is matched by its two ends: it must admit exactly what MatchesPattern does,
// ends that meet or would overlap, empty ends and patterns of other shapes included.
TEST_F(FilesTest, SearchAdmitsWhatThePatternMatches) {
  const std::vector<std::string> names = {"MAP.EGA",
                                          "map1.ega",
                                          "MAPEGA",
                                          "MAP1.EG",
                                          "AMAP1.EGA",
                                          "map1.ega.ega",
                                          "aba",
                                          "ab",
                                          "a",
                                          "Ma.EgA",
                                          "MAP1.EGA.OLD",
                                          "map123456789.ega",
                                          "Map12345678.EGA",
                                          "\xE9map.ega\xE9"};
  for (const std::string& name : names) WriteFile(name, "x");
  for (const std::string_view pattern :
       {"map*.ega", "MAP*.EGA", "*.ega", "map*", "*", "a*a", "ab*ba", "aba*", "*a", "m?p*.ega", "map*.*",
        "*map*", "map12345*", "map123456*.ega", "*45678.ega", "*345678.ega", "\xE9*\xE9", "*"}) {
    std::vector<std::string> want;
    for (const std::string& name : names) {
      if (MatchesPattern(pattern, name)) want.push_back(name);
    }
    std::vector<std::string> got;
    DirectorySearch search;
    for (DosError err = search.FindFirst(pattern, kAttrAll); err == kOk; err = search.FindNext()) {
      got.push_back(search.found().disk_name);
    }
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << pattern;
  }
}

TEST_F(FilesTest, SearchAttributesAndHiddenNames) {
  WriteFile("plain", "x");
  WriteFile("locked", "x");
  MakeReadOnly("locked");
  WriteFile(".hidden", "x");
  fs::create_directory("dir");
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);

  DirectorySearch search;
  std::vector<std::string> seen;
  for (DosError err = search.FindFirst("*", kAttrAll); err == kOk; err = search.FindNext()) {
    seen.push_back(search.found().disk_name + ":" + std::to_string(search.attributes()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      ".hidden:" + std::to_string(kAttrHidden | kAttrArchive),
                      "dangling:" + std::to_string(kAttrSystem),
                      "dir:" + std::to_string(kAttrDirectory),
                      "fifo:" + std::to_string(kAttrSystem),
                      "locked:" + std::to_string(kAttrReadOnly | kAttrArchive),
                      "plain:" + std::to_string(kAttrArchive),
                  }));
  // Without hidden, system and directory bits only the ordinary files come back.
  EXPECT_EQ(SearchDiskNames("*", kAttrReadOnly | kAttrArchive),
            (std::vector<std::string>{"LOCKED=locked", "PLAIN=plain"}));
}

TEST_F(FilesTest, SearchWithoutMatchAndPastTheEnd) {
  WriteFile("map1.ega", "x");
  DirectorySearch search;
  EXPECT_EQ(search.FindFirst("sol*.dat", kAttrAll), kNoMoreFiles);
  EXPECT_EQ(search.found().name, "");
  EXPECT_EQ(search.FindNext(), kNoMoreFiles);
  ASSERT_EQ(search.FindFirst("map*.ega", kAttrAll), kOk);
  EXPECT_EQ(search.FindNext(), kNoMoreFiles);
  EXPECT_EQ(search.FindNext(), kNoMoreFiles);
  EXPECT_EQ(search.found().disk_name, "map1.ega");
}

TEST_F(FilesTest, ResolveNamePrefersExactSpellingThenSmallestName) {
  WriteFile("map1.ega", "lower");
  WriteFile("MAP1.EGA", "upper");
  WriteFile("Sol2.Dat", "x");
  EXPECT_EQ(ResolveName("map1.ega"), "map1.ega");
  EXPECT_EQ(ResolveName("MAP1.EGA"), "MAP1.EGA");
  EXPECT_EQ(ResolveName("Map1.Ega"), "MAP1.EGA");  // "MAP1.EGA" < "map1.ega" in byte order
  EXPECT_EQ(ResolveName("SOL2.DAT"), "Sol2.Dat");
  EXPECT_EQ(ResolveName("sol3.dat"), std::nullopt);
  for (const std::string_view bad : {std::string_view(""), std::string_view("x/map1.ega"),
                                     std::string_view("map1.ega\0", 9), std::string_view("/")}) {
    EXPECT_EQ(ResolveName(bad), std::nullopt) << bad;
  }
  // A '/' or a NUL anywhere in a name makes it no name, whatever its length; 255 bytes is the most.
  for (const char c : {'/', '\0'}) {
    for (size_t length = 1; length <= 20; ++length) {
      for (size_t at = 0; at < length; ++at) {
        std::string name(length, 'a');
        name[at] = c;
        EXPECT_EQ(File().Open(name, 1), kPathNotFound) << at << " of " << length;
      }
    }
  }
  WriteFile(std::string(255, 'n'), "x");
  EXPECT_EQ(ResolveName(std::string(255, 'N')), std::string(255, 'n'));
  EXPECT_EQ(ResolveName(std::string(256, 'n')), std::nullopt);
}

TEST_F(FilesTest, IndexFollowsChangesMadeByOthers) {
  WriteFile("alpha.txt", "a");
  AgeCurrentDirectory();  // the index built now is trusted...
  EXPECT_EQ(ResolveName("ALPHA.TXT"), "alpha.txt");
  fs::rename("alpha.txt", "Beta.txt");  // ...until the directory changes
  EXPECT_EQ(ResolveName("ALPHA.TXT"), std::nullopt);
  EXPECT_EQ(ResolveName("BETA.TXT"), "Beta.txt");
  AgeCurrentDirectory();
  EXPECT_EQ(ResolveName("BETA.TXT"), "Beta.txt");
  WriteFile("GAMMA.txt", "g");
  EXPECT_EQ(ResolveName("gamma.TXT"), "GAMMA.txt");
}

TEST_F(FilesTest, OwnRenamesAndDeletesKeepTheIndexRight) {
  WriteFile("map5.ega", "5");
  WriteFile("map6.ega", "6");
  AgeCurrentDirectory();
  ASSERT_EQ(ResolveName("MAP5.EGA"), "map5.ega");  // index built and trusted
  ASSERT_EQ(RenameFile("MAP5.EGA", "map5.old"), kOk);
  EXPECT_EQ(ResolveName("MAP5.EGA"), std::nullopt);
  EXPECT_EQ(ResolveName("MAP5.OLD"), "map5.old");
  ASSERT_EQ(DeleteFile("MAP6.EGA"), kOk);
  EXPECT_EQ(ResolveName("MAP6.EGA"), std::nullopt);
  EXPECT_EQ(SearchDiskNames("*", kAttrAll), (std::vector<std::string>{"MAP5.OLD=map5.old"}));
}

// Turns the directory index's change notification off for its lifetime, and drops the index read
// with it, as a file system without notification has it.
struct WithoutNotification {
  WithoutNotification() {
    std::string error;
    EXPECT_TRUE(SetFaultPlan("watch:1+:24", &error)) << error;
    fs::create_directory("sub");
    fs::current_path("sub");  // another directory: the index is read again, unwatched
    ResolveName("x");
    fs::current_path("..");
    fs::remove("sub");
  }
  ~WithoutNotification() {
    std::string error;
    SetFaultPlan("", &error);
  }
};

// Sets the current directory's modification time to now + offset_ms, with the nanoseconds given.
void StampCurrentDirectory(int64_t offset_ms, long nanoseconds) {
  timespec now;
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
  const timespec stamp = {static_cast<time_t>(now.tv_sec + offset_ms / 1000), nanoseconds};
  const timespec times[2] = {stamp, stamp};
  ASSERT_EQ(utimensat(AT_FDCWD, ".", times, 0), 0);
}

// Without change notification, a directory changed moments ago may change again within its time
// stamp, so the index reads it again on each use; how long depends on the stamps the file system
// keeps.
TEST_F(FilesTest, ARecentlyChangedDirectoryIsReadAgainUntilItsStampIsSettled) {
  if (!kTestSeams) GTEST_SKIP() << "needs the test seams (SOLMARK_TEST_SEAMS)";
  WithoutNotification without;
  WriteFile("MAP1.EGA", "1");
  struct Case {
    const char* what;
    int64_t offset_ms;
    long nanoseconds;
    uint64_t reads_for_two_lookups;
  };
  const Case cases[] = {
      {"a fine stamp, changed moments from now", 1000, 123'456'789, 2},
      {"a fine stamp a second old", -1000, 123'456'789, 1},
      {"a whole-second stamp a second old", -1000, 0, 2},
      {"a whole-second stamp three seconds old", -3000, 0, 1},
  };
  for (const Case& c : cases) {
    StampCurrentDirectory(c.offset_ms, c.nanoseconds);
    const uint64_t before = DirectoryIndexReads();
    EXPECT_EQ(ResolveName("map1.ega"), "MAP1.EGA") << c.what;
    EXPECT_EQ(ResolveName("map2.ega"), std::nullopt) << c.what;
    EXPECT_EQ(DirectoryIndexReads() - before, c.reads_for_two_lookups) << c.what;
  }
}

// Our own deletes and renames keep the index true without reading the directory again, even when it
// was read moments after a change (at most once more, to settle that doubt), so a run of them costs
// O(1) each; the next lookups cost no reading either.
TEST_F(FilesTest, OwnChangesInARecentlyChangedDirectoryCostNoNewReadings) {
  for (int i = 1; i <= 100; ++i) WriteFile("MAP" + std::to_string(i) + ".EGA", "x");
  StampCurrentDirectory(1000, 123'456'789);  // as if changed just now
  const uint64_t before = DirectoryIndexReads();
  for (int i = 1; i <= 50; ++i) ASSERT_EQ(DeleteFile("map" + std::to_string(i) + ".ega"), kOk) << i;
  for (int i = 51; i <= 60; ++i) {
    ASSERT_EQ(RenameFile("map" + std::to_string(i) + ".ega", "map" + std::to_string(i) + ".old"), kOk) << i;
  }
  for (int i = 1; i <= 100; ++i) EXPECT_EQ(IsPresent("map" + std::to_string(i) + ".ega"), i > 60) << i;
  EXPECT_EQ(ResolveName("MAP55.OLD"), "map55.old");
  EXPECT_LE(DirectoryIndexReads() - before, 2u);
  EXPECT_EQ(SearchDiskNames("map5*", kAttrAll),
            (std::vector<std::string>{"MAP51.OLD=map51.old", "MAP52.OLD=map52.old", "MAP53.OLD=map53.old",
                                      "MAP54.OLD=map54.old", "MAP55.OLD=map55.old", "MAP56.OLD=map56.old",
                                      "MAP57.OLD=map57.old", "MAP58.OLD=map58.old", "MAP59.OLD=map59.old"}));
}

// While another process keeps changing the directory, lookups in other letters follow it without
// reading it again: the index takes the changes from the system's notifications.
TEST_F(FilesTest, IndexFollowsAChangingDirectoryWithoutReadingItAgain) {
  for (int i = 1; i <= 200; ++i) WriteFile("MAP" + std::to_string(i) + ".EGA", "x");
  ASSERT_EQ(ResolveName("map1.ega"), "MAP1.EGA");
  const uint64_t before = DirectoryIndexReads();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int n = 0; !stop; ++n) {
      const std::string name = "Churn" + std::to_string(n % 50) + ".tmp";
      if (n % 100 < 50) {
        WriteFile(name, "c");
      } else {
        fs::remove(name);
      }
    }
  });
  for (int round = 0; round < 20; ++round) {
    for (int i = 1; i <= 200; ++i) {
      ASSERT_EQ(ResolveName("map" + std::to_string(i) + ".ega"), "MAP" + std::to_string(i) + ".EGA");
      ASSERT_EQ(ResolveName("sol" + std::to_string(i) + ".dat"), std::nullopt);
    }
    WriteFile("Fresh" + std::to_string(round) + ".Txt", "f");  // made behind the index's back
    EXPECT_EQ(ResolveName("FRESH" + std::to_string(round) + ".TXT"),
              "Fresh" + std::to_string(round) + ".Txt");
  }
  stop = true;
  writer.join();
  EXPECT_LE(DirectoryIndexReads() - before, 3u);
}

// The one deletion that tests its reason just before it acts deletes exactly the spelling given.
TEST_F(FilesTest, DeleteFileIfTestsItsReasonLast) {
  WriteFile("SOL1.DAT", "1");
  WriteFile("SOL2.DAT", "2");
  WriteFile("sol3.dat", "3");
  WriteFile("SOL4.DAT", "4");
  MakeReadOnly("SOL4.DAT");
  struct Case {
    const char* name;
    bool reason;
    DosError result;
    bool asked;
  };
  const Case cases[] = {
      {"SOL1.DAT", true, kOk, true},
      {"SOL2.DAT", false, kAccessDenied, true},
      {"SOL3.DAT", true, kFileNotFound, false},  // another spelling is never taken in its place
      {"SOL4.DAT", true, kAccessDenied, false},  // read-only: refused before the reason is asked
      {"SOL5.DAT", true, kFileNotFound, false},
  };
  for (const Case& c : cases) {
    bool asked = false;
    EXPECT_EQ(DeleteFileIf(c.name,
                           [&] {
                             asked = true;
                             return c.reason;
                           }),
              c.result)
        << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
  }
  EXPECT_EQ(SearchDiskNames("*", kAttrAll),
            (std::vector<std::string>{"SOL2.DAT=SOL2.DAT", "SOL3.DAT=sol3.dat", "SOL4.DAT=SOL4.DAT"}));
}

// A search that admits everything looks attributes up only when asked, and then as they are now.
TEST_F(FilesTest, SearchAttributesAsFoundOrAsNow) {
  WriteFile("plain", "x");
  WriteFile("locked", "x");
  MakeReadOnly("locked");
  DirectorySearch filtered;
  ASSERT_EQ(filtered.FindFirst("locked", kAttrReadOnly | kAttrArchive), kOk);
  DirectorySearch all;
  ASSERT_EQ(all.FindFirst("*", kAttrAll), kOk);
  ASSERT_EQ(all.found().disk_name, "locked");
  ASSERT_EQ(DeleteFile("plain"), kOk);
  fs::permissions("locked", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(filtered.attributes(), kAttrReadOnly | kAttrArchive);  // as the filter found it
  EXPECT_EQ(all.attributes(), kAttrArchive);                       // looked up now
  ASSERT_EQ(all.FindNext(), kOk);
  EXPECT_EQ(all.found().disk_name, "plain");
  EXPECT_EQ(all.attributes(), 0);  // gone meanwhile
  EXPECT_EQ(DirectorySearch().attributes(), 0);
}

TEST_F(FilesTest, PresenceMeansOpenableForReading) {
  WriteFile("map1.ega", "x");
  WriteFile("locked.ega", "x");
  MakeReadOnly("locked.ega");
  fs::create_directory("dir.ega");
  ASSERT_EQ(symlink("map1.ega", "link.ega"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling.ega"), 0);
  ASSERT_EQ(mkfifo("fifo.ega", 0644), 0);  // must not be waited on
  EXPECT_TRUE(IsPresent("MAP1.EGA"));
  EXPECT_TRUE(IsPresent("locked.ega"));
  EXPECT_TRUE(IsPresent("LINK.EGA"));
  EXPECT_FALSE(IsPresent("dir.ega"));
  EXPECT_FALSE(IsPresent("dangling.ega"));
  EXPECT_FALSE(IsPresent("fifo.ega"));
  EXPECT_FALSE(IsPresent("map2.ega"));
  // A regular file is one whether or not it can be opened.
  for (const char* name : {"MAP1.EGA", "locked.ega", "LINK.EGA"}) EXPECT_TRUE(IsRegularFile(name)) << name;
  for (const char* name : {"dir.ega", "dangling.ega", "fifo.ega", "map2.ega", ""}) {
    EXPECT_FALSE(IsRegularFile(name)) << name;
  }
}

// The listing answers for every spelling, with IsRegularFile's meaning: an unreadable file and a
// link to a file are files; a directory, a FIFO and a link that leads nowhere are not, and a
// directory does not hide a file spelt otherwise. A run of lookups reads the directory no more.
TEST_F(FilesTest, ListedRegularFileAnswersFromTheListing) {
  WriteFile("MAP1.EGA", "x");
  WriteFile("map2.ega", "x");
  WriteFile("MAP3.EGA", "x");
  ASSERT_EQ(chmod("MAP3.EGA", 0), 0);
  fs::create_directory("MAP4.EGA");
  ASSERT_EQ(symlink("MAP1.EGA", "Map5.Ega"), 0);
  ASSERT_EQ(symlink("nowhere", "MAP6.EGA"), 0);
  ASSERT_EQ(mkfifo("MAP7.EGA", 0644), 0);
  fs::create_directory("MAP8.EGA");
  WriteFile("map8.ega", "x");
  AgeCurrentDirectory();
  ASSERT_EQ(DirectorySearch().FindFirst("*", kAttrAll), kOk);  // the index of this directory
  struct Case {
    const char* name;
    bool file;
  };
  const Case cases[] = {
      {"MAP1.EGA", true},  {"map1.ega", true},  {"MAP2.EGA", true},  {"MAP3.EGA", true},
      {"MAP4.EGA", false}, {"MAP5.EGA", true},  {"MAP6.EGA", false}, {"MAP7.EGA", false},
      {"MAP8.EGA", true},  {"MAP9.EGA", false}, {"", false},         {"a/b", false},
  };
  const uint64_t before = DirectoryIndexReads();
  for (int round = 0; round < 100; ++round) {
    for (const Case& c : cases) ASSERT_EQ(ListedRegularFile(c.name), c.file) << c.name;
  }
  EXPECT_EQ(DirectoryIndexReads(), before);
  // Our own changes are in the index at once.
  ASSERT_EQ(RenameFile("MAP1.EGA", "MAP1.OLD"), kOk);
  EXPECT_FALSE(ListedRegularFile("map1.ega"));
  EXPECT_TRUE(ListedRegularFile("map1.old"));
  ASSERT_EQ(DeleteFile("map2.ega"), kOk);
  EXPECT_FALSE(ListedRegularFile("MAP2.EGA"));
}

// Changes made behind the index's back are seen once its trust of 10 ms has run out, with
// notification and without.
TEST_F(FilesTest, ListedRegularFileSeesOthersChangesAfterItsTrust) {
  for (const bool notified : {true, false}) {
    if (!notified && !kTestSeams) GTEST_SKIP() << "unnotified: needs the test seams (SOLMARK_TEST_SEAMS)";
    std::optional<WithoutNotification> without;
    if (!notified) without.emplace();
    WriteFile("MAP1.EGA", "x");
    AgeCurrentDirectory();
    ASSERT_EQ(DirectorySearch().FindFirst("*", kAttrAll), kOk);
    EXPECT_TRUE(ListedRegularFile("map1.ega")) << notified;
    EXPECT_FALSE(ListedRegularFile("map2.ega")) << notified;
    fs::rename("MAP1.EGA", "map2.ega");
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    EXPECT_FALSE(ListedRegularFile("map1.ega")) << notified;
    EXPECT_TRUE(ListedRegularFile("MAP2.EGA")) << notified;
    fs::remove("map2.ega");
  }
}

// ---- File ------------------------------------------------------------------------------------

TEST_F(FilesTest, OpenFailures) {
  fs::create_directory("dir");
  WriteFile("locked", "x");
  MakeReadOnly("locked");
  File file;
  EXPECT_EQ(file.Open("missing", 1), kFileNotFound);
  EXPECT_EQ(file.Open("dir", 1), kAccessDenied);
  EXPECT_EQ(file.Open("sub/locked", 1), kPathNotFound);
  EXPECT_EQ(file.Open("locked", 0), kInvalidAccess);
  EXPECT_FALSE(file.is_open());
  uint8_t byte;
  EXPECT_EQ(file.Read(&byte, 1), kInvalidHandle);
  EXPECT_EQ(file.Close(), kInvalidHandle);
  EXPECT_EQ(file.Open("LOCKED", 1), kOk);
  EXPECT_EQ(file.Close(), kOk);
  EXPECT_EQ(file.Close(), kInvalidHandle);
}

TEST_F(FilesTest, ReadsInRecordsShortReadIs100) {
  WriteFile("data", "0123456789");
  File file;
  ASSERT_EQ(file.Open("DATA", 4), kOk);
  int64_t records = 0;
  ASSERT_EQ(file.Size(&records), kOk);
  EXPECT_EQ(records, 2);
  char buf[16] = {};
  ASSERT_EQ(file.Read(buf, 2), kOk);
  EXPECT_EQ(std::string(buf, 8), "01234567");
  EXPECT_EQ(file.Read(buf, 1), kDiskReadError);  // 2 of 4 bytes
  EXPECT_EQ(std::string(buf, 2), "89");
  uint32_t got = 99;
  EXPECT_EQ(file.Read(buf, 1, &got), kOk);
  EXPECT_EQ(got, 0u);

  ASSERT_EQ(file.Seek(1), kOk);
  ASSERT_EQ(file.Read(buf, 3, &got), kOk);
  EXPECT_EQ(got, 1u);  // one whole record, then the two bytes of a partial one
  EXPECT_EQ(std::string(buf, 6), "456789");
}

TEST_F(FilesTest, SeekPastEndAndBeforeStartReadNothing) {
  WriteFile("short", std::string(50, 'x'));  // shorter than a 128-byte trailer
  File file;
  ASSERT_EQ(file.Open("short", 1), kOk);
  int64_t size = 0;
  ASSERT_EQ(file.Size(&size), kOk);
  char buf[128];
  uint32_t got = 99;
  for (const int64_t position : {size - 128, int64_t{-1}, int64_t{1000}, INT64_MAX, INT64_MIN}) {
    ASSERT_EQ(file.Seek(position), kOk) << position;
    EXPECT_EQ(file.Read(buf, 128, &got), kOk) << position;
    EXPECT_EQ(got, 0u) << position;
    EXPECT_EQ(file.Read(buf, 1), kDiskReadError) << position;
  }
  File big_records;
  ASSERT_EQ(big_records.Open("short", 0x80000000u), kOk);
  EXPECT_EQ(big_records.Seek(INT64_MAX), kOk);  // the byte position saturates, never wraps
  EXPECT_EQ(big_records.Read(buf, 1, &got), kOk);
  EXPECT_EQ(got, 0u);
}

// ---- Dates -----------------------------------------------------------------------------------

class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
  }
  ~TimeZone() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
  }

 private:
  std::string old_;
};

constexpr uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day) << 16) |
         static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(PackDosTimeTest, LocalTimeAndClamps) {
  struct Case {
    const char* tz;
    int64_t unix_seconds;
    uint32_t packed;
  };
  const Case cases[] = {
      {"UTC0", 773757296, Packed(1994, 7, 9, 12, 34, 56)},
      {"UTC0", 773757297, Packed(1994, 7, 9, 12, 34, 56)},  // odd seconds round down
      {"XST-9", 773784000, Packed(1994, 7, 10, 5, 0, 0)},   // UTC+9 crosses midnight
      {"XST+5", 773784000, Packed(1994, 7, 9, 15, 0, 0)},
      {"UTC0", 315532800, Packed(1980, 1, 1, 0, 0, 0)},
      {"UTC0", 315532799, Packed(1980, 1, 1, 0, 0, 0)},  // 1979 clamps to the first DOS date
      {"UTC0", 0, Packed(1980, 1, 1, 0, 0, 0)},
      {"UTC0", -5000000000, Packed(1980, 1, 1, 0, 0, 0)},
      {"UTC0", INT64_MIN, Packed(1980, 1, 1, 0, 0, 0)},
      {"UTC0", 4354819199, Packed(2107, 12, 31, 23, 59, 58)},
      {"UTC0", 4354819200, Packed(2107, 12, 31, 23, 59, 58)},  // 2108 clamps to the last
      {"UTC0", INT64_MAX, Packed(2107, 12, 31, 23, 59, 58)},
  };
  for (const Case& c : cases) {
    TimeZone zone(c.tz);
    EXPECT_EQ(PackDosTime(c.unix_seconds), c.packed) << c.tz << " " << c.unix_seconds;
  }
}

// Under a hold the zone stays the one TZ named when the hold began; afterwards TZ counts again.
TEST(PackDosTimeTest, AHoldKeepsTheZoneUntilItEnds) {
  TimeZone utc("UTC0");
  const uint32_t at_utc = Packed(1994, 7, 9, 12, 34, 56);
  {
    const TimeZoneHold hold;
    TimeZone east("XST-9");
    EXPECT_EQ(PackDosTime(773757296), at_utc);
    {
      const TimeZoneHold nested;
      EXPECT_EQ(PackDosTime(773757296), at_utc);
    }
    EXPECT_EQ(PackDosTime(773757296), at_utc);
  }
  TimeZone east("XST-9");
  EXPECT_EQ(PackDosTime(773757296), Packed(1994, 7, 9, 21, 34, 56));
}

TEST_F(FilesTest, GetTimeIsTheModificationTime) {
  TimeZone zone("UTC0");
  WriteFile("map1.ega", "x");
  const timespec times[2] = {{773757296, 0}, {773757296, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "map1.ega", times, 0), 0);
  File file;
  ASSERT_EQ(file.Open("MAP1.EGA", 1), kOk);
  uint32_t packed = 0;
  ASSERT_EQ(file.GetTime(&packed), kOk);
  EXPECT_EQ(packed, Packed(1994, 7, 9, 12, 34, 56));
}

// ---- Text files ------------------------------------------------------------------------------

std::vector<std::string> ReadAllLines(const std::string& content) {
  WriteFile("text.dat", content);
  TextFile text;
  EXPECT_EQ(text.Open("TEXT.DAT"), kOk);
  std::vector<std::string> lines;
  bool eof = false;
  do {  // as the configuration reader does: at least one line
    std::string line;
    EXPECT_EQ(text.ReadLine(&line), kOk);
    lines.push_back(line);
    EXPECT_EQ(text.Eof(&eof), kOk);
  } while (!eof && lines.size() < 100);
  EXPECT_EQ(text.Close(), kOk);
  return lines;
}

TEST_F(FilesTest, TextLineRules) {
  using Lines = std::vector<std::string>;
  const std::string x255(255, 'x');
  struct Case {
    const char* what;
    std::string content;
    Lines lines;
  };
  const Case cases[] = {
      {"empty file", "", {""}},
      {"last line without CR", "VGA", {"VGA"}},
      {"CR", "VGA\rEGA\r", {"VGA", "EGA"}},
      {"CR LF", "VGA\r\nEGA\r\n", {"VGA", "EGA"}},
      {"LF alone is a character", "VGA 18\nEGA 16\n", {"VGA 18\nEGA 16\n"}},
      {"LF before CR", "A\n\rB", {"A\n", "B"}},
      {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
      {"Ctrl-Z after a line",
       "A\r\x1a"
       "B\r",
       {"A"}},
      {"Ctrl-Z inside a line",
       "AB\x1a"
       "CD",
       {"AB"}},
      {"Ctrl-Z alone", "\x1a", {""}},
      {"NUL is a character", std::string("A\0B\r", 4), {std::string("A\0B", 3)}},
      {"255 characters", x255 + "\rB", {x255, "B"}},
      {"longer line cut", x255 + "yyy\rB", {x255, "B"}},
      {"line over buffer size", std::string(5000, 'x') + "\r\nB", {x255, "B"}},
      {"CR LF across buffers", std::string(4095, 'x') + "\r\nB", {x255, "B"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAllLines(c.content), c.lines) << c.what;
  }
}

TEST_F(FilesTest, TextFileAtEndAndClosed) {
  WriteFile("one", "A\r\n");
  TextFile text;
  std::string line = "junk";
  EXPECT_EQ(text.ReadLine(&line), kInvalidHandle);
  bool eof = false;
  EXPECT_EQ(text.Eof(&eof), kInvalidHandle);
  EXPECT_EQ(text.Open("missing"), kFileNotFound);
  fs::create_directory("dir");
  EXPECT_EQ(text.Open("dir"), kAccessDenied);
  ASSERT_EQ(text.Open("ONE"), kOk);
  ASSERT_EQ(text.ReadLine(&line), kOk);
  EXPECT_EQ(line, "A");
  ASSERT_EQ(text.Eof(&eof), kOk);
  EXPECT_TRUE(eof);
  ASSERT_EQ(text.ReadLine(&line), kOk);
  EXPECT_EQ(line, "");
}

// ---- Rename ----------------------------------------------------------------------------------

TEST_F(FilesTest, RenameNeverReplacesInAnyCase) {
  WriteFile("map12.ega", "map");
  WriteFile("map12.old", "old");
  for (const char* target : {"map12.old", "MAP12.OLD", "Map12.Old", "mAP12.oLD"}) {
    EXPECT_EQ(RenameFile("map12.ega", target), kAccessDenied) << target;
  }
  EXPECT_EQ(RenameFile("map12.ega", "MAP12.ega"), kAccessDenied);  // case only: the name exists
  fs::create_directory("SOL12.OLD");
  WriteFile("sol12.dat", "dat");
  EXPECT_EQ(RenameFile("sol12.dat", "sol12.old"), kAccessDenied);
  ASSERT_EQ(symlink("nowhere", "map13.old"), 0);
  WriteFile("map13.ega", "13");
  EXPECT_EQ(RenameFile("map13.ega", "MAP13.OLD"), kAccessDenied);  // even a dangling link blocks

  EXPECT_EQ(ReadWholeFile("map12.ega"), "map");
  EXPECT_EQ(ReadWholeFile("map12.old"), "old");
  EXPECT_EQ(ReadWholeFile("sol12.dat"), "dat");
  EXPECT_EQ(ReadWholeFile("map13.ega"), "13");
}

TEST_F(FilesTest, RenameResolvesTheOldNameAndKeepsTheNewSpelling) {
  WriteFile("map12.ega", "map");
  EXPECT_EQ(RenameFile("MAP12.EGA", "map12.001"), kOk);
  EXPECT_FALSE(fs::exists("map12.ega"));
  EXPECT_EQ(ReadWholeFile("map12.001"), "map");
  EXPECT_EQ(RenameFile("map12.ega", "map12.old"), kFileNotFound);
  EXPECT_EQ(RenameFile("map12.001", "sub/map12.old"), kPathNotFound);
  EXPECT_EQ(RenameFile("map12.001", ""), kFileNotFound);
  EXPECT_EQ(RenameFile(".", "x"), kAccessDenied);
}

// A rename by link and unlink cut short leaves the file under both names; renaming the old name to
// the new one, exactly so spelt, finishes it. The same name, or another file, is never a pair.
TEST_F(FilesTest, RenameFinishesARenameCutShort) {
  WriteFile("map5.ega", "5");
  ASSERT_EQ(link("map5.ega", "map5.old"), 0);
  EXPECT_TRUE(SameFile("map5.ega", "map5.old"));
  EXPECT_EQ(RenameFile("MAP5.EGA", "map5.old"), kOk);
  EXPECT_FALSE(fs::exists("map5.ega"));
  EXPECT_EQ(ReadWholeFile("map5.old"), "5");
  EXPECT_EQ(fs::hard_link_count("map5.old"), 1u);

  EXPECT_FALSE(SameFile("map5.old", "map5.old"));
  EXPECT_EQ(RenameFile("map5.old", "map5.old"), kAccessDenied);
  WriteFile("map6.ega", "6");
  ASSERT_EQ(link("map6.ega", "Map6.Old"), 0);
  EXPECT_EQ(RenameFile("map6.ega", "MAP6.OLD"), kAccessDenied);  // not the pair's own spelling
  EXPECT_EQ(ReadWholeFile("map5.old"), "5");
  EXPECT_EQ(ReadWholeFile("map6.ega"), "6");

  if (!kTestSeams) GTEST_SKIP() << "the fallback: needs the test seams (SOLMARK_TEST_SEAMS)";
  std::string error;
  ASSERT_TRUE(SetFaultPlan("noreplace:1+:1", &error)) << error;  // the fallback itself
  EXPECT_EQ(RenameFile("map6.ega", "map6.001"), kOk);
  EXPECT_EQ(RenameFile("map6.001", "map5.old"), kAccessDenied);
  SetFaultPlan("", &error);
  EXPECT_FALSE(fs::exists("map6.ega"));
  EXPECT_EQ(ReadWholeFile("map6.001"), "6");
  EXPECT_EQ(ReadWholeFile("map5.old"), "5");
}

TEST_F(FilesTest, RenameOfALinkActsOnTheLink) {
  WriteFile("target.bin", "map");
  ASSERT_EQ(symlink("target.bin", "MAP1.EGA"), 0);
  ASSERT_EQ(RenameFile("map1.ega", "map1.old"), kOk);
  EXPECT_TRUE(fs::is_symlink("map1.old"));
  EXPECT_EQ(fs::read_symlink("map1.old"), "target.bin");
  EXPECT_EQ(ReadWholeFile("target.bin"), "map");
  EXPECT_FALSE(fs::exists(fs::symlink_status("MAP1.EGA")));
}

// ---- Delete ----------------------------------------------------------------------------------

TEST_F(FilesTest, DeleteRefusesReadOnlyFilesEvenForRoot) {
  WriteFile("map7.ega", "x");
  MakeReadOnly("map7.ega");
  EXPECT_EQ(DeleteFile("MAP7.EGA"), kAccessDenied);
  EXPECT_TRUE(fs::exists("map7.ega"));
  // A link to a read-only file is removed itself; the file stays.
  ASSERT_EQ(symlink("map7.ega", "map8.ega"), 0);
  EXPECT_EQ(DeleteFile("MAP8.EGA"), kOk);
  EXPECT_FALSE(fs::exists(fs::symlink_status("map8.ega")));
  EXPECT_TRUE(fs::exists("map7.ega"));
}

TEST_F(FilesTest, DeleteFailuresAndTheFileMeant) {
  fs::create_directory("MAP9.EGA");
  EXPECT_EQ(DeleteFile("map9.ega"), kAccessDenied);
  EXPECT_TRUE(fs::is_directory("MAP9.EGA"));
  EXPECT_EQ(DeleteFile("map10.ega"), kFileNotFound);
  EXPECT_EQ(DeleteFile(""), kFileNotFound);
  EXPECT_EQ(DeleteFile("x/map10.ega"), kPathNotFound);
  // Among case twins the one resolved is deleted, and only that one.
  WriteFile("map1.ega", "lower");
  WriteFile("MAP1.EGA", "upper");
  EXPECT_EQ(DeleteFile("Map1.ega"), kOk);
  EXPECT_FALSE(fs::exists("MAP1.EGA"));
  EXPECT_EQ(ReadWholeFile("map1.ega"), "lower");
  EXPECT_EQ(DeleteFile("map1.ega"), kOk);
  EXPECT_EQ(DeleteFile("map1.ega"), kFileNotFound);
}

// What DeleteRefusal tells must be what DeleteFile does: nothing is deleted by asking, and every
// refused name is refused by DeleteFile with the same error.
TEST_F(FilesTest, DeleteRefusalTellsWhatDeleteFileRefuses) {
  WriteFile("plain.ega", "x");
  WriteFile("locked.ega", "x");
  MakeReadOnly("locked.ega");
  fs::create_directory("folder.ega");
  ASSERT_EQ(symlink("locked.ega", "link.ega"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling.ega"), 0);
  struct Case {
    const char* name;
    DosError error;
    DeleteRule rule;
  };
  const Case kCases[] = {
      {"PLAIN.EGA", kOk, DeleteRule::kNone},
      {"link.ega", kOk, DeleteRule::kNone},  // a link is never read-only, whatever it leads to
      {"dangling.ega", kOk, DeleteRule::kNone},
      {"locked.ega", kAccessDenied, DeleteRule::kReadOnly},
      {"Folder.ega", kAccessDenied, DeleteRule::kDirectory},
      {"missing.ega", kFileNotFound, DeleteRule::kMissing},
      {"", kFileNotFound, DeleteRule::kMissing},
      {"x/plain.ega", kPathNotFound, DeleteRule::kMissing},
  };
  for (const Case& c : kCases) {
    DeleteRule rule = DeleteRule::kMissing;
    EXPECT_EQ(DeleteRefusal(c.name, &rule), c.error) << c.name;
    EXPECT_EQ(rule, c.rule) << c.name;
    EXPECT_EQ(DeleteRefusal(c.name), c.error) << c.name;
  }
  for (const char* name : {"plain.ega", "locked.ega", "link.ega", "dangling.ega"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(name))) << name;
  }
  for (const Case& c : kCases) {
    if (c.error != kOk) {
      EXPECT_EQ(DeleteFile(c.name), c.error) << c.name;
    }
  }
  EXPECT_TRUE(fs::exists("locked.ega"));
  EXPECT_TRUE(fs::is_directory("folder.ega"));
}

TEST_F(FilesTest, DeleteRefusalOfAWriteProtectedDirectory) {
  WriteFile("map1.ega", "x");
  fs::permissions(".", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const bool writable = access(".", W_OK) == 0;  // root may write anyway
  DeleteRule rule = DeleteRule::kNone;
  const DosError refused = DeleteRefusal("map1.ega", &rule);
  const DosError deleted = DeleteFile("map1.ega");
  fs::permissions(".", fs::perms::owner_write, fs::perm_options::add);
  if (writable) {
    EXPECT_EQ(refused, kOk);
    EXPECT_EQ(rule, DeleteRule::kNone);
    EXPECT_EQ(deleted, kOk);
  } else {
    EXPECT_EQ(refused, kAccessDenied);
    EXPECT_EQ(rule, DeleteRule::kDirectoryWriteProtected);
    EXPECT_EQ(deleted, kAccessDenied);
    EXPECT_TRUE(fs::exists("map1.ega"));
  }
}

// ---- Programs --------------------------------------------------------------------------------

TEST_F(FilesTest, RunProgramStartsTheFileWithTheTailAsArguments) {
  WriteFile("lensprep.exe", "#!/bin/sh\nprintf '[%s]' \"$#\" \"$@\" \"$SOLMARK_TEST_VALUE\" >> out.txt\n");
  ASSERT_EQ(chmod("lensprep.exe", 0755), 0);
  setenv("SOLMARK_TEST_VALUE", "env", 1);
  const int out_fd = open("out.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(out_fd, 0);
  {
    Console console(out_fd, out_fd);
    console.Write("before");  // an unfinished row goes out before the program runs
    EXPECT_EQ(RunProgram(console, "LENSPREP.EXE", "go"), kOk);
    EXPECT_EQ(RunProgram(console, "lensprep.exe", "  a  b\tc "), kOk);
  }
  close(out_fd);
  unsetenv("SOLMARK_TEST_VALUE");
  EXPECT_EQ(ReadWholeFile("out.txt"), "before[1][go][env][3][a][b][c][env]");
}

TEST_F(FilesTest, RunProgramReportsFailures) {
  Console console(-1, -1);
  std::string why_not = "stale";
  EXPECT_EQ(RunProgram(console, "lensprep.exe", "go", &why_not), kFileNotFound);
  EXPECT_EQ(why_not, "");
  struct Case {
    const char* name;
    const char* asked;     // the name given, in another letter case
    const char* contents;  // nullptr: a directory
    mode_t mode;
    DosError error;
    const char* why_not;
  };
  const Case cases[] = {
      {"LENSPREP.EXE", "lensprep.exe", "#!/bin/sh\n", 0644, kAccessDenied, "LENSPREP.EXE: not executable"},
      {"plain.exe", "PLAIN.EXE", "no program\n", 0755, kInvalidFormat,
       "plain.exe: not a program (unknown format)"},
      {"script.exe", "Script.exe", "#!/no/such/interpreter\n", 0755, kInvalidFormat,
       "script.exe: its interpreter is missing"},
      {"dir.exe", "DIR.EXE", nullptr, 0755, kAccessDenied, "dir.exe: a directory"},
  };
  for (const Case& c : cases) {
    if (c.contents == nullptr) {
      ASSERT_TRUE(fs::create_directory(c.name));
    } else {
      WriteFile(c.name, c.contents);
    }
    ASSERT_EQ(chmod(c.name, c.mode), 0);
    EXPECT_EQ(RunProgram(console, c.asked, "go", &why_not), c.error) << c.name;
    EXPECT_EQ(why_not, c.why_not);
  }
}

// ---- Memory and errors -----------------------------------------------------------------------

// The override is a test seam: without the seams every value gives the default.
TEST(LargestFreeBlockTest, DefaultAndOverride) {
  struct Case {
    const char* value;
    uint64_t expected;
  };
  constexpr uint64_t kDefault = uint64_t{1} << 30;
  const Case cases[] = {
      {nullptr, uint64_t{1} << 30}, {"12345", 12345},        {"0", 0},
      {"12x", uint64_t{1} << 30},   {"", uint64_t{1} << 30}, {"99999999999999999999999", UINT64_MAX}};
  for (const Case& c : cases) {
    if (c.value == nullptr) {
      unsetenv("SOLMARK_LARGEST_FREE_BLOCK");
    } else {
      setenv("SOLMARK_LARGEST_FREE_BLOCK", c.value, 1);
    }
    EXPECT_EQ(LargestFreeBlock(), kTestSeams ? c.expected : kDefault) << (c.value ? c.value : "unset");
  }
  unsetenv("SOLMARK_LARGEST_FREE_BLOCK");
}

TEST(DosErrorFromErrnoTest, Table) {
  struct Case {
    int err;
    DosError dos;
  };
  const Case cases[] = {
      {0, kOk},
      {ENOENT, kFileNotFound},
      {ENOTDIR, kPathNotFound},
      {ENAMETOOLONG, kPathNotFound},
      {EMFILE, kTooManyOpenFiles},
      {ENFILE, kTooManyOpenFiles},
      {EACCES, kAccessDenied},
      {EPERM, kAccessDenied},
      {EISDIR, kAccessDenied},
      {EEXIST, kAccessDenied},
      {ENOTEMPTY, kAccessDenied},
      {EROFS, kWriteProtected},
      {EBADF, kInvalidHandle},
      {ENOMEM, kNotEnoughMemory},
      {ENOEXEC, kInvalidFormat},
      {EXDEV, kNotSameDevice},
      {EBUSY, kSharingViolation},
      {ETXTBSY, kSharingViolation},
      {ENOSPC, kDiskWriteError},
      {EPIPE, kDiskWriteError},
      {EDOM, kGeneralFailure},
      {-1, kGeneralFailure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << "errno " << c.err;
  }
}

}  // namespace
}  // namespace platform
