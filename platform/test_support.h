// Helpers of the platform tests: a fixture that runs each test in a fresh temporary directory (the
// layer works on the current directory) and removes it afterwards, and small file helpers
// (tests/support/test_files.h).
#ifndef PLATFORM_TEST_SUPPORT_H_
#define PLATFORM_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/temp_dir_test.h"
#include "tests/support/test_files.h"

namespace platform::testing {

using TempDirTest = ::test_support::TempDirTest;

using ::test_support::MakeReadOnly;
using ::test_support::ReadWholeFile;
using ::test_support::WriteFile;

// Sets the directory's modification time well into the past, so that the directory index treats
// it as settled (not changed moments ago).
void AgeCurrentDirectory();

// An anonymous in-memory file holding content, positioned at its start.
int MemoryFile(std::string_view content);
// Everything written to fd, read from its start.
std::string MemoryFileContents(int fd);

}  // namespace platform::testing

#endif  // PLATFORM_TEST_SUPPORT_H_
