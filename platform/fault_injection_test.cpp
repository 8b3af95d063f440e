// Tests of the fault-injection seam: the plan syntax, which call of which point fails, and that an
// injected failure of a file service changes nothing on disk and leaks no descriptor, and that the
// console turns injected failures into its stops.
#include "platform/fault_injection.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"
#include "platform/test_support.h"

namespace platform {
namespace {

using testing::MemoryFile;
using testing::ReadWholeFile;
using testing::WriteFile;

// Sets a plan for one test and disarms it afterwards.
class FaultInjectionTest : public testing::TempDirTest {
 protected:
  void Plan(std::string_view plan_text) {
    std::string error;
    ASSERT_TRUE(SetFaultPlan(plan_text, &error)) << plan_text << ": " << error;
  }
  void TearDown() override {
    std::string error;
    SetFaultPlan("", &error);
    TempDirTest::TearDown();
  }
};

TEST(FaultPlanTest, Syntax) {
  struct Case {
    const char* plan_text;
    bool ok;
  };
  const Case cases[] = {
      {"", true},
      {"open:1:2", true},
      {"open:3+:5,delete:1:5,output:2:101", true},
      {"input:1:65535", true},
      {"open:0:2", false},      // calls count from 1
      {"open:1:0", false},      // a fault always fails
      {"open:1:65536", false},  // not a DOS error number
      {"open:1", false},        // no code
      {"opn:1:2", false},       // unknown point
      {"open:x:2", false},
      {"open:1:2,", false},  // an empty rule
      {"open:+:2", false},
      {"Open:1:2", false},  // names are exact
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(SetFaultPlan(c.plan_text, &error), c.ok) << c.plan_text << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.plan_text;
    }
  }
  std::string error;
  SetFaultPlan("", &error);
  for (int i = 0; i < kFaultPointCount; ++i) {
    const auto point = static_cast<FaultPoint>(i);
    EXPECT_EQ(FaultPointFromName(FaultPointName(point)), point) << FaultPointName(point);
  }
}

TEST_F(FaultInjectionTest, OnlyTheNamedCallsOfTheNamedPointFail) {
  WriteFile("MAP1.EGA", "abcd");
  Plan("open:2:5,open:4+:32");
  DosError results[6];
  for (DosError& result : results) {
    File file;
    result = file.Open("MAP1.EGA", 1);
  }
  EXPECT_EQ(results[0], kOk);
  EXPECT_EQ(results[1], kAccessDenied);
  EXPECT_EQ(results[2], kOk);
  EXPECT_EQ(results[3], kSharingViolation);
  EXPECT_EQ(results[4], kSharingViolation);
  EXPECT_EQ(results[5], kSharingViolation);

  // Each point counts for itself; a new plan counts afresh.
  Plan("read:1:100");
  File file;
  ASSERT_EQ(file.Open("MAP1.EGA", 1), kOk);
  char bytes[4];
  uint32_t got = 7;
  EXPECT_EQ(file.Read(bytes, 4, &got), kDiskReadError);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file.Read(bytes, 4), kOk);
  EXPECT_EQ(std::string(bytes, 4), "abcd");
}

TEST_F(FaultInjectionTest, FailedServicesChangeNothing) {
  WriteFile("MAP1.EGA", "map");
  WriteFile("SOL1.DAT", "data");
  Plan("rename:1:19,delete:1:5,exec:1:8");
  EXPECT_EQ(RenameFile("MAP1.EGA", "MAP1.OLD"), kWriteProtected);
  EXPECT_EQ(DeleteFile("SOL1.DAT"), kAccessDenied);
  Console console(-1, -1);
  EXPECT_EQ(RunProgram(console, "SOL1.DAT", ""), kNotEnoughMemory);
  EXPECT_EQ(ReadWholeFile("MAP1.EGA"), "map");
  EXPECT_EQ(ReadWholeFile("SOL1.DAT"), "data");
  EXPECT_FALSE(IsPresent("MAP1.OLD"));

  // A failed close still gives the descriptor back: the next open gets the same number.
  Plan("close:1:31,textclose:1:31");
  const int probe = open(".", O_RDONLY);
  close(probe);
  File file;
  ASSERT_EQ(file.Open("MAP1.EGA", 1), kOk);
  EXPECT_EQ(file.Close(), kGeneralFailure);
  EXPECT_FALSE(file.is_open());
  TextFile text;
  ASSERT_EQ(text.Open("SOL1.DAT"), kOk);
  EXPECT_EQ(text.Close(), kGeneralFailure);
  const int again = open(".", O_RDONLY);
  EXPECT_EQ(again, probe);
  close(again);
}

// The presence test opens and closes the file: a failed close is handed back, a failed open is no
// presence (and nothing to close).
TEST_F(FaultInjectionTest, PresenceHandsBackTheClose) {
  WriteFile("MAP1.EGA", "map");
  DosError closed = kOk;
  Plan("close:1:6");
  EXPECT_TRUE(IsPresent("map1.ega", &closed));
  EXPECT_EQ(closed, kInvalidHandle);
  Plan("open:1:4,close:1:6");
  closed = kGeneralFailure;
  EXPECT_FALSE(IsPresent("MAP1.EGA", &closed));
  EXPECT_EQ(closed, kOk);
}

TEST_F(FaultInjectionTest, ConsoleFailuresStop) {
  const int in = MemoryFile("line\n");
  const int out = MemoryFile("");
  {
    Console console(in, out);
    Plan("output:1:5");
    console.WriteLine("lost");
    try {
      console.Flush();
      ADD_FAILURE() << "no stop";
    } catch (const RuntimeStop& stop) {
      EXPECT_EQ(stop.code, kDiskWriteError);
      EXPECT_EQ(stop.place, "console output");
    }
    Plan("input:1:6");
    try {
      console.ReadLine(255);
      ADD_FAILURE() << "no stop";
    } catch (const RuntimeStop& stop) {
      EXPECT_EQ(stop.code, kInvalidHandle);
      EXPECT_EQ(stop.place, "console input");
    }
    EXPECT_EQ(console.ReadLine(255), "line");  // the next read goes ahead
  }
  close(in);
  close(out);
}

}  // namespace
}  // namespace platform
