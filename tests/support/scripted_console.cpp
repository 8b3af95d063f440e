// The scripted console of the dialogue tests; see scripted_console.h.
#include "tests/support/scripted_console.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace test_support {
namespace {

int MakeTempFile(std::filesystem::path* path) {
  std::string pattern = (std::filesystem::temp_directory_path() / "scripted-console-XXXXXX").string();
  // mkstemp replaces the X's in place, so pattern holds the file's real name only after this call.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) ADD_FAILURE() << "mkstemp failed";
  *path = pattern;
  return fd;
}

}  // namespace

ScriptedConsole::ScriptedConsole(std::string_view input) {
  in_fd_ = MakeTempFile(&in_path_);
  out_fd_ = MakeTempFile(&out_path_);
  if (!input.empty() && write(in_fd_, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    ADD_FAILURE() << "cannot write the input script";
  }
  // The write left the offset at the end of the script; without this the console would meet end of
  // file at once.
  lseek(in_fd_, 0, SEEK_SET);
  console_ = std::make_unique<platform::Console>(in_fd_, out_fd_);
}

ScriptedConsole::~ScriptedConsole() {
  // The console goes first, while its descriptors are still open.
  console_.reset();
  close(in_fd_);
  close(out_fd_);
  std::filesystem::remove(in_path_);
  std::filesystem::remove(out_path_);
}

// Reads the file by name through a stream of its own, so the offset of out_fd_ stays put and later
// output follows on.
std::string ScriptedConsole::Output() {
  console_->Flush();
  std::ifstream in(out_path_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace test_support
