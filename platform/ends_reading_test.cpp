// Tests of the ends read ahead on the worker pool: with readers or without, every job comes out as
// one File::ReadEnds of it on this thread would leave it, whatever fails where, and a reading given
// up early leaves nothing running.
#include "platform/ends_reading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/test_support.h"

namespace platform {
namespace {

using testing::WriteFile;

class EndsReadingTest : public testing::TempDirTest {
 protected:
  // A mix of what a scan meets: good files, one too short for its head, one without a tail, a
  // directory, a name gone, and a name spelt otherwise on disk (which only the directory index finds).
  static std::vector<EndsJob> MixedJobs(int count) {
    std::vector<EndsJob> jobs(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      std::string name = "MAP" + std::to_string(i) + ".EGA";
      switch (i % 7) {
        case 1:
          WriteFile(name, "ab");  // the head read fails
          break;
        case 2:
          WriteFile(name, std::string(60, 'x'));  // a short tail
          break;
        case 3:
          EXPECT_EQ(mkdir(name.c_str(), 0755), 0);  // not a file
          break;
        case 4:
          break;  // not there
        case 5:
          WriteFile("map" + std::to_string(i) + ".ega", std::string(300, char('a' + i % 26)));
          break;
        default:
          WriteFile(name, std::string(200 + static_cast<size_t>(i), char('a' + i % 26)));
      }
      jobs[static_cast<size_t>(i)].disk_name = name;
    }
    return jobs;
  }

  // The job as one reading of it here leaves it.
  static EndsJob ReadHere(const std::string& name) {
    EndsJob job;
    job.disk_name = name;
    job.error = File().ReadEnds(name, job.head.data(), kEndsHeadSize, job.tail.data(), kEndsTailSize,
                                &job.ends, &job.failed);
    return job;
  }

  static void ExpectSame(const EndsJob& got, const EndsJob& want) {
    SCOPED_TRACE(want.disk_name);
    EXPECT_EQ(got.error, want.error);
    if (want.error != kOk) {
      EXPECT_EQ(got.failed, want.failed);
      return;
    }
    EXPECT_EQ(got.ends.size, want.ends.size);
    EXPECT_EQ(got.ends.tail_got, want.ends.tail_got);
    EXPECT_EQ(got.ends.identity, want.ends.identity);
    EXPECT_EQ(got.ends.mtime_seconds, want.ends.mtime_seconds);
    EXPECT_EQ(got.head, want.head);
    EXPECT_EQ(got.tail, want.tail);
  }
};

TEST_F(EndsReadingTest, EveryJobAsOneReadingHereLeavesIt) {
  std::vector<EndsJob> expected;
  {
    std::vector<EndsJob> names = MixedJobs(300);
    for (const EndsJob& job : names) expected.push_back(ReadHere(job.disk_name));
  }
  for (const unsigned readers : {0u, 1u, 4u, 16u}) {
    SCOPED_TRACE(::testing::Message() << readers << " readers");
    std::vector<EndsJob> jobs(expected.size());
    for (size_t i = 0; i < jobs.size(); ++i) jobs[i].disk_name = expected[i].disk_name;
    const std::unique_ptr<EndsReading> reading = ReadEndsOnPool(jobs, readers);
    for (size_t i = 0; i < jobs.size(); ++i) {
      reading->Wait(i);
      ExpectSame(jobs[i], expected[i]);
    }
  }
  // Sanity of the mix: each kind of outcome is there.
  EXPECT_EQ(expected[1].failed, File::EndsStep::kReadHead);
  EXPECT_LT(expected[2].ends.tail_got, kEndsTailSize);
  EXPECT_EQ(expected[3].error, kAccessDenied);
  EXPECT_EQ(expected[4].error, kFileNotFound);
  EXPECT_EQ(expected[5].error, kOk);
}

// A reading given up after its first job: the jobs begun are finished before the destructor returns
// (the jobs are freed right after it), the others are left unread.
TEST_F(EndsReadingTest, AReadingGivenUpLeavesNothingRunning) {
  for (int round = 0; round < 20; ++round) {
    std::vector<EndsJob> jobs(400);
    for (size_t i = 0; i < jobs.size(); ++i) {
      jobs[i].disk_name = "MAP" + std::to_string(i) + ".EGA";
      if (round == 0) WriteFile(jobs[i].disk_name, std::string(200, 'm'));
    }
    ReadEndsOnPool(jobs, 8)->Wait(0);
    EXPECT_EQ(jobs[0].error, kOk);
  }
}

}  // namespace
}  // namespace platform
