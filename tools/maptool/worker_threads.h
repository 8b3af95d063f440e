// Work spread over threads that may not all start: a thread the system cannot start (a limit on
// threads, processes or memory) means fewer threads, never a failure, and the calling thread always
// works as well. Every thread the picture check starts is started here.
#ifndef TOOLS_MAPTOOL_WORKER_THREADS_H_
#define TOOLS_MAPTOOL_WORKER_THREADS_H_

#include <functional>
#include <thread>

namespace maptool {

// Starts a thread that runs task; throws std::system_error when it cannot, as std::thread does.
using ThreadStarter = std::function<std::thread(std::function<void()> task)>;

// Runs work(0) on the calling thread and work(1) .. work(count - 1) on threads of their own, as many
// as start (start, when given, in place of std::thread): the first that cannot start ends the
// starting, and its slot and the later ones do not run. work shares its items among the slots (a
// common counter, for example), so that any number of slots does all of them. Returns once every
// slot that ran has ended: the number of slots that ran, at least 1.
unsigned RunOnThreads(unsigned count, const std::function<void(unsigned slot)>& work,
                      const ThreadStarter& start = {});

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_WORKER_THREADS_H_
