// A console for dialogue tests: its input is a script and its output is captured, both in temporary
// files outside the working directory (removed afterwards), so the console behaves as it does on
// redirected standard input and output.
#ifndef TESTS_SUPPORT_SCRIPTED_CONSOLE_H_
#define TESTS_SUPPORT_SCRIPTED_CONSOLE_H_

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace test_support {

class ScriptedConsole {
 public:
  explicit ScriptedConsole(std::string_view input = "");
  ~ScriptedConsole();
  ScriptedConsole(const ScriptedConsole&) = delete;
  ScriptedConsole& operator=(const ScriptedConsole&) = delete;

  platform::Console& console() { return *console_; }
  // Everything written so far (the console is flushed first).
  std::string Output();

 private:
  std::filesystem::path in_path_;
  std::filesystem::path out_path_;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::unique_ptr<platform::Console> console_;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_SCRIPTED_CONSOLE_H_
