// Test support: the file helpers; see test_files.h.
#include "tests/support/test_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace test_support {

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // An empty view may hold a null pointer, so fwrite is skipped for it.
  const bool written =
      file != nullptr && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  // fclose comes before the check of written, so an opened file is closed even after a short
  // write. Its result counts too: buffered bytes may reach the disk, and fail, only here.
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    ADD_FAILURE() << "cannot write " << path << ": " << std::strerror(errno);
    return false;
  }
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ReadWholeFile(const std::string& path) {
  // Binary keeps the bytes as stored. If the open fails, the iterator is at its end at once and
  // the string is empty.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool MakeReadOnly(const std::string& path) {
  struct stat status;
  // Starts from the present mode so that the other bits survive: 0644 becomes 0444.
  if (::stat(path.c_str(), &status) != 0 ||
      ::chmod(path.c_str(), status.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) != 0) {
    ADD_FAILURE() << "cannot make " << path << " read-only: " << std::strerror(errno);
    return false;
  }
  return true;
}

bool SetModified(const std::string& path, int64_t seconds) {
  // utimensat takes the access time first, then the modification time.
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    ADD_FAILURE() << "cannot date " << path << ": " << std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace test_support
