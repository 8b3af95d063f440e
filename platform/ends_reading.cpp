// Files' ends read ahead on the worker pool; see ends_reading.h.
#include "platform/ends_reading.h"

#include <algorithm>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/worker_pool.h"

namespace platform {
namespace {

// A job's state, one word each so that a waiter can sleep on it.
enum : uint32_t {
  kPending = 0,  // not read yet (perhaps being read)
  kDone = 1,     // read
  kAgain = 2,    // a reader found no file of exactly that spelling: the caller reads it again
};

void ReadJob(EndsJob* job, bool exact_spelling) {
  job->failed = File::EndsStep::kOpen;
  job->ends = File::Ends{};
  job->head = {};
  job->tail = {};
  job->error = File().ReadEnds(job->disk_name, job->head.data(), kEndsHeadSize, job->tail.data(),
                               kEndsTailSize, &job->ends, &job->failed, exact_spelling);
}

// What the caller and the readers share. The readers hold it too, so that one that comes late (the
// batch taken already) finds it still there.
struct Batch {
  explicit Batch(std::span<EndsJob> jobs) : jobs(jobs), state(jobs.size()) {}
  // Up to count of the next jobs nobody has begun, taken: the first of them, jobs.size() when none
  // is left, and in *end the one after the last.
  size_t Take(size_t count, size_t* end) {
    size_t i = next.load(std::memory_order_relaxed);
    while (i < jobs.size() &&
           !next.compare_exchange_weak(i, std::min(i + count, jobs.size()), std::memory_order_relaxed)) {
    }
    i = std::min(i, jobs.size());
    *end = std::min(i + count, jobs.size());
    return i;
  }
  const std::span<EndsJob> jobs;
  std::vector<std::atomic<uint32_t>> state;
  std::atomic<size_t> next{0};
};

class PoolReading final : public EndsReading {
 public:
  // The caller reads a stretch of jobs at a time, with nothing but their system calls in between
  // (the work between two calls runs cold), except under a fault plan: one at a time.
  PoolReading(std::span<EndsJob> jobs, unsigned readers, size_t stretch)
      : batch_(std::make_shared<Batch>(jobs)), stretch_(stretch) {
    if (readers == 0 || jobs.empty()) return;
    // A reader never asks the directory index (ReadEnds with the exact spelling); a job whose name
    // is not there so is left to the caller, who may.
    std::shared_ptr<Batch> batch = batch_;
    WorkerPool::Shared().Hand(readers, [batch] {
      for (size_t i, end; (i = batch->Take(1, &end)) < batch->jobs.size();) {
        EndsJob& job = batch->jobs[i];
        bool again;
        try {
          ReadJob(&job, true);
          again = job.error == kFileNotFound && job.failed == File::EndsStep::kOpen;
        } catch (...) {
          again = true;  // read again by the caller, where whatever went wrong is its to handle
        }
        batch->state[i].store(again ? kAgain : kDone, std::memory_order_release);
        batch->state[i].notify_all();
      }
    });
  }

  ~PoolReading() override {
    // No job is begun from now on; the ones begun are waited for.
    const size_t begun = std::min(batch_->next.exchange(batch_->jobs.size()), batch_->jobs.size());
    for (size_t i = 0; i < begun; ++i) batch_->state[i].wait(kPending, std::memory_order_acquire);
  }

  void Wait(size_t index) override {
    Batch& batch = *batch_;
    std::atomic<uint32_t>& state = batch.state[index];
    uint32_t now;
    while ((now = state.load(std::memory_order_acquire)) == kPending) {
      size_t end;
      const size_t begin = batch.Take(stretch_, &end);
      if (begin == batch.jobs.size()) {
        state.wait(kPending, std::memory_order_acquire);  // begun by a reader: wait for it
        continue;
      }
      // Nobody has begun these: read here, in order. Should a reading throw, the rest of the stretch
      // is left to be read again, so that nobody waits for it.
      size_t i = begin;
      try {
        for (; i < end; ++i) {
          ReadJob(&batch.jobs[i], false);
          batch.state[i].store(kDone, std::memory_order_release);
        }
      } catch (...) {
        for (; i < end; ++i) batch.state[i].store(kAgain, std::memory_order_release);
        throw;
      }
    }
    if (now == kAgain) {
      ReadJob(&batch.jobs[index], false);
      state.store(kDone, std::memory_order_relaxed);
    }
  }

 private:
  std::shared_ptr<Batch> batch_;
  const size_t stretch_;
};

}  // namespace

std::unique_ptr<EndsReading> ReadEndsOnPool(std::span<EndsJob> jobs, unsigned readers) {
  constexpr size_t kStretch = 64;
  const bool one_by_one = FaultPlanActive();
  return std::make_unique<PoolReading>(jobs, one_by_one ? 0 : readers, one_by_one ? 1 : kStretch);
}

unsigned EndsReaders(size_t count) {
  constexpr size_t kJobsPerReader = 16;                 // fewer are read faster than a thread starts
  static const size_t processors = UsableProcessors();  // as at the first batch: one system call
  return static_cast<unsigned>(std::min(count / kJobsPerReader, processors - 1));
}

}  // namespace platform
