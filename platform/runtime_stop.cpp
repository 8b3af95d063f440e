// The fatal stop and the shell of every main(): RuntimeStop is thrown by library code and caught
// here, where the console is flushed, the terminal restored and the run-time error line written.
#include "platform/runtime_stop.h"

#include <cerrno>
#include <exception>
#include <new>
#include <string>

#include "platform/console.h"
#include "platform/terminal_restore.h"

namespace platform {
namespace {

// The exit status for a stop: the error number, except that a number the shell would not see as a
// failure (0, or outside 1..255 where it would wrap) becomes 255.
int ExitStatusFor(DosError code) { return (code >= 1 && code <= 255) ? code : 255; }

int StopRun(Console& console, const RuntimeStop& stop) {
  console.TryFlush();
  RestoreTerminal();
  if (!stop.told) WriteToStandardError(RuntimeErrorText(stop) + "\n");
  return ExitStatusFor(stop.code);
}

}  // namespace

void Stop(DosError code, std::string_view place) {
  // A stop always reports a failure: a missing number must not end the run with status 0.
  throw RuntimeStop{code != kOk ? code : kGeneralFailure, std::string(place)};
}

std::string RuntimeErrorText(const RuntimeStop& stop) {
  return "Runtime error " + std::to_string(stop.code) + " at " + stop.place + ".";
}

int RunMain(Console& console, const std::function<int()>& body) {
  InstallTerminalRestore();
  try {
    const int status = body();
    console.Flush();
    RestoreTerminal();
    return status;
  } catch (const RuntimeStop& stop) {
    return StopRun(console, stop);
  } catch (const std::bad_alloc&) {
    return StopRun(console, RuntimeStop{kHeapOverflow, "memory allocation"});
  } catch (const std::exception& e) {
    return StopRun(console, RuntimeStop{kGeneralFailure, std::string("internal error: ") + e.what()});
  }
}

}  // namespace platform
