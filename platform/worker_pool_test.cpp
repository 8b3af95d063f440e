// Tests of the worker pool: threads that cannot start leave their share to the ones that did, the
// calling thread always works, and work handed over runs once per copy.
#include "platform/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

namespace platform {
namespace {

// A starter that starts can_start threads (-1: any number), then fails as a system out of threads does.
ThreadStarter Limited(int can_start, int* started) {
  return [can_start, started](std::function<void()> task) {
    if (can_start >= 0 && *started >= can_start) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    ++*started;
    return std::thread(std::move(task));
  };
}

TEST(WorkerPoolTest, ThreadsThatCannotStartMeanFewerSlots) {
  struct Case {
    unsigned limit;
    unsigned count;
    int can_start;
    unsigned ran;
  };
  const Case cases[] = {{8, 1, -1, 1}, {8, 4, -1, 4}, {8, 4, 0, 1},
                        {8, 4, 2, 3},  {8, 8, 7, 8},  {2, 6, -1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " slots, limit " << c.limit << ", " << c.can_start
                                    << " can start");
    int started = 0;
    WorkerPool pool(c.limit, Limited(c.can_start, &started));
    constexpr size_t kItems = 1000;
    std::vector<std::atomic<int>> done(kItems);
    // Twice: the second run uses the threads the first started, and starts none.
    for (int round = 0; round < 2; ++round) {
      std::atomic<size_t> next{0};
      std::vector<std::atomic<bool>> slot_ran(c.count);
      const unsigned ran = pool.Run(c.count, [&](unsigned slot) {
        slot_ran[slot] = true;
        for (size_t i = next++; i < kItems; i = next++) ++done[i];
      });
      EXPECT_EQ(ran, c.ran);
      for (unsigned slot = 0; slot < c.count; ++slot) EXPECT_EQ(slot_ran[slot].load(), slot < c.ran) << slot;
    }
    for (size_t i = 0; i < kItems; ++i) ASSERT_EQ(done[i].load(), 2) << "item " << i;
    EXPECT_EQ(started, static_cast<int>(c.ran - 1));
  }
}

TEST(WorkerPoolTest, HandedWorkRunsOncePerCopyWithoutWaiting) {
  int started = 0;
  WorkerPool pool(3, Limited(-1, &started));
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  int ran = 0;
  const auto task = [&] {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return open; });  // held until the test opens: Hand must not wait
    ++ran;
    changed.notify_all();
  };
  EXPECT_EQ(pool.Hand(5, task), 3u);  // no more copies than threads
  EXPECT_EQ(pool.Hand(1, task), 1u);
  {
    std::unique_lock<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
    changed.wait(hold, [&] { return ran == 4; });
  }
  EXPECT_EQ(started, 3);

  WorkerPool none(4, Limited(0, &started));
  EXPECT_EQ(none.Hand(2, task), 0u);
}

// The signals sent to the process go to the threads that use the pool (their handlers and holds are
// made for them), never to a thread of the pool: those block them all.
TEST(WorkerPoolTest, ThePoolsThreadsBlockTheSignals) {
  WorkerPool pool(2);
  std::atomic<int> unblocked{0};
  pool.Run(3, [&](unsigned slot) {
    if (slot == 0) return;
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) {
      if (!sigismember(&mask, sig)) ++unblocked;
    }
  });
  EXPECT_EQ(unblocked.load(), 0);
  sigset_t mine;
  pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGINT)) << "the caller's mask is left as it was";
}

TEST(WorkerPoolTest, UsableProcessorsFollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&saved)));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(UsableProcessors(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
}  // namespace platform
