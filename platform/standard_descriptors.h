// The standard descriptors every program starts from. A program started with standard input, output
// or error closed would have the first file or directory it opens take that descriptor's number, and
// then read it as console input or write console output or messages into it. Every main() calls
// EnsureStandardDescriptors first, before it opens anything (the fault plan's trace file, opened
// during static initialisation, calls it too).
#ifndef PLATFORM_STANDARD_DESCRIPTORS_H_
#define PLATFORM_STANDARD_DESCRIPTORS_H_

namespace platform {

// After it returns, descriptors 0, 1 and 2 are open: each that was closed now reads from /dev/null
// (input, which so reads as ended) or writes to it (output and error, which are discarded); the
// others are untouched. Calling it again changes nothing. When /dev/null cannot be opened the
// program ends at once with exit status 10 (invalid environment) and a line on standard error, if
// that is open, as nothing it opened afterwards would be safe from the console.
void EnsureStandardDescriptors();

}  // namespace platform

#endif  // PLATFORM_STANDARD_DESCRIPTORS_H_
