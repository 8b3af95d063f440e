// Tests of the directory interface: the directory held in memory answers as the current directory
// does on the same entries, and the view that hides names answers as the directory would without
// them.
#include "platform/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory_directory.h"
#include "platform/test_support.h"

namespace platform {
namespace {

using testing::TempDirTest;
using Step = File::EndsStep;

struct Listed {
  std::string name, disk_name;
  uint8_t attributes;
  friend bool operator==(const Listed&, const Listed&) = default;
};

std::vector<Listed> List(Directory& directory, std::string_view pattern, uint8_t mask) {
  std::vector<Listed> listed;
  const std::unique_ptr<DirectoryListing> listing = directory.NewListing();
  for (DosError r = listing->FindFirst(pattern, mask); r == kOk; r = listing->FindNext())
    listed.push_back({listing->found().name, listing->found().disk_name, listing->attributes()});
  return listed;
}

EndsJob Job(const std::string& disk_name) {
  EndsJob job;
  job.disk_name = disk_name;
  return job;
}

std::string Tail(const EndsJob& job) {
  return std::string(reinterpret_cast<const char*>(job.tail.data()), job.ends.tail_got);
}

class DirectoryTest : public TempDirTest {};

// One set of entries on disk and in memory: every answer of the two agrees, so that a rule tried on
// the memory directory behaves as it does on the disk.
TEST_F(DirectoryTest, MemoryDirectoryAnswersAsTheCurrentDirectory) {
  MemoryDirectory memory;
  const auto file = [&](const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(testing::WriteFile(name, bytes));
    memory.Add(name, bytes);
  };
  std::string map(300, 'x');
  map.replace(0, 4, "HEAD");
  map.replace(300 - 128, 128, std::string(127, 't') + "!");
  file("MAP1.EGA", map);
  file("map1.ega", "abcd");  // a second spelling, shorter than a trailer
  file("Map2.ega", "ab");    // shorter than the head
  file("MAP3.EGA", "");
  file(".map4.ega", map);  // hidden
  file("MAP5.EGA", map);
  ASSERT_TRUE(testing::MakeReadOnly("MAP5.EGA"));
  memory.Add("MAP5.EGA", map).read_only = true;
  ASSERT_TRUE(std::filesystem::create_directory("MAP6.EGA"));
  memory.AddDirectory("MAP6.EGA");
  ASSERT_EQ(mkfifo("map7.ega", 0644), 0);
  memory.Add("map7.ega").kind = MemoryDirectory::Kind::kOther;
  file("SOL1.DAT", "d");

  Directory& disk = CurrentDirectory();
  for (const uint8_t mask : {kAttrAll, uint8_t{0}, kAttrDirectory}) {
    for (const char* pattern : {"map*.ega", "*", "MAP1.EGA", "sol?.dat"}) {
      SCOPED_TRACE(std::string(pattern) + " mask " + std::to_string(mask));
      EXPECT_EQ(List(memory, pattern, mask), List(disk, pattern, mask));
    }
  }
  for (const char* name :
       {"MAP1.EGA", "map1.EGA", "mAP1.EGA", "map2.EGA", "MAP6.EGA", "map7.EGA", "MAP9.EGA", "", "a/b"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(memory.Resolve(name), disk.Resolve(name));
    EXPECT_EQ(memory.IsPresent(name), disk.IsPresent(name));
    EXPECT_EQ(memory.IsRegularFile(name), disk.IsRegularFile(name));
    EXPECT_EQ(memory.ListedRegularFile(name), disk.ListedRegularFile(name));
    EXPECT_EQ(memory.IdentityOf(name).has_value(), disk.IdentityOf(name).has_value());
  }
  std::vector<EndsJob> in_memory, on_disk;
  for (const char* name : {"MAP1.EGA", "map1.ega", "mAP1.EGA", "Map2.ega", "MAP3.EGA", "MAP5.EGA", "MAP6.EGA",
                           "map7.ega", "MAP9.EGA", "", "a/b"}) {
    in_memory.push_back(Job(name));
    on_disk.push_back(Job(name));
  }
  memory.ReadEnds(in_memory);
  disk.ReadEnds(on_disk);
  for (size_t i = 0; i < in_memory.size(); ++i) {
    SCOPED_TRACE(in_memory[i].disk_name);
    EXPECT_EQ(in_memory[i].error, on_disk[i].error);
    if (in_memory[i].error != kOk) {
      EXPECT_EQ(in_memory[i].failed, on_disk[i].failed);
    }
    EXPECT_EQ(in_memory[i].ends.size, on_disk[i].ends.size);
    EXPECT_EQ(in_memory[i].ends.identity.size, on_disk[i].ends.identity.size);
    EXPECT_EQ(in_memory[i].head, on_disk[i].head);
    EXPECT_EQ(Tail(in_memory[i]), Tail(on_disk[i]));
  }
  EXPECT_EQ(Tail(on_disk[0]), std::string(127, 't') + "!");
}

// A failure injected at a step fails that step alone: the steps before it found what they found,
// the file's other readings and the other files are untouched; a search fails at the call named.
TEST(MemoryDirectoryTest, InjectedFailures) {
  MemoryDirectory memory;
  memory.Add("MAP1.EGA", std::string(200, 'x'), 1000);
  memory.Add("MAP2.EGA", std::string(200, 'y'));
  memory.Add("MAP3.EGA", std::string(200, 'z'));
  for (const Step step : {Step::kOpen, Step::kGetTime, Step::kReadHead, Step::kSize, Step::kSeek,
                          Step::kReadTail, Step::kClose}) {
    SCOPED_TRACE(static_cast<int>(step));
    MemoryDirectory failing = memory;
    failing.Fail("MAP2.EGA", step, 31);
    std::vector<EndsJob> jobs{Job("MAP1.EGA"), Job("map2.ega"), Job("MAP3.EGA")};
    failing.ReadEnds(jobs);
    EXPECT_EQ(jobs[0].error, kOk);
    EXPECT_EQ(jobs[0].ends.mtime_seconds, 1000);
    EXPECT_EQ(jobs[1].error, 31);
    EXPECT_EQ(jobs[1].failed, step);
    EXPECT_EQ(jobs[1].ends.size, step > Step::kSize ? 200 : 0);
    EXPECT_EQ(jobs[2].error, kOk);
    EXPECT_EQ(jobs[2].ends.tail_got, kEndsTailSize);
    EXPECT_EQ(failing.IsPresent("MAP2.EGA"), step != Step::kOpen);
    DosError closed = kOk;
    failing.IsPresent("MAP2.EGA", &closed);
    EXPECT_EQ(closed, step == Step::kClose ? 31 : kOk);
  }

  // The one end of a search: the entries before a failure are delivered, then the failure is the
  // result, "file not found" as any other; only "no more files" is a normal end.
  for (const auto& [call, error, delivered] :
       {std::tuple{0, kFileNotFound, 0}, std::tuple{2, kFileNotFound, 2}, std::tuple{3, kNoMoreFiles, 3},
        std::tuple{1, 31, 1}}) {
    MemoryDirectory failing = memory;
    failing.FailSearch(static_cast<uint64_t>(call), error);
    int seen = 0;
    EXPECT_EQ(ForEachFound(failing, "*", kAttrAll, [&](const FoundFile&) { ++seen; }),
              error == kNoMoreFiles ? kOk : error);
    EXPECT_EQ(seen, delivered);
  }
}

// The view answers as the directory would after the hidden entries are deleted.
TEST(HidingDirectoryTest, AnswersAsIfTheHiddenNamesWereGone) {
  MemoryDirectory memory;
  memory.Add("MAP1.EGA", "one.");
  memory.Add("Map1.ega", "two.");
  memory.Add("map1.ega", "three");
  memory.Add("MAP2.EGA", "four");
  memory.AddDirectory("map2.ega");
  memory.Add("MAP3.EGA", "five");
  HidingDirectory nothing_hidden(memory, {});
  HidingDirectory view(memory, {"MAP1.EGA", "map1.ega", "MAP2.EGA"});
  HidingDirectory all_of_one(memory, {"MAP1.EGA", "Map1.ega", "map1.ega"});

  std::vector<std::string> names;
  EXPECT_EQ(
      ForEachFound(view, "map*.ega", kAttrAll, [&](const FoundFile& f) { names.push_back(f.disk_name); }),
      kOk);
  EXPECT_EQ(names, (std::vector<std::string>{"Map1.ega", "map2.ega", "MAP3.EGA"}));

  struct Case {
    const char* name;
    std::optional<std::string> resolved;  // in view
    bool present, listed;
  };
  const Case cases[] = {
      {"MAP1.EGA", "Map1.ega", true, true},  // the exact spelling hidden: the next one
      {"map1.EGA", "Map1.ega", true, true},   {"Map1.ega", "Map1.ega", true, true},
      {"MAP2.EGA", "map2.ega", false, false},  // only the directory is left
      {"MAP3.EGA", "MAP3.EGA", true, true},   {"MAP4.EGA", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view.Resolve(c.name), c.resolved);
    EXPECT_EQ(view.IsPresent(c.name), c.present);
    EXPECT_EQ(view.IsRegularFile(c.name), c.present);
    EXPECT_EQ(view.ListedRegularFile(c.name), c.listed);
    EXPECT_EQ(nothing_hidden.Resolve(c.name), memory.Resolve(c.name));
    EXPECT_EQ(nothing_hidden.ListedRegularFile(c.name), memory.ListedRegularFile(c.name));
  }
  EXPECT_FALSE(all_of_one.Resolve("map1.ega"));
  EXPECT_FALSE(all_of_one.ListedRegularFile("MAP1.EGA"));
  EXPECT_FALSE(view.IdentityOf("MAP1.EGA"));
  EXPECT_TRUE(view.IdentityOf("Map1.ega"));

  // A hidden name is read as a missing spelling is: under the name it resolves to now.
  std::vector<EndsJob> jobs{Job("MAP1.EGA"), Job("MAP3.EGA"), Job("MAP2.EGA")};
  all_of_one.ReadEnds(jobs);
  EXPECT_EQ(jobs[0].error, kFileNotFound);
  EXPECT_EQ(jobs[1].error, kOk);
  EXPECT_EQ(jobs[2].error, kOk);
  view.ReadEnds(jobs);
  EXPECT_EQ(jobs[0].error, kOk);
  EXPECT_EQ(std::string(jobs[0].head.begin(), jobs[0].head.end()), "two.");
  EXPECT_EQ(jobs[0].disk_name, "MAP1.EGA");
  EXPECT_EQ(jobs[2].error, kAccessDenied);  // the directory map2.ega
}

}  // namespace
}  // namespace platform
