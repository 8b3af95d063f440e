// A private tmux server running one command in a detached session of a fixed size, for terminal
// tests: keys are typed with send-keys and the screen is read with capture-pane. A TmuxSession owns
// its server (a socket of its own in a directory the caller gives) and ends it when destroyed.
#ifndef TESTS_SCREEN_TMUX_SESSION_H_
#define TESTS_SCREEN_TMUX_SESSION_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace screen_test {

// One terminal cell as capture-pane -e shows it.
struct Cell {
  std::string text;    // the character (UTF-8), " " for an empty cell
  std::string fg, bg;  // "rrggbb" for a direct colour, "" for the default, "iN" for indexed colour N
};

class TmuxSession {
 public:
  // Starts a server with its socket in socket_dir and a session of columns x rows running command
  // (through /bin/sh -c) in cwd, with the variables env set. ok() tells whether it started.
  TmuxSession(const std::filesystem::path& socket_dir, const std::filesystem::path& cwd, int columns,
              int rows, const std::vector<std::pair<std::string, std::string>>& env,
              const std::string& command);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  bool ok() const { return ok_; }

  // Types keys as tmux names them ("Enter", "Escape", "v", "C-c").
  void SendKeys(const std::vector<std::string>& keys);
  // Makes the window, and so the pane, columns x rows.
  void Resize(int columns, int rows);
  // The visible screen as plain text, one line a row.
  std::string Text();
  // A tmux format for the pane, e.g. "#{alternate_on}".
  std::string Query(const std::string& format);
  // The cells of the visible screen, rows of columns cells.
  std::vector<std::vector<Cell>> Cells();
  // Waits until check() holds, looking every 50 ms; false on timeout.
  bool WaitUntil(const std::function<bool()>& check, std::chrono::milliseconds timeout);

  // True when a tmux program is on PATH.
  static bool Available();

 private:
  std::string Run(const std::vector<std::string>& args, int* status = nullptr);

  std::filesystem::path socket_;
  int columns_;
  int rows_;
  bool ok_ = false;
};

}  // namespace screen_test

#endif  // TESTS_SCREEN_TMUX_SESSION_H_
