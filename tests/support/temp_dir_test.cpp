/*
 * Moves the process into a new temporary directory before a test and out of it afterwards; the
 * current directory belongs to the whole process, so such tests cannot share one process in
 * parallel.
 */
#include "tests/support/temp_dir_test.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace test_support {

void TempDirTest::SetUp() {
  previous_ = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "solmark-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "mkdtemp failed";
  dir_ = pattern;
  std::filesystem::current_path(dir_);
}

void TempDirTest::TearDown() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  // Still empty when SetUp stopped at mkdtemp: nothing to remove.
  if (dir_.empty()) return;
  // Read-only entries must be writable again for the removal to succeed.
  for (auto it = std::filesystem::recursive_directory_iterator(dir_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Setting permissions follows a link and would change its target, perhaps outside the
    // directory.
    if (it->is_symlink(ignored)) continue;
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace test_support
