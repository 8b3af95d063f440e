// Our programs side by side in one directory: each holds the directory's lock while it changes the
// directory, so no other one acts in the middle of its change. A program held at a chosen call
// (SOLMARK_FAULT_PAUSE) keeps the lock while a second one is started beside it; the second must wait,
// say so on standard error, and then find the first one's change whole. Loops of the programs at
// once check the same without a pause. Nothing here measures time: a wait is seen in its line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_injection.h"
#include "tests/reliability/reliability_support.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

// A staged program started in dir and left to run, its output and error going to files beside dir.
class Background {
 public:
  Background(const e2e::TempDir& dir, const std::string& program, const std::vector<std::string>& args,
             const std::string& tag)
      : out_((dir.root() / (tag + ".out")).string()), err_((dir.root() / (tag + ".err")).string()) {
    const std::string path = e2e::StagedProgram(program);
    std::vector<std::string> words = {path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string cwd = dir.path().string();
    pid_ = fork();
    if (pid_ == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
          chdir(cwd.c_str()) != 0) {
        _exit(126);
      }
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    EXPECT_GT(pid_, 0) << "cannot start " << program;
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Waits (at most 20 s) until the program's standard error holds text, or it has ended; true when
  // the text is there.
  bool ErrorHolds(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Read(err_).find(text) != std::string::npos) return true;
      if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
      if (pid_ <= 0) return Read(err_).find(text) != std::string::npos;
      usleep(2000);
    }
    return false;
  }

  // Waits for the end (killing the program after 60 s) and gives what it wrote and how it ended.
  e2e::RunResult Wait() {
    e2e::RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        result.timed_out = true;
      } else {
        usleep(2000);
      }
    }
    pid_ = -1;
    result.exited = WIFEXITED(status_);
    result.exit_code = result.exited ? WEXITSTATUS(status_) : -1;
    result.term_signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    result.out = Read(out_);
    result.err = Read(err_);
    return result;
  }

 private:
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string out_, err_;
  pid_t pid_ = -1;
  int status_ = 0;
};

const std::string kWaiting = ": waiting: another of our programs is changing the current directory\n";

// `maptool make` names the data file first and the map last. A sweeper that comes in between (here:
// make held at the map's rename, with the data file named) waits for make to finish, then finds the
// map there and keeps its data file.
TEST(ConcurrentProgramsTest, SweeperWaitsForAMakeBetweenItsTwoNames) {
  if (!platform::kTestSeams) GTEST_SKIP() << "the programs have no test seams (SOLMARK_TEST_SEAMS)";
  e2e::TempDir dir;
  const HeldAt held(dir, "noreplace:2");
  e2e::RunOptions options = BaseOptions({"make", "5"}, "");
  options.env.push_back(held.Env());
  std::optional<Background> sweeper;
  options.steps = {{.action = [&] {
    held.WhileHeld([&] {
      EXPECT_TRUE(dir.Exists("SOL5.DAT"));
      EXPECT_FALSE(dir.Exists("MAP5.EGA"));
      sweeper.emplace(dir, "sweeper", std::vector<std::string>{"go"}, "sweeper");
      EXPECT_TRUE(sweeper->ErrorHolds("sweeper" + kWaiting));
      EXPECT_TRUE(dir.Exists("SOL5.DAT"));
    });
  }}};
  const e2e::RunResult made = RunStaged(dir, "maptool", options);
  EXPECT_TRUE(made.exited && made.exit_code == 0) << made;
  ASSERT_TRUE(sweeper.has_value());
  const e2e::RunResult swept = sweeper->Wait();
  EXPECT_TRUE(swept.exited && swept.exit_code == 0) << swept;
  EXPECT_NE(swept.out.find("1 SOLn.DAT file found, 1 had no matching MAPn.EGA\n1 marked for deletion.\n"
                           "SOL5.DAT NOT deleted - file error\n"),
            std::string::npos)
      << swept;
  EXPECT_EQ(swept.err, "sweeper" + kWaiting);
  EXPECT_TRUE(dir.Exists("MAP5.EGA"));
  EXPECT_TRUE(dir.Exists("SOL5.DAT"));
}

// Two exports of one map to out.png and OUT.png: the second one's test for the name in any letter
// case and its rename wait while the first is between its own test and rename, and then refuse.
TEST(ConcurrentProgramsTest, ExportsToTwoLetterCasesNeverBothWrite) {
  if (!platform::kTestSeams) GTEST_SKIP() << "the programs have no test seams (SOLMARK_TEST_SEAMS)";
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA"));
  const HeldAt held(dir, "noreplace:1");
  e2e::RunOptions options = BaseOptions({"export", "MAP1.EGA", "--png", "out.png"}, "");
  options.env.push_back(held.Env());
  std::optional<Background> second;
  options.steps = {{.action = [&] {
    held.WhileHeld([&] {
      second.emplace(dir, "maptool", std::vector<std::string>{"export", "MAP1.EGA", "--png", "OUT.png"},
                     "second");
      EXPECT_TRUE(second->ErrorHolds("maptool" + kWaiting));
    });
  }}};
  const e2e::RunResult first = RunStaged(dir, "maptool", options);
  EXPECT_TRUE(first.exited && first.exit_code == 0) << first;
  ASSERT_TRUE(second.has_value());
  const e2e::RunResult refused = second->Wait();
  EXPECT_EQ(refused.out,
            "MAP1.EGA -> OUT.png exists as out.png; it is left as it is (--force replaces a PNG file)\n")
      << refused;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAP1.EGA", "out.png"}));
}

// The finding as it was met: makes while sweepers run one after another. Every map made keeps its
// data file, and every make and sweep succeeds.
TEST(ConcurrentProgramsTest, MakesBesideASweeperLoopKeepEveryDataFile) {
  e2e::TempDir dir;
  std::atomic<bool> making{true};
  std::atomic<int> sweeps{0};
  std::string sweep_failure;
  std::thread sweeping([&] {
    while (making.load()) {
      const e2e::RunResult swept = RunStaged(dir, "sweeper", BaseOptions({"go"}, ""));
      if (!(swept.exited && swept.exit_code == 0) && sweep_failure.empty()) {
        std::ostringstream text;
        text << swept;
        sweep_failure = text.str();
      }
      ++sweeps;
    }
  });
  constexpr int kMakes = 150;
  for (int n = 1; n <= kMakes; ++n) {
    const e2e::RunResult made =
        RunStaged(dir, "maptool", BaseOptions({"make", "-r", "ega", std::to_string(n)}, ""));
    EXPECT_TRUE(made.exited && made.exit_code == 0) << made;
  }
  making = false;
  sweeping.join();
  EXPECT_EQ(sweep_failure, "");
  EXPECT_GT(sweeps.load(), 0);
  int orphaned = 0;
  for (int n = 1; n <= kMakes; ++n) {
    const std::string number = std::to_string(n);
    if (dir.Exists("MAP" + number + ".EGA") && !dir.Exists("SOL" + number + ".DAT")) ++orphaned;
  }
  EXPECT_EQ(orphaned, 0) << "maps of " << kMakes << " made without their data file";
}

// Two exports at once to two letter cases of one name, round after round: never both names.
TEST(ConcurrentProgramsTest, ConcurrentExportsNeverMakeBothLetterCases) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA"));
  int both = 0;
  for (int round = 0; round < 100; ++round) {
    Background lower(dir, "maptool", {"export", "MAP1.EGA", "--png", "out.png"}, "lower");
    Background upper(dir, "maptool", {"export", "MAP1.EGA", "--png", "OUT.png"}, "upper");
    const e2e::RunResult a = lower.Wait();
    const e2e::RunResult b = upper.Wait();
    EXPECT_TRUE(a.exited && b.exited && a.exit_code == 0 && b.exit_code == 0) << a << b;
    if (dir.Exists("out.png") && dir.Exists("OUT.png")) ++both;
    std::error_code ec;
    fs::remove(dir.path() / "out.png", ec);
    fs::remove(dir.path() / "OUT.png", ec);
  }
  EXPECT_EQ(both, 0) << "rounds of 100 with out.png and OUT.png both written";
}

// Where the lock cannot be had, the program goes on without it and says so once, however many
// times it asks: standard output and the files made are as always.
TEST(ConcurrentProgramsTest, ARefusedLockIsSaidOnceAndTheRunGoesOn) {
  if (!platform::kTestSeams) GTEST_SKIP() << "the programs have no test seams (SOLMARK_TEST_SEAMS)";
  e2e::TempDir dir;
  e2e::RunOptions options = BaseOptions({"make", "-r", "ega", "3"}, "");
  options.env.push_back({"SOLMARK_FAULT", "lock:1+:1"});
  const e2e::RunResult made = RunStaged(dir, "maptool", options);
  EXPECT_TRUE(made.exited && made.exit_code == 0) << made;
  EXPECT_EQ(made.out.rfind("wrote MAP3.EGA (EGA", 0), 0u) << made;
  EXPECT_EQ(made.err,
            "maptool: the current directory cannot be locked against our other programs (Operation not "
            "supported); going on without the lock\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAP3.EGA", "SOL3.DAT"}));
}

}  // namespace
}  // namespace reliability
