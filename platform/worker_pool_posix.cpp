// The worker pool and the processors it follows; see worker_pool.h.
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/worker_pool.h"

namespace platform {

unsigned UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(unsigned limit, ThreadStarter start) : limit_(limit), start_(std::move(start)) {}

WorkerPool::~WorkerPool() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

WorkerPool& WorkerPool::Shared() {
  static WorkerPool* const shared = new WorkerPool(64);
  return *shared;
}

unsigned WorkerPool::Grow(unsigned wanted) {
  const std::lock_guard<std::mutex> hold(lock_);
  wanted = std::min(wanted, limit_);
  if (threads_.size() >= wanted) return static_cast<unsigned>(threads_.size());
  // The threads start with every signal blocked (a thread inherits the mask of the one that starts
  // it), so that the signals sent to the process reach the thread that started it, as they would
  // without a pool: the handlers and the holds of terminal_restore.h and signal_hold.h see them
  // there.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  while (threads_.size() < wanted) {
    std::function<void()> serve = [this] { Serve(); };
    try {
      threads_.push_back(start_ ? start_(std::move(serve)) : std::thread(std::move(serve)));
    } catch (const std::system_error&) {
      break;  // the system starts no more threads now: the ones there do the work
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return static_cast<unsigned>(threads_.size());
}

void WorkerPool::Serve() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return ending_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // ending, and nothing left to run
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    const bool more = !tasks_.empty();
    hold.unlock();
    // Who hands work over wakes one thread, and each thread woken wakes the next while work is left:
    // the waking, a system call each, is spread over the threads instead of falling on the one that
    // hands the work over.
    if (more) wake_.notify_one();
    task();
    hold.lock();
  }
}

unsigned WorkerPool::Hand(unsigned copies, const std::function<void()>& task) {
  copies = std::min(copies, Grow(copies));
  if (copies == 0) return 0;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    for (unsigned i = 0; i < copies; ++i) tasks_.push_back(task);
  }
  wake_.notify_one();
  return copies;
}

unsigned WorkerPool::Run(unsigned count, const std::function<void(unsigned slot)>& work) {
  struct Slots {
    std::mutex lock;
    std::condition_variable ended;
    unsigned running = 0;
    unsigned next = 1;
  } slots;
  const unsigned others = count > 1 ? std::min(count - 1, Grow(count - 1)) : 0;
  slots.running = others;
  // Each copy takes the next slot; the last to end says so.
  const auto task = [&slots, &work] {
    unsigned slot;
    {
      const std::lock_guard<std::mutex> hold(slots.lock);
      slot = slots.next++;
    }
    work(slot);
    const std::lock_guard<std::mutex> hold(slots.lock);
    if (--slots.running == 0) slots.ended.notify_all();
  };
  if (others > 0) {
    const std::lock_guard<std::mutex> hold(lock_);
    for (unsigned i = 0; i < others; ++i) tasks_.push_back(task);
  }
  if (others > 0) wake_.notify_one();
  // Waits for the other slots also when this one's work throws: they use this frame.
  struct Join {
    Slots& slots;
    ~Join() {
      std::unique_lock<std::mutex> hold(slots.lock);
      slots.ended.wait(hold, [this] { return slots.running == 0; });
    }
  } join{slots};
  work(0);
  return others + 1;
}

}  // namespace platform
