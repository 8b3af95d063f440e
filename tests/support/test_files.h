// Test support: small file helpers of the tests that work in a directory of their own. Each fails
// the running test with the reason when it cannot do its work, and returns false then, so a caller
// may stop at once (ASSERT_TRUE) or go on.
#ifndef TESTS_SUPPORT_TEST_FILES_H_
#define TESTS_SUPPORT_TEST_FILES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Creates or replaces the file at path with bytes.
bool WriteFile(const std::string& path, std::string_view bytes);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Clears every write bit of the file.
bool MakeReadOnly(const std::string& path);
// Sets the modification (and access) time of path itself, a link not followed, to seconds since 1970.
bool SetModified(const std::string& path, int64_t seconds);

}  // namespace test_support

#endif  // TESTS_SUPPORT_TEST_FILES_H_
