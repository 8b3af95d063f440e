// Tests of the worker threads: threads that cannot start leave their share to the ones that did,
// and the calling thread always works.
#include "tools/maptool/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <vector>

namespace maptool {
namespace {

TEST(WorkerThreadsTest, ThreadsThatCannotStartMeanFewerThreads) {
  struct Case {
    unsigned count;
    int can_start;  // threads the starter starts before it fails; -1: no limit
    unsigned ran;
  };
  const Case cases[] = {{1, -1, 1}, {4, -1, 4}, {4, 0, 1}, {4, 2, 3}, {8, 7, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " slots, " << c.can_start << " can start");
    int started = 0;
    const ThreadStarter start = [&](std::function<void()> task) {
      if (c.can_start >= 0 && started >= c.can_start) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++started;
      return std::thread(std::move(task));
    };
    constexpr size_t kItems = 1000;
    std::vector<std::atomic<int>> done(kItems);
    std::atomic<size_t> next{0};
    std::vector<std::atomic<bool>> slot_ran(c.count);
    const unsigned ran = RunOnThreads(
        c.count,
        [&](unsigned slot) {
          slot_ran[slot] = true;
          for (size_t i = next++; i < kItems; i = next++) ++done[i];
        },
        start);
    EXPECT_EQ(ran, c.ran);
    for (unsigned slot = 0; slot < c.count; ++slot) EXPECT_EQ(slot_ran[slot].load(), slot < c.ran) << slot;
    for (size_t i = 0; i < kItems; ++i) ASSERT_EQ(done[i].load(), 1) << "item " << i;
  }
}

}  // namespace
}  // namespace maptool
