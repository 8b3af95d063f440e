// Worker threads that may not all start: a thread the system cannot start (a limit on threads,
// processes or memory) means fewer threads, never a failure, and the calling thread always works as
// well. One pool serves the process (Shared): the scan's read-ahead and the picture check's decoding
// both run on it. Its threads start when first needed and wait, idle, for more work until the
// process ends. They block every signal, so a signal sent to the process is handled by one of the
// threads that started them.
#ifndef PLATFORM_WORKER_POOL_H_
#define PLATFORM_WORKER_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// The processors this process may run on: the count of its affinity mask, or
// std::thread::hardware_concurrency where the mask cannot be read; at least 1.
unsigned UsableProcessors();

// Starts a thread that runs task; throws std::system_error when it cannot, as std::thread does.
using ThreadStarter = std::function<std::thread(std::function<void()> task)>;

class WorkerPool {
 public:
  // A pool of at most limit threads of its own, started by start (std::thread when empty).
  explicit WorkerPool(unsigned limit, ThreadStarter start = {});
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Runs what was handed over, then ends and joins the threads.
  ~WorkerPool();

  // The process's pool, of at most 64 threads: its users ask for as many as the machine suggests
  // (UsableProcessors() - 1 besides the caller, say). Never destroyed: its idle threads end with the
  // process.
  static WorkerPool& Shared();

  // Makes sure that up to wanted threads run (never more than the limit), starting the missing ones;
  // the first that cannot start ends the starting, and a later call tries again. Returns how many
  // threads the pool has.
  unsigned Grow(unsigned wanted);

  // Runs work(0) on the calling thread and work(1) .. work(count - 1) each on a thread of the pool,
  // as many slots as the pool has or can start threads: the slots beyond do not run. work shares its
  // items among the slots (a common counter, for example), so that any number of slots does all of
  // them. Returns once every slot that ran has ended: the number of slots that ran, at least 1.
  unsigned Run(unsigned count, const std::function<void(unsigned slot)>& work);

  // Hands task to copies threads of the pool (grown as Grow does) without waiting, and returns how
  // many copies were handed over (0 when the pool has no thread). Each copy runs once, in the order
  // handed over; a task shares its own work among its copies, and whoever waits for that work
  // does the rest itself.
  unsigned Hand(unsigned copies, const std::function<void()>& task);

 private:
  void Serve();
  const unsigned limit_;
  const ThreadStarter start_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;  // guarded by lock_
  bool ending_ = false;                      // guarded by lock_
  std::vector<std::thread> threads_;         // guarded by lock_
};

}  // namespace platform

#endif  // PLATFORM_WORKER_POOL_H_
