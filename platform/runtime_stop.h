// The program-wide fatal stop. A failure that the calling code does not expect ends the program:
// "Runtime error N at PLACE." on standard error and exit status N. Library code raises the stop by
// throwing RuntimeStop (so unit tests can observe it); RunMain, the shell of every main(), catches it,
// flushes the console, restores the terminal and returns N. Nothing else is undone.
#ifndef PLATFORM_RUNTIME_STOP_H_
#define PLATFORM_RUNTIME_STOP_H_

#include <functional>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/write_all.h"

namespace platform {

class Console;

struct RuntimeStop {
  DosError code;
  std::string place;
  bool told = false;  // its line is on standard error already (RunMain writes it only when not)
};

// Throws RuntimeStop{code, place}. A code of 0 is taken as kGeneralFailure: a stop always fails.
[[noreturn]] void Stop(DosError code, std::string_view place);

// Stops when err is not kOk.
inline void Check(DosError err, std::string_view place) {
  if (err != kOk) Stop(err, place);
}

// The text written for a stop: "Runtime error N at PLACE.".
std::string RuntimeErrorText(const RuntimeStop& stop);

// Runs body and returns its exit status; console (the program's, which body writes to) is flushed at
// the end. A RuntimeStop escaping body (or the final flush) flushes what the console can, restores
// the terminal, writes RuntimeErrorText and "\n" to standard error and returns its code (a code
// outside 1..255, which an exit status cannot show as a failure, returns 255). std::bad_alloc counts
// as a stop with kHeapOverflow at "memory allocation", any other std::exception as kGeneralFailure.
// The terminal is restored on every way out.
int RunMain(Console& console, const std::function<int()>& body);

}  // namespace platform

#endif  // PLATFORM_RUNTIME_STOP_H_
