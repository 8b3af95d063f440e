// End-to-end test support over POSIX: temporary directories, fixtures and child processes.
#include "tests/e2e/e2e_harness.h"

#include "tests/support/test_files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

// Builds throwaway directories with test fixtures, runs a program in one of them as a child
// process and returns its output and how it ended. RunProgram sets up the pipes, spawns the child,
// then alternates in a poll loop between feeding input, collecting output and taking scripted
// steps when awaited text appears on standard output; Reap collects the exit status last. While a
// step is being taken, two file-level variables let its callbacks ask about the running program
// and drain its output. TempDir keeps its listed directory one level below the root it deletes,
// which leaves room beside it for harness files. Fixture errors are recorded as test failures,
// whereas run errors are returned in RunResult.
extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Output kept per stream; a runaway program's further output is counted, not kept.
constexpr size_t kMaxCapture = size_t{16} << 20;
// Output shown per stream in a failure message.
constexpr size_t kMaxShown = size_t{64} << 10;

std::string ErrnoText(int err) { return std::strerror(err); }

// Closes a descriptor once; -1 means closed.
void CloseFd(int* fd) {
  // The check and the reset to -1 make repeated calls harmless, so close_all can run over
  // descriptors that were already closed or never opened.
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// DrainOnce depends on this: on a blocking pipe its read would wait for data instead of returning
// false.
bool SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Reads one buffer-ful from *fd into *sink (so a program that writes without end cannot keep the
// caller here), keeping at most kMaxCapture bytes and counting the rest in *dropped. Closes *fd at
// end of file or on an error. Returns false when nothing was there to read.
bool DrainOnce(int* fd, std::string* sink, uint64_t* dropped) {
  char buffer[65536];
  ssize_t n;
  do {
    n = ::read(*fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    // Taking the smaller value first keeps the unsigned subtraction from wrapping. With 100 bytes
    // of room and 4096 bytes read, 100 are appended and 3996 go to *dropped.
    const size_t room = kMaxCapture - std::min(kMaxCapture, sink->size());
    const size_t keep = std::min(room, static_cast<size_t>(n));
    sink->append(buffer, keep);
    *dropped += static_cast<size_t>(n) - keep;
    // True even if every byte was dropped, so callers go on emptying the pipe and the program does
    // not block on a full one.
    return true;
  }
  // Only "no data yet" leaves the descriptor open. End of file and real errors set it to -1, which
  // is how the loops in RunProgram learn that a stream is finished.
  if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) CloseFd(fd);
  return false;
}

// Starts from this process's own environment and applies the changes on top. A changed variable
// keeps its position, a new one is appended, and an empty value gives "KEY=" rather than removing
// the variable.
std::vector<std::string> BuildEnvironment(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::map<std::string, std::string> variables;
  std::vector<std::string> order;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const size_t eq = text.find('=');
    // An entry without '=' gives npos, so the whole text becomes the key.
    const std::string key(text.substr(0, eq));
    // emplace does not overwrite, so for a duplicated name the first entry wins and the name is
    // listed once in order.
    if (variables.emplace(key, std::string(text)).second) order.push_back(key);
  }
  for (const auto& [key, value] : changes) {
    if (variables.find(key) == variables.end()) order.push_back(key);
    variables[key] = key + "=" + value;
  }
  std::vector<std::string> result;
  result.reserve(order.size());
  for (const std::string& key : order) result.push_back(variables[key]);
  return result;
}

// The pointers lead into the strings themselves, so texts must outlive the result and must not be
// changed or resized afterwards. The closing null is the end marker that posix_spawn expects for
// argv and envp.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Waits for pid until deadline; on reaching it kills the child's process group and reaps the child.
void Reap(pid_t pid, std::chrono::steady_clock::time_point deadline, RunResult* result) {
  int status = 0;
  for (;;) {
    // WNOHANG keeps the deadline check below reachable; the child is polled every 2 ms instead of
    // being waited for.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      result->spawn_failed = true;
      result->spawn_error = "waitpid: " + ErrnoText(errno);
      return;
    }
    // RunProgram may have set timed_out and killed the group already; in that case there is no
    // further waiting for the deadline.
    if (result->timed_out || std::chrono::steady_clock::now() >= deadline) {
      result->timed_out = true;
      ::kill(-pid, SIGKILL);
      // After SIGKILL a blocking wait is enough. It also removes the zombie and fills status for
      // the decoding below.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    ::usleep(2000);
  }
  // A child killed here normally takes the signal branch, so a timed-out run reports timed_out
  // together with term_signal 9. If it exited just before the kill, its real exit code is
  // reported.
  if (WIFEXITED(status)) {
    result->exited = true;
    result->exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result->term_signal = WTERMSIG(status);
  }
}

// Gives the owner full access to every directory reached, because remove_all must list a directory
// and unlink inside it, and tests may have taken those rights away. Errors are swallowed: this is
// cleanup.
void MakeRemovable(const fs::path& root) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(root, ec)))
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so the symlink check keeps the chmod away from a directory
    // outside the tree. The iterator enters a directory only on the next increment, by which time
    // its permissions have been widened.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
}

// A run under a memory checker is many times slower: E2E_TIMEOUT_SCALE (a whole number) multiplies
// the timeouts of 10 s and more, which wait for the programs; shorter ones test the harness itself.
std::chrono::milliseconds ScaledTimeout(std::chrono::milliseconds timeout) {
  const char* text = std::getenv("E2E_TIMEOUT_SCALE");
  const long scale = text != nullptr ? std::strtol(text, nullptr, 10) : 1;
  // Text that is not a number parses as 0 and leaves the timeout alone, and a scale above 100 is
  // ignored rather than clamped. With a scale of 5, 30 s becomes 150 s while 5 s stays 5 s.
  if (scale <= 1 || scale > 100 || timeout < std::chrono::seconds(10)) return timeout;
  return timeout * scale;
}

// The program of the run whose step is being taken, for StagedProgramRunning.
pid_t staged_pid = -1;
// While a step is taken: reads what the program has written meanwhile, for ReadOutputMeanwhile.
thread_local std::function<void()> read_meanwhile;

}  // namespace

std::string StagedProgram(std::string_view name) {
  return std::string(SOLMARK_STAGE_BIN_DIR) + "/" + std::string(name);
}

std::ostream& operator<<(std::ostream& out, const FileEntry& entry) {
  // Indexed by the numeric value of Kind, so the order of these texts must follow the order of the
  // enumerators.
  static const char* const kKinds[] = {"file", "dir", "symlink", "other"};
  out << kKinds[static_cast<int>(entry.kind)] << " " << entry.name << " mode " << std::oct << entry.mode
      << std::dec << " size " << entry.size;
  if (entry.kind == FileEntry::Kind::kSymlink) out << " -> " << entry.contents;
  return out;
}

std::ostream& operator<<(std::ostream& out, const RunResult& result) {
  // A run that never started has no exit status or output worth printing, so the error text stands
  // alone.
  if (result.spawn_failed) return out << "failed to start: " << result.spawn_error;
  if (result.timed_out) out << "TIMED OUT; ";
  if (result.exited) {
    out << "exit status " << result.exit_code;
  } else {
    out << "ended by signal " << result.term_signal;
  }
  auto shown = [](const std::string& text) {
    // Text of 64 KiB plus 100 bytes is cut to the first 64 KiB, followed by a note of 100 more
    // bytes. The RunResult itself keeps the full capture.
    return text.size() <= kMaxShown ? text
                                    : text.substr(0, kMaxShown) + "\n[... " +
                                          std::to_string(text.size() - kMaxShown) + " more bytes]\n";
  };
  if (result.dropped_bytes > 0) out << "; " << result.dropped_bytes << " bytes of output not kept";
  out << "; " << result.steps_taken << " steps taken";
  return out << "\n--- stdout ---\n" << shown(result.out) << "--- stderr ---\n" << shown(result.err) << "---";
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "solmark-e2e.XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards. On
  // failure root_ stays empty, which tells the destructor that there is nothing to delete.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << ErrnoText(errno);
    return;
  }
  root_ = pattern;
  // Programs run in this subdirectory, not in the root, so that files such as stdin.txt can lie
  // beside it without showing up in Entries.
  dir_ = root_ / "run";
  std::error_code ec;
  if (!fs::create_directory(dir_, ec)) ADD_FAILURE() << "create " << dir_ << ": " << ec.message();
}

TempDir::~TempDir() {
  if (root_.empty()) return;
  // The mere presence of the variable counts, even with an empty value.
  if (std::getenv("E2E_KEEP_DIRS") != nullptr) {
    std::fprintf(stderr, "e2e: kept %s\n", root_.c_str());
    return;
  }
  // Has to come before remove_all, which would otherwise stop at directories the test made
  // unreadable or unwritable.
  MakeRemovable(root_);
  std::error_code ec;
  fs::remove_all(root_, ec);
}

bool TempDir::WriteFile(std::string_view name, std::string_view bytes, mode_t mode) {
  const fs::path file = dir_ / name;
  // O_EXCL makes a second write to the same name a test failure instead of a silent replacement,
  // and it also refuses an existing symlink.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    ADD_FAILURE() << "create " << file << ": " << ErrnoText(errno);
    return false;
  }
  // write may accept fewer bytes than asked, so done tracks the progress and the loop resumes from
  // there. Empty content skips the loop and leaves an empty file.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "write " << file << ": " << ErrnoText(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The mode is set on the open descriptor rather than at creation: the umask cannot trim it, and
  // a read-only mode does not get in the way of the writes above.
  const bool ok = ::fchmod(fd, mode) == 0;
  if (!ok) ADD_FAILURE() << "chmod " << file << ": " << ErrnoText(errno);
  ::close(fd);
  return ok;
}

bool TempDir::WriteFile(std::string_view name, const std::vector<uint8_t>& bytes, mode_t mode) {
  return WriteFile(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
}

// The map is built completely in memory first, so a failed build leaves no file behind.
bool TempDir::WriteMap(std::string_view name, mapfile::Resolution resolution,
                       const mapfile::TrailerFields& trailer, uint8_t colour, mode_t mode) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!mapfile::BuildPlainMapFile(resolution, colour, trailer, &bytes, &error)) {
    ADD_FAILURE() << "map " << name << ": " << error;
    return false;
  }
  return WriteFile(name, bytes, mode);
}

bool TempDir::MakeDirectory(std::string_view name) {
  std::error_code ec;
  if (!fs::create_directory(dir_ / name, ec)) {
    // create_directory returns false without an error code when the directory is already there,
    // hence the separate text.
    ADD_FAILURE() << "mkdir " << name << ": " << (ec ? ec.message() : "exists");
    return false;
  }
  return true;
}

bool TempDir::MakeSymlink(std::string_view name, std::string_view target) {
  std::error_code ec;
  // The target is stored exactly as given and need not exist; a relative one is resolved from the
  // link's own directory.
  fs::create_symlink(fs::path(target), dir_ / name, ec);
  if (ec) {
    ADD_FAILURE() << "symlink " << name << ": " << ec.message();
    return false;
  }
  return true;
}

bool TempDir::SetMode(std::string_view name, mode_t mode) {
  // chmod follows symlinks, so naming a link changes the file it points to.
  if (::chmod((dir_ / name).c_str(), mode) != 0) {
    ADD_FAILURE() << "chmod " << name << ": " << ErrnoText(errno);
    return false;
  }
  return true;
}

bool TempDir::Exists(std::string_view name) const {
  struct stat st;
  // lstat does not follow links, so a dangling symlink still counts as existing.
  return ::lstat((dir_ / name).c_str(), &st) == 0;
}

std::string TempDir::ReadFile(std::string_view name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "read " << name << ": cannot open";
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes a snapshot that tests can compare before and after a run. It covers one level only: a
// subdirectory is listed, but its contents are not. Modification times are not recorded here.
std::vector<FileEntry> TempDir::Entries() const {
  std::vector<FileEntry> entries;
  std::error_code ec;
  for (const fs::directory_entry& item : fs::directory_iterator(dir_, ec)) {
    FileEntry entry;
    entry.name = item.path().filename().string();
    struct stat st;
    if (::lstat(item.path().c_str(), &st) != 0) continue;
    // Keeps the permission bits plus setuid, setgid and sticky, and drops the file type, which
    // goes into kind.
    entry.mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode)) {
      entry.kind = FileEntry::Kind::kRegular;
      entry.size = static_cast<uint64_t>(st.st_size);
      std::ifstream in(item.path(), std::ios::binary);
      entry.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (S_ISDIR(st.st_mode)) {
      entry.kind = FileEntry::Kind::kDirectory;
    } else if (S_ISLNK(st.st_mode)) {
      entry.kind = FileEntry::Kind::kSymlink;
      // For a link, contents holds the target path, so redirecting a link shows up as a
      // difference.
      entry.contents = fs::read_symlink(item.path(), ec).string();
    }
    entries.push_back(std::move(entry));
  }
  if (ec) ADD_FAILURE() << "list " << dir_ << ": " << ec.message();
  // Directory order is unspecified; without sorting, two snapshots of an unchanged directory could
  // compare unequal.
  std::sort(entries.begin(), entries.end(),
            [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
  return entries;
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const FileEntry& entry : Entries()) names.push_back(entry.name);
  return names;
}

// Runs one program to its end or to the timeout. All outcomes, including a failure to start, come
// back in RunResult, so the caller must check exited before trusting exit_code.
RunResult RunProgram(const std::string& program, const fs::path& cwd, const RunOptions& options,
                     const fs::path& scratch_dir) {
  // A child that stops reading must give this process EPIPE, not kill it. The child gets the default
  // action back (POSIX_SPAWN_SETSIGDEF below).
  static const bool sigpipe_ignored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)sigpipe_ignored;

  RunResult result;
  // Returns a copy of the result and releases nothing, so each caller closes the pipes and
  // destroys the spawn actions itself.
  auto fail = [&result](const std::string& what) {
    result.spawn_failed = true;
    result.spawn_error = what;
    return result;
  };

  // Starting at -1 lets close_all run after only some of the pipes have been created.
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  auto close_all = [&] {
    for (int* fd : {&in_pipe[0], &in_pipe[1], &out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]})
      CloseFd(fd);
  };
  // Close-on-exec keeps the original descriptors out of the program; only the dup2 copies survive.
  // An inherited write end of its own input pipe would keep the program from ever seeing end of
  // input.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    close_all();
    return fail("pipe: " + ErrnoText(errno));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  fs::path input_file;
  if (options.input_mode != InputMode::kPipe) {
    for (const RunStep& step : options.steps) {
      // Input from a file is complete before the start, so a step could not add to it. Refusing
      // here is clearer than a program that never gets the text.
      if (!step.input.empty()) {
        posix_spawn_file_actions_destroy(&actions);
        close_all();
        return fail("a step feeds input: that needs InputMode::kPipe");
      }
    }
  }
  if (options.input_mode == InputMode::kPipe) {
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
      close_all();
      posix_spawn_file_actions_destroy(&actions);
      return fail("pipe: " + ErrnoText(errno));
    }
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  } else {
    // RunIn passes the TempDir root as scratch_dir, which puts this file outside the directory
    // that the program sees as its own.
    input_file = (scratch_dir.empty() ? cwd.parent_path() : scratch_dir) / "stdin.txt";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the child opens it.
    std::ofstream(input_file, std::ios::binary | std::ios::trunc) << options.input;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input_file.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  // File actions run in the order they were added. These closes must follow the dup2 calls, which
  // would otherwise open the same descriptors again.
  for (const int fd : options.closed_fds) posix_spawn_file_actions_addclose(&actions, fd);
  // Added after the open of stdin.txt, so a relative path to that file is still resolved from this
  // process's directory.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so without this the program would inherit the
  // harness's SIG_IGN for SIGPIPE.
  sigaddset(&defaults, SIGPIPE);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &no_mask);
  // A session of its own, so a process group of its own as well, and no controlling terminal: a program
  // whose output is captured never draws on the terminal the tests were started from.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

  std::vector<std::string> argv_texts = {program};
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_texts = BuildEnvironment(options.env);
  // Built only once both text vectors are final, since a later insertion could move the strings
  // and leave these pointers dangling.
  std::vector<char*> argv = PointersTo(argv_texts);
  std::vector<char*> envp = PointersTo(env_texts);

  // Output closed from the start: the program must find no reader for its very first write, which
  // it may make before this process would get to a step.
  if (!options.steps.empty() && options.steps[0].after_output.empty() && options.steps[0].close_output) {
    CloseFd(&out_pipe[0]);
  }
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, which is why spawn_error is
  // what gets formatted below.
  const int spawn_error = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must drop its copies of the child's ends. While it held a write end, the output
  // pipes would never reach end of file and the loop below would run until the deadline.
  CloseFd(&in_pipe[0]);
  CloseFd(&out_pipe[1]);
  CloseFd(&err_pipe[1]);
  if (spawn_error != 0) {
    close_all();
    return fail("posix_spawn " + program + ": " + ErrnoText(spawn_error));
  }

  // One deadline covers the steps, the output loop and the wait in Reap.
  const auto deadline = std::chrono::steady_clock::now() + ScaledTimeout(options.timeout);
  staged_pid = pid;
  std::string to_write = options.input;
  size_t written = 0;
  size_t search_from = 0;  // in result.out, where the next step's text is looked for
  // Takes every step whose text is in the output by now.
  auto take_steps = [&] {
    while (result.steps_taken < options.steps.size()) {
      const RunStep& step = options.steps[result.steps_taken];
      // The search resumes behind the previous match, so two steps waiting for the same text need
      // two occurrences. For output "A B" and steps on "A" and "B", the first match moves
      // search_from to 1 and the second, at 2, moves it to 3. An empty text matches at once.
      const size_t at = result.out.find(step.after_output, search_from);
      if (at == std::string::npos) return;
      search_from = at + step.after_output.size();
      ++result.steps_taken;
      // An action may block this thread, and with it the poll loop; draining from inside the
      // action keeps the program from stalling on a full pipe. Steps are not taken from here: the
      // new text is searched when the current step is over.
      read_meanwhile = [&] {
        while (out_pipe[0] >= 0 && DrainOnce(&out_pipe[0], &result.out, &result.dropped_bytes)) {
        }
        while (err_pipe[0] >= 0 && DrainOnce(&err_pipe[0], &result.err, &result.dropped_bytes)) {
        }
      };
      if (step.action) step.action();
      if (step.with_program) {
        // The callback receives the pid and a function that closes the program's standard output.
        // That function drains the pipe first, so text already written stays in the transcript.
        step.with_program(RunningProgram{pid, [&] {
                                           while (out_pipe[0] >= 0 && DrainOnce(&out_pipe[0], &result.out,
                                                                                &result.dropped_bytes)) {
                                           }
                                           CloseFd(&out_pipe[0]);
                                         }});
      }
      // The lambda refers to locals of this call, so it must not outlive the step.
      read_meanwhile = nullptr;
      // The negative pid addresses the whole process group, so children of the program that stayed
      // in the group get the signal too.
      if (step.signal != 0) ::kill(-pid, step.signal);
      if (step.close_output) CloseFd(&out_pipe[0]);
      // Only queued here; the poll loop writes it when the pipe has room.
      to_write += step.input;
    }
  };
  // Standard input ends once everything is written and no step can add more.
  auto input_done = [&] { return written == to_write.size() && result.steps_taken == options.steps.size(); };
  // A blocking write could deadlock: the harness waiting for the program to read while the program
  // waits for its output to be drained.
  if (in_pipe[1] >= 0) SetNonBlocking(in_pipe[1]);
  SetNonBlocking(out_pipe[0]);
  SetNonBlocking(err_pipe[0]);
  // Steps with an empty after_output are due before any output arrives.
  take_steps();
  // With no input and no pending steps the program gets end of file right away.
  if (input_done()) CloseFd(&in_pipe[1]);
  // Ends when both streams are closed, not when the program exits. A descendant that still holds a
  // write end therefore keeps the loop going until the deadline.
  while (out_pipe[0] >= 0 || err_pipe[0] >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[3];
    nfds_t count = 0;
    for (int fd : {out_pipe[0], err_pipe[0]}) {
      if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
    }
    // Polled only while bytes are pending, since an empty pipe is always writable and poll would
    // then return at once, over and over.
    if (in_pipe[1] >= 0 && written < to_write.size()) fds[count++] = {in_pipe[1], POLLOUT, 0};
    const int ready = ::poll(fds, count, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    // A poll timeout or an interrupting signal just goes round again, which recomputes the time
    // left.
    if (ready <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      // Compared with the current descriptors because a step taken earlier in this pass may have
      // closed one. It is then -1 and the stale entry matches no branch.
      if (fds[i].fd == out_pipe[0]) {
        DrainOnce(&out_pipe[0], &result.out, &result.dropped_bytes);
        take_steps();
      } else if (fds[i].fd == err_pipe[0]) {
        DrainOnce(&err_pipe[0], &result.err, &result.dropped_bytes);
      } else if (fds[i].fd == in_pipe[1]) {
        const ssize_t n = ::write(in_pipe[1], to_write.data() + written, to_write.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        // The program closed its input: nothing more can reach it.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
          CloseFd(&in_pipe[1]);
          // Counting the rest as written drops these bytes.
          written = to_write.size();
        }
      }
    }
    // Checked after every round, because the last write and the last step can each be what
    // completes the input.
    if (input_done()) CloseFd(&in_pipe[1]);
  }
  if (out_pipe[0] >= 0 || err_pipe[0] >= 0) {
    // Time is up with output still open: the program, or something it started, is still running.
    result.timed_out = true;
    ::kill(-pid, SIGKILL);
  }
  // Cleared before the child is reaped, since the system may give the pid to another process
  // afterwards.
  staged_pid = -1;
  Reap(pid, deadline, &result);
  // After a kill, whatever is still buffered in the pipes is part of the transcript (a pipe holds
  // little and a killed writer adds nothing; the bound is for a writer outside the process group).
  for (auto [fd, sink] : {std::pair{&out_pipe[0], &result.out}, std::pair{&err_pipe[0], &result.err}}) {
    for (int reads = 0; reads < 1024 && *fd >= 0 && DrainOnce(fd, sink, &result.dropped_bytes); ++reads) {
    }
  }
  close_all();
  if (!input_file.empty()) {
    std::error_code ec;
    fs::remove(input_file, ec);
  }
  return result;
}

// For step callbacks that wait for something while the program keeps writing. Outside a step, or
// on another thread, it does nothing because read_meanwhile is thread-local and empty there.
void ReadOutputMeanwhile() {
  if (read_meanwhile) read_meanwhile();
}

bool StagedProgramRunning() {
  if (staged_pid < 0) return false;
  siginfo_t info{};
  // WNOWAIT: the program stays to be reaped by its run.
  if (::waitid(P_PID, static_cast<id_t>(staged_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  // With WNOHANG, waitid also succeeds when the child has not ended, and then si_pid stays 0. A
  // program that has exited but is not yet reaped has its pid there and counts as not running.
  return info.si_pid == 0;
}

RunResult RunIn(const TempDir& dir, const std::string& program, const RunOptions& options) {
  return RunProgram(program, dir.path(), options, dir.root());
}

// Ends every line with a newline, the last one included: {"a", "b"} gives "a\nb\n", and an empty
// list gives an empty string.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

mapfile::TrailerFields Polar(const std::string& name, const std::string& options, const std::string& first) {
  mapfile::TrailerFields fields;
  fields.projection = "POLAR";
  // Only the first key parameter varies between callers; the other three are fixed, so maps made
  // with the same arguments get equal trailer fields.
  mapfile::PlaceKeyParameters({first, "10.0", "20.0", "30.0"}, &fields);
  fields.options = options;
  fields.name = name;
  return fields;
}

void SetDate(const TempDir& dir, const std::string& name, int year, int month, int day, int hour) {
  std::tm tm{};
  // struct tm counts years from 1900 and months from 0, so 9 July 1994 is stored as 94, 6, 9.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  // timegm reads the fields as UTC, so the result does not depend on the time zone of the machine.
  // The cast selects the overload that takes seconds.
  SetDate(dir, name, static_cast<int64_t>(timegm(&tm)));
}

void SetDate(const TempDir& dir, const std::string& name, int64_t seconds) {
  test_support::SetModified((dir.path() / name).string(), seconds);
}

// A failed ASSERT only returns from this function, so the calling test goes on unless it checks
// for fatal failures itself.
void WriteEuropeGroup(TempDir& dir, const std::string& data3, const std::string& data8) {
  ASSERT_TRUE(dir.WriteFile("SMCONFIG.DAT", "VGA\r\n"));
  ASSERT_TRUE(dir.WriteMap("MAP3.EGA", mapfile::Resolution::kVga, Polar("Europe")));
  ASSERT_TRUE(dir.WriteMap("MAP8.EGA", mapfile::Resolution::kEga, Polar("Europe")));
  ASSERT_TRUE(dir.WriteFile("SOL3.DAT", data3));
  ASSERT_TRUE(dir.WriteFile("SOL8.DAT", data8));
  // Dates are set after all the writing, which would reset them. The VGA map ends up one day newer
  // than the EGA map with the same trailer fields.
  SetDate(dir, "MAP3.EGA", 1994, 7, 9);
  SetDate(dir, "MAP8.EGA", 1994, 7, 8);
}

std::string ForeignPng() {
  static constexpr unsigned char kBytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
      0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
      0x0d, 0x0a, 0x2d, 0xb4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // The size is passed explicitly because the table contains zero bytes, at which a plain C-string
  // conversion would stop.
  return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

}  // namespace e2e
