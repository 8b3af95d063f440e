// Starting worker threads with a fallback to fewer; see worker_threads.h.
#include "tools/maptool/worker_threads.h"

#include <system_error>
#include <vector>

namespace maptool {
namespace {

// Joins the threads started, also when the calling thread's own work throws.
struct Joined {
  std::vector<std::thread> threads;
  ~Joined() {
    for (std::thread& thread : threads) thread.join();
  }
};

}  // namespace

unsigned RunOnThreads(unsigned count, const std::function<void(unsigned slot)>& work,
                      const ThreadStarter& start) {
  Joined pool;
  pool.threads.reserve(count);
  for (unsigned slot = 1; slot < count; ++slot) {
    std::function<void()> task = [&work, slot] { work(slot); };
    try {
      pool.threads.push_back(start ? start(std::move(task)) : std::thread(std::move(task)));
    } catch (const std::system_error&) {
      break;  // the system starts no more threads now: the ones there do the rest
    }
  }
  const auto ran = static_cast<unsigned>(pool.threads.size() + 1);
  work(0);
  return ran;
}

}  // namespace maptool
