// Test support: a GoogleTest fixture that runs each test in a fresh empty temporary directory (the
// DOS services work on the current directory) and removes it afterwards, read-only entries included.
#ifndef TESTS_SUPPORT_TEMP_DIR_TEST_H_
#define TESTS_SUPPORT_TEMP_DIR_TEST_H_

#include <gtest/gtest.h>

#include <filesystem>

namespace test_support {

class TempDirTest : public ::testing::Test {
 protected:
  // Creates the directory and makes it the current one.
  void SetUp() override;
  // Goes back to the previous directory and removes the temporary one.
  void TearDown() override;

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_TEMP_DIR_TEST_H_
