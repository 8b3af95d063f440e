// tmux driven through its command line: every call is one tmux client run against the private socket.
#include "tests/screen/tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

// Runs tmux as a child process for each request and turns what it prints into text or coloured
// cells. The constructor writes a config and starts a detached session; from then on the socket
// path is the only link to the server, so each later call goes through Run with that path. Cells
// asks for the screen with escape sequences and keeps a running colour state that ApplySgr
// updates. The stored columns and rows give the grid its shape, so Resize has to keep them in step
// with the window.
extern char** environ;

namespace screen_test {
namespace {

using Clock = std::chrono::steady_clock;

int g_sessions = 0;  // sessions started by this process

// The masks hold each channel to two digits, so the six digits and the terminator fit in text.
// Hex(255, 128, 0) gives "ff8000".
std::string Hex(int r, int g, int b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", r & 0xFF, g & 0xFF, b & 0xFF);
  return text;
}

// "iN": indexed colour N.
std::string Indexed(int n) { return std::string(1, 'i').append(std::to_string(n)); }

// Applies the parameters of one SGR sequence to the current colours.
void ApplySgr(const std::vector<int>& params, std::string* fg, std::string* bg, bool* reverse) {
  // Goes left to right because a later parameter overrides an earlier one. Parameters with no
  // branch here, such as bold, are passed over. The bright ranges land on colours 8 to 15: 91
  // gives "i9".
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      fg->clear();
      bg->clear();
      *reverse = false;
    } else if (p == 7) {
      *reverse = true;
    } else if (p == 27) {
      *reverse = false;
    } else if ((p == 38 || p == 48) && i + 1 < params.size()) {
      // The extended forms are 38;2;r;g;b and 38;5;n, with 48 in place of 38 for the background:
      // 38;5;196 sets fg to "i196".
      std::string* target = p == 38 ? fg : bg;
      if (params[i + 1] == 2 && i + 4 < params.size()) {
        *target = Hex(params[i + 2], params[i + 3], params[i + 4]);
        // Steps over the parameters just used. Otherwise the 7 in 48;5;7 would be read again as
        // "reverse on".
        i += 4;
      } else if (params[i + 1] == 5 && i + 2 < params.size()) {
        *target = Indexed(params[i + 2]);
        i += 2;
      }
    } else if (p == 39) {
      fg->clear();
    } else if (p == 49) {
      bg->clear();
    } else if (p >= 30 && p <= 37) {
      *fg = Indexed(p - 30);
    } else if (p >= 40 && p <= 47) {
      *bg = Indexed(p - 40);
    } else if (p >= 90 && p <= 97) {
      *fg = Indexed(p - 90 + 8);
    } else if (p >= 100 && p <= 107) {
      *bg = Indexed(p - 100 + 8);
    }
  }
}

}  // namespace

// An unset PATH falls back to two usual directories, while a PATH that is set but empty finds
// nothing. Empty entries are skipped.
bool TmuxSession::Available() {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    // With no colon left, find gives npos and substr takes the whole rest, so the last directory
    // is tried before the loop breaks.
    const std::string dir = rest.substr(0, colon);
    if (!dir.empty() && access((dir + "/tmux").c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    rest.erase(0, colon + 1);
  }
  return false;
}

TmuxSession::TmuxSession(const std::filesystem::path& socket_dir, const std::filesystem::path& cwd,
                         int columns, int rows, const std::vector<std::pair<std::string, std::string>>& env,
                         const std::string& command)
    : socket_(socket_dir / ("tmux-" + std::to_string(++g_sessions) + ".sock")),
      columns_(columns),
      rows_(rows) {
  // A socket of its own for each session: a server just told to end may still hold the last one.
  const std::filesystem::path config = socket_dir / "tmux.conf";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // tmux reads it. With the status line off, the pane gets all the rows asked for.
  std::ofstream(config)
      << "set -g status off\nset -g default-terminal tmux-256color\nset -g history-limit 0\n";
  // -d matters: the client must return once the session exists, since Run blocks until it ends.
  std::vector<std::string> args = {
      "-f", config.string(),      "new-session", "-d",        "-x", std::to_string(columns),
      "-y", std::to_string(rows), "-c",          cwd.string()};
  for (const auto& [key, value] : env) {
    args.push_back("-e");
    args.push_back(key + "=" + value);
  }
  args.push_back(command);
  // Starts at -1 because Run leaves status untouched when it cannot make a pipe; ok_ is then
  // false.
  int status = -1;
  Run(args, &status);
  ok_ = status == 0;
}

// Sent even when the start failed; the result is ignored.
TmuxSession::~TmuxSession() { Run({"kill-server"}); }

// Returns what the client wrote to stdout, or "" if it could not be run. The exit code goes to
// status, with -1 for a failed spawn or a client ended by a signal. The call blocks until the
// client has closed its output and exited.
std::string TmuxSession::Run(const std::vector<std::string>& args, int* status) {
  std::vector<std::string> all = {"tmux", "-S", socket_.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, so all must not change or go away before the spawn.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The actions run in this order in the child: the pipe must be copied to stdout before its
  // original descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop below would never see end of file.
  close(fds[1]);
  std::string out;
  if (spawned == 0) {
    char buffer[65536];
    // Reads everything before waiting. A client with more output than the pipe holds would block
    // on its write, and waiting first would then hang both sides.
    for (;;) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    int wait_status = 0;
    // Collects the child so that no zombie is left, trying again when a signal interrupts the
    // wait.
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (status != nullptr) *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  } else if (status != nullptr) {
    *status = -1;
  }
  close(fds[0]);
  return out;
}

// The keys are separate arguments, so tmux looks each one up as a key name and types it as plain
// characters if it is none.
void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "0"};
  args.insert(args.end(), keys.begin(), keys.end());
  Run(args);
}

void TmuxSession::Resize(int columns, int rows) {
  Run({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  // Cells pads and cuts to these values, so they have to follow the new window size.
  columns_ = columns;
  rows_ = rows;
}

std::string TmuxSession::Text() { return Run({"capture-pane", "-p", "-t", "0"}); }

std::string TmuxSession::Query(const std::string& format) {
  // display-message ends its output with a newline, which the loop below strips so that callers
  // can compare the bare value.
  std::string out = Run({"display-message", "-p", "-t", "0", format});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<std::vector<Cell>> TmuxSession::Cells() {
  // -e adds the colour sequences and -N keeps trailing spaces, so coloured blanks at the end of a
  // line are not lost.
  const std::string raw = Run({"capture-pane", "-p", "-e", "-N", "-t", "0"});
  std::vector<std::vector<Cell>> screen;
  std::vector<Cell> row;
  // The colour state lives outside the row handling on purpose: a colour set on one line holds on
  // the next until a sequence changes it.
  std::string fg, bg;
  bool reverse = false;
  for (size_t i = 0; i < raw.size();) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == '\n') {
      // A line may be shorter than the screen: with 80 columns, a line of 3 cells gets 77 default
      // blanks.
      row.resize(static_cast<size_t>(columns_), Cell{" ", "", ""});
      screen.push_back(std::move(row));
      // A moved-from vector has no promised content, so it is cleared before the next row uses it.
      row.clear();
      ++i;
      continue;
    }
    if (c == 0x1b && i + 1 < raw.size() && raw[i + 1] == '[') {
      // Collects the numbers between "ESC [" and the final byte: 38;2;255;128;0 becomes five
      // params and then the colour "ff8000".
      size_t j = i + 2;
      std::vector<int> params;
      int value = 0;
      bool any = false;
      while (j < raw.size() && ((raw[j] >= '0' && raw[j] <= '9') || raw[j] == ';')) {
        if (raw[j] == ';') {
          // A parameter left out counts as 0, so "ESC [ m" yields one 0 and resets the colours.
          params.push_back(any ? value : 0);
          value = 0;
          any = false;
        } else {
          value = value * 10 + (raw[j] - '0');
          any = true;
        }
        ++j;
      }
      params.push_back(any ? value : 0);
      // Only a final 'm' changes colours; sequences with another final byte are parsed just to be
      // skipped.
      if (j < raw.size() && raw[j] == 'm') ApplySgr(params, &fg, &bg, &reverse);
      i = j + 1;
      continue;
    }
    if (c == 0x1b) {  // another escape: skip it and its final byte
      i += 2;
      continue;
    }
    // The lead byte gives the length of the UTF-8 sequence: 0xE2 means 3 bytes, which together
    // form one cell.
    size_t length = 1;
    if (c >= 0xF0) {
      length = 4;
    } else if (c >= 0xE0) {
      length = 3;
    } else if (c >= 0xC0) {
      length = 2;
    }
    // Reverse video is resolved here by swapping, so callers compare the colours as seen. Red on
    // default, reversed, gives fg "" and bg "i1".
    Cell cell{raw.substr(i, length), reverse ? bg : fg, reverse ? fg : bg};
    row.push_back(std::move(cell));
    i += length;
  }
  if (!row.empty()) screen.push_back(std::move(row));
  // Forces exactly rows_ rows. Rows added here are empty, and the next line fills them with
  // blanks.
  screen.resize(static_cast<size_t>(rows_));
  for (auto& r : screen) r.resize(static_cast<size_t>(columns_), Cell{" ", "", ""});
  return screen;
}

// check runs at least once, even with a zero timeout. The total wait can pass the timeout by one
// sleep plus the time check takes.
bool TmuxSession::WaitUntil(const std::function<bool()>& check, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return false;
}

}  // namespace screen_test
