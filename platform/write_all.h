// The one loop that writes a whole buffer to a file descriptor, for every writer of the platform
// layer: the console, the terminal screen, the creation service, standard error and the fault trace.
// Async-signal-safe throughout, so the signal path uses it as well (write_all_posix.cpp).
#ifndef PLATFORM_WRITE_ALL_H_
#define PLATFORM_WRITE_ALL_H_

#include <cstddef>
#include <string_view>

#include "platform/dos_error.h"

namespace platform {

// Writes all size bytes of data to fd, retrying interrupted and short writes; with wait_when_full,
// waits while a non-blocking fd is full, else stops there. Returns 0 once everything is written,
// else the errno of the failure (ENOSPC for a write that wrote nothing), with an unknown part
// written. errno is left as it was.
int WriteAllBytes(int fd, const void* data, size_t size, bool wait_when_full = true) noexcept;

// Writes all of bytes to fd (a terminal, pipe or file), waiting while a non-blocking fd is full.
// Returns kOk once everything is written; kDiskWriteError when a write fails (a closed pipe or
// hung-up terminal included) or writes nothing, with an unknown part written.
DosError WriteAll(int fd, std::string_view bytes) noexcept;

// As WriteAll, for the signal path and for reports that have nowhere left to go: on a failure it
// simply stops (nothing is reported), and it does not wait on a full non-blocking fd.
void WriteAllNoFail(int fd, std::string_view bytes) noexcept;

// Writes text to standard error as it is, unbuffered; a failure is ignored (there is nowhere left to
// report it).
void WriteToStandardError(std::string_view text) noexcept;

}  // namespace platform

#endif  // PLATFORM_WRITE_ALL_H_
