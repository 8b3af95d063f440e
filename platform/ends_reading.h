// How the current directory reads a batch of files' ends (directory.h, StartReadingEnds): in the
// background on the worker pool (worker_pool.h), by as many readers as the processors allow, while
// the caller waits for each job in its turn. A caller that waits for a job nobody has begun reads
// it itself, with the next ones up to 64 in one stretch, so with no reader at all (one processor)
// the jobs are read in their order, a stretch at a time, as the caller comes to them. While a fault
// plan is in force (fault_injection.h) the caller reads every job, one at a time as it comes to it,
// so the plan sees the calls in one order every run.
#ifndef PLATFORM_ENDS_READING_H_
#define PLATFORM_ENDS_READING_H_

#include <cstddef>
#include <memory>
#include <span>

#include "platform/directory.h"

namespace platform {

// Starts reading jobs in the current directory, each as File::ReadEnds reads it, with up to readers
// threads of the pool besides the caller.
std::unique_ptr<EndsReading> ReadEndsOnPool(std::span<EndsJob> jobs, unsigned readers);

// The readers a batch of count jobs is worth on this machine: none for a handful, else one per
// usable processor besides the caller's.
unsigned EndsReaders(size_t count);

}  // namespace platform

#endif  // PLATFORM_ENDS_READING_H_
