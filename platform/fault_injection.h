// Fault injection for tests: makes the n-th call of one DOS service fail with a chosen DOS error
// number, so that tests can walk every failure a run can meet. Owns the fault plan and the per-point
// call counters; the file and console services (platform/*_posix.cpp) ask it once per
// call. Inert unless armed: then each call costs one test of a flag.
//
// The seams of this file exist only in a build for testing (CMake option SOLMARK_TEST_SEAMS, which
// defines SOLMARK_TEST_SEAMS=1). In any other build, the one that is packaged, InjectedFault and
// TestLargestFreeBlock are inline no-ops, nothing is read from the environment and SetFaultPlan
// refuses, so the variables below change nothing.
//
// The plan comes from the environment variable SOLMARK_FAULT, read once at start: comma-separated
// rules "point:n:code" (the n-th call fails) or "point:n+:code" (the n-th and every later call fails),
// n counting from 1, code 1..65535. With SOLMARK_FAULT_TRACE naming a file, every call of a point is
// appended to it as "point n" and every injected failure as "point n fails code". A plan that does
// not parse ends the program before it starts, with a line on standard error and exit status 10.
//
// SOLMARK_FAULT_PAUSE="point:n:PATH" holds the program at the n-th call of point, before the call
// goes on: it opens PATH for reading (a FIFO waits there for its writer), reads it to its end and
// closes it, so that a test can change the directory at a moment of its choosing. A pause that does
// not parse, or a PATH that cannot be opened, ends the program as a bad plan does.
#ifndef PLATFORM_FAULT_INJECTION_H_
#define PLATFORM_FAULT_INJECTION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

#if defined(SOLMARK_TEST_SEAMS) && SOLMARK_TEST_SEAMS
#define SOLMARK_TEST_SEAMS_ENABLED 1
#else
#define SOLMARK_TEST_SEAMS_ENABLED 0
#endif

namespace platform {

// The services a fault can be injected into. The names are those of the plan.
enum class FaultPoint {
  kFindFirst,      // "findfirst": DirectorySearch::FindFirst
  kFindNext,       // "findnext": DirectorySearch::FindNext
  kOpen,           // "open": File::Open, and so every presence test
  kRead,           // "read": File::Read, both forms
  kSize,           // "size": File::Size
  kSeek,           // "seek": File::Seek
  kGetTime,        // "gettime": File::GetTime
  kClose,          // "close": File::Close (the descriptor is closed all the same)
  kTextOpen,       // "textopen": TextFile::Open
  kTextRead,       // "textread": TextFile::ReadLine
  kTextEof,        // "texteof": TextFile::Eof
  kTextClose,      // "textclose": TextFile::Close (closed all the same)
  kRename,         // "rename": RenameFile (nothing is renamed)
  kNoReplace,      // "noreplace": the system's no-replace rename (as if the file system had none)
  kUnlinkOld,      // "unlinkold": removing the old name after linking the new one (the link is undone)
  kWatch,          // "watch": change notification for the directory index (it then reads more often)
  kLock,           // "lock": the directory lock (refused, as a file system without such locks does)
  kDelete,         // "delete": DeleteFile (nothing is deleted)
  kExec,           // "exec": RunProgram (nothing is started)
  kConsoleOutput,  // "output": each write of buffered console output (lost; stops with 101 whatever the code)
  kConsoleInput,   // "input": each read of console input
};
inline constexpr int kFaultPointCount = static_cast<int>(FaultPoint::kConsoleInput) + 1;

// The plan's name of a point, and the point of a name.
std::string_view FaultPointName(FaultPoint point);
std::optional<FaultPoint> FaultPointFromName(std::string_view name);

// True in a build with the test seams compiled in.
inline constexpr bool kTestSeams = SOLMARK_TEST_SEAMS_ENABLED;

#if SOLMARK_TEST_SEAMS_ENABLED
namespace fault_internal {
extern bool armed;  // a plan or a trace is in force
DosError Next(FaultPoint point);
}  // namespace fault_internal

// Counts the call and returns the DOS error number it is to fail with, kOk when it is to go ahead.
inline DosError InjectedFault(FaultPoint point) {
  return fault_internal::armed ? fault_internal::Next(point) : kOk;
}

// True while a plan, a trace or a pause is in force: then every call of a point must come from one
// thread, in an order that does not vary from run to run.
inline bool FaultPlanActive() { return fault_internal::armed; }

// The decimal number of bytes in SOLMARK_LARGEST_FREE_BLOCK, for LargestFreeBlock: nullopt when it
// is unset, empty or not a number; UINT64_MAX when it is too large.
std::optional<uint64_t> TestLargestFreeBlock();
#else
inline DosError InjectedFault(FaultPoint) { return kOk; }
inline bool FaultPlanActive() { return false; }
inline std::optional<uint64_t> TestLargestFreeBlock() { return std::nullopt; }
#endif

// Replaces the plan (tests): a plan as in SOLMARK_FAULT; "" disarms. Counters start again from 0 and
// the trace file of the environment, if any, stays. On success returns true. On a syntax error
// returns false with the reason in *error and leaves the plan as it was; without the test seams it
// always returns false, saying so in *error.
bool SetFaultPlan(std::string_view plan_text, std::string* error);

}  // namespace platform

#endif  // PLATFORM_FAULT_INJECTION_H_
