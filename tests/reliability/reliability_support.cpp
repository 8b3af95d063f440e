// Reliability test support over POSIX: traced fault runs, the nothing-lost check, unprivileged runs
// through setpriv and pseudo-terminal runs.
#include "tests/reliability/reliability_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

// Runs programs against a test directory and turns what they leave behind into gtest verdicts.
// Option sets built here go to a plain run, a run whose fault trace is read back, or a run under
// another user id through setpriv; the terminal runner instead forks its own child and plays a
// script of waits and keystrokes to it. The checkers then compare exit status, standard error and
// directory listings taken before and after. A run can also be held at a chosen point by a FIFO
// while the test changes something. Files that serve the harness go into the root of the temporary
// directory, not among the files under test.
extern char** environ;

namespace reliability {
namespace {

namespace fs = std::filesystem;

// The setpriv arguments in Unprivileged::Run spell this id out as text, so the two must change
// together.
constexpr uid_t kUnprivilegedId = 65534;  // nobody
constexpr char kSetpriv[] = "/usr/bin/setpriv";

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// True when new_name is base(old_name) + "." + "old" or three digits, letters in any case.
bool IsRetirementName(std::string_view old_name, std::string_view new_name) {
  // A name without a dot is its own base, because substr accepts npos as a length.
  const std::string base = Upper(old_name.substr(0, old_name.find('.')));
  const std::string name = Upper(new_name);
  // The 4 is the dot and three more characters: MAP1.EGA has the base MAP1, so only names of 8
  // characters that start with MAP1. pass, such as map1.old or MAP1.001. This check also
  // guarantees that the extension tested below is exactly three characters long.
  if (name.size() != base.size() + 4 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.') {
    return false;
  }
  const std::string extension = name.substr(base.size() + 1);
  return extension == "OLD" ||
         std::all_of(extension.begin(), extension.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Describe(const e2e::FileEntry& entry) {
  std::ostringstream out;
  out << entry;
  return out.str();
}

// The name is left out on purpose: NothingLost uses this both for a file that kept its name and
// for one that was renamed.
bool SameEntry(const e2e::FileEntry& a, const e2e::FileEntry& b) {
  return a.kind == b.kind && a.mode == b.mode && a.size == b.size && a.contents == b.contents;
}

// Stops at the first error and reports it in ec. The root is changed separately because the
// iterator yields only what lies below it, and lchown changes a symbolic link itself, not its
// target.
void ChownTree(const fs::path& root, uid_t id, std::error_code& ec) {
  if (::lchown(root.c_str(), id, id) != 0) {
    ec = std::error_code(errno, std::generic_category());
    return;
  }
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (::lchown(it->path().c_str(), id, id) != 0) {
      ec = std::error_code(errno, std::generic_category());
      return;
    }
  }
}

}  // namespace

e2e::RunOptions BaseOptions(std::vector<std::string> args, std::string input) {
  e2e::RunOptions options;
  options.args = std::move(args);
  options.input = std::move(input);
  // A fixed time zone and no display keep the output independent of the machine. A caller that
  // needs another display edits this list afterwards.
  options.env = {{"TZ", "UTC"}, {"MAPDUPE_DISPLAY", "none"}};
  return options;
}

e2e::RunResult RunStaged(const e2e::TempDir& dir, std::string_view program, const e2e::RunOptions& options) {
  return e2e::RunIn(dir, e2e::StagedProgram(program), options);
}

TracedRun RunTraced(const e2e::TempDir& dir, std::string_view program, e2e::RunOptions options,
                    const std::string& plan) {
  const fs::path trace = dir.root() / "fault-trace.txt";
  std::error_code ec;
  // A trace left by an earlier run in the same directory would otherwise be read as this run's if
  // the program wrote none. A missing file is no error here.
  fs::remove(trace, ec);
  options.env.push_back({"SOLMARK_FAULT_TRACE", trace.string()});
  options.env.push_back({"SOLMARK_FAULT", plan});
  TracedRun run;
  run.result = RunStaged(dir, program, options);
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    TracedCall call;
    std::string fails;
    // A trace line holds a point, a call number and perhaps the word "fails". Without a third
    // word, fails stays empty and the line counts as a plain call; a failing line is kept whole in
    // run.failed and is not added to run.calls.
    words >> call.point >> call.n >> fails;
    if (fails == "fails") {
      run.failed.push_back(line);
    } else {
      run.calls.push_back(call);
    }
  }
  return run;
}

::testing::AssertionResult StoppedWith(const e2e::RunResult& result, int code) {
  const std::string prefix = "Runtime error " + std::to_string(code) + " at ";
  if (!result.exited || result.exit_code != code) {
    return ::testing::AssertionFailure() << "expected exit status " << code << "; " << result;
  }
  // The text must start with the prefix, have its first newline as its last character and end in a
  // full stop. For code 100 the prefix has 21 characters, so at least 24 are needed: one for the
  // place, then the stop and the newline. The size test comes first, so size() - 2 cannot wrap
  // below zero.
  const bool one_line = result.err.size() > prefix.size() + 2 && result.err.rfind(prefix, 0) == 0 &&
                        result.err.find('\n') == result.err.size() - 1 &&
                        result.err.compare(result.err.size() - 2, 2, ".\n") == 0;
  if (!one_line)
    return ::testing::AssertionFailure() << "expected one line \"" << prefix << "...\"; " << result;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EndedNormally(const e2e::RunResult& result, std::string_view err) {
  // Standard error must equal err exactly, so an unexpected warning fails the check even when the
  // exit status is 0.
  if (result.exited && result.exit_code == 0 && result.err == err) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected a normal end; " << result;
}

::testing::AssertionResult NothingLost(const std::vector<e2e::FileEntry>& before,
                                       const std::vector<e2e::FileEntry>& after, const Allowed& allowed) {
  // Starts as every entry of after, keyed by exact name. The first loop removes the names that
  // were there before, so only new names remain for the second. The pointers refer into before and
  // after, which outlive them.
  std::map<std::string, const e2e::FileEntry*> now;
  for (const e2e::FileEntry& entry : after) now[entry.name] = &entry;
  std::vector<const e2e::FileEntry*> gone;
  std::string breaches;
  for (const e2e::FileEntry& entry : before) {
    const auto it = now.find(entry.name);
    if (it == now.end()) {
      gone.push_back(&entry);
      continue;
    }
    if (!SameEntry(entry, *it->second)) {
      breaches += "changed: " + Describe(entry) + " is now " + Describe(*it->second) + "\n";
    }
    now.erase(it);
  }
  for (const auto& new_entry : now) {  // new names
    const std::string& name = new_entry.first;
    const e2e::FileEntry* entry = new_entry.second;
    // Pairs a new name with a vanished file that was allowed to retire and has the same contents,
    // size, mode and kind. With MAP1.EGA in allowed.retired, a new map1.old that equals it is
    // accepted. The match is then erased from gone, so one old file cannot account for two new
    // ones.
    const auto moved = std::find_if(gone.begin(), gone.end(), [&](const e2e::FileEntry* old) {
      return allowed.retired.count(old->name) > 0 && IsRetirementName(old->name, name) &&
             SameEntry(*old, *entry);
    });
    if (moved != gone.end()) {
      gone.erase(moved);
    } else if (allowed.created.count(name) == 0) {
      breaches += "unexpected: " + Describe(*entry) + "\n";
    }
  }
  // What is still here neither kept its name nor was matched to a retired copy. Being in
  // allowed.retired does not excuse it; only allowed.deleted does.
  for (const e2e::FileEntry* entry : gone) {
    if (allowed.deleted.count(entry->name) == 0) breaches += "lost: " + Describe(*entry) + "\n";
  }
  if (breaches.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << breaches;
}

// ---- Unprivileged runs -----------------------------------------------------------------------

Unprivileged::Unprivileged() {
  // Root bypasses permission bits, so tests that rely on them need another user. Any other user is
  // already bound by them and needs neither setpriv nor a probe.
  as_root_ = ::geteuid() == 0;
  if (!as_root_) {
    available_ = true;
    return;
  }
  if (::access(kSetpriv, X_OK) != 0) {
    reason_ = "running as root without setpriv: permission bits cannot be made to bind";
    return;
  }
  // A trial run of the whole route, from copying and changing owner to starting the program, since
  // any of these may be refused in a container or on a restricted mount.
  e2e::TempDir probe;
  if (!Prepare(probe)) {
    reason_ = "cannot hand a directory to the unprivileged user";
    return;
  }
  const e2e::RunResult result = Run(probe, "sweeper", e2e::RunOptions{});
  available_ = result.exited && result.exit_code == 0;
  if (!available_) reason_ = "an unprivileged user cannot run the programs here";
}

// The programs are copied beside the run directory, so that the user can reach them wherever the
// build lies.
bool Unprivileged::Prepare(const e2e::TempDir& dir) const {
  if (!as_root_) return true;
  std::error_code ec;
  // Each step runs only while ec is clear, so the first error is the one reported. The change of
  // owner comes last so that it covers the bin directory and the copies as well.
  fs::create_directory(dir.root() / "bin", ec);
  for (const char* program : {"mapdupe", "sweeper"}) {
    if (!ec) fs::copy_file(e2e::StagedProgram(program), dir.root() / "bin" / program, ec);
  }
  if (!ec) ChownTree(dir.root(), kUnprivilegedId, ec);
  if (ec) ADD_FAILURE() << "handing " << dir.root() << " to the unprivileged user: " << ec.message();
  return !ec;
}

e2e::RunResult Unprivileged::Run(const e2e::TempDir& dir, std::string_view program,
                                 e2e::RunOptions options) const {
  if (!as_root_) return e2e::RunIn(dir, e2e::StagedProgram(program), options);
  // Under root this runs the copy in bin, so Prepare must have succeeded for the same directory.
  // The supplementary groups are dropped because root's could still grant access, and "--" keeps
  // setpriv from taking the program's own options.
  std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                   (dir.root() / "bin" / program).string()};
  args.insert(args.end(), options.args.begin(), options.args.end());
  options.args = std::move(args);
  return e2e::RunIn(dir, kSetpriv, options);
}

// ---- Pseudo-terminal runs --------------------------------------------------------------------

PtyResult RunOnPty(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                   const termios& settings, const std::vector<PtyStep>& steps, int sig,
                   const std::vector<std::string>& env, std::chrono::milliseconds timeout) {
  PtyResult result;
  int master = -1, slave = -1;
  termios initial = settings;
  winsize size{24, 80, 0, 0};
  if (::openpty(&master, &slave, nullptr, &initial, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return result;
  }
  ::tcgetattr(slave, &result.before);

  // Everything the child needs is made before fork: it only calls async-signal-safe functions.
  std::vector<std::string> argv_texts = {program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argv_texts, which must not grow or change from here to execve; the
  // same holds for envp and env_texts.
  for (std::string& text : argv_texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_texts = {"TZ=UTC", "MAPDUPE_DISPLAY=none", "TERM=xterm"};
  env_texts.insert(env_texts.end(), env.begin(), env.end());
  // Inherited values of the variables set above are dropped. The SOLMARK_FAULT prefix also covers
  // the trace and pause variables, so faults reach the child only through env.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.rfind("TZ=", 0) != 0 && text.rfind("MAPDUPE_DISPLAY=", 0) != 0 && text.rfind("TERM=", 0) != 0 &&
        text.rfind("SOLMARK_FAULT", 0) != 0) {
      env_texts.emplace_back(text);
    }
  }
  std::vector<char*> envp;
  for (std::string& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  const std::string dir = cwd.string();

  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    ::close(master);
    ::close(slave);
    return result;
  }
  // setsid must come before TIOCSCTTY, since only a session leader without a controlling terminal
  // can acquire one.
  if (pid == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    ::close(master);
    // If the slave already was descriptor 0, 1 or 2, closing it would take away a standard stream
    // just set up.
    if (slave > STDERR_FILENO) ::close(slave);
    // Ignored signals and the signal mask survive execve, so both are reset; otherwise the program
    // could inherit a state in which the tested signal has no effect.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(s, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // _exit skips the exit handlers and stream buffers copied from the test process. 126 marks a
    // failed chdir, 127 a failed execve.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  // The parent keeps its slave descriptor open so that the settings can be read after the child
  // has gone. The end is therefore detected by waitpid, not by end of file on the master.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  size_t search_from = 0;
  bool signalled = false;
  int status = 0;
  bool ended = false;
  while (!ended) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    pollfd p{master, POLLIN, 0};
    // The wait is at most 20 ms, so a silent program still gets its deadline and its exit checked.
    if (::poll(&p, 1, 20) > 0) {
      char chunk[4096];
      const ssize_t n = ::read(master, chunk, sizeof chunk);
      if (n > 0) result.screen.append(chunk, static_cast<size_t>(n));
    }
    // Each search starts after the previous match, so two steps waiting for the same prompt need
    // it to appear twice. One chunk may satisfy several steps; text split between chunks is found
    // once the rest arrives, because the whole screen is searched.
    while (result.steps_taken < steps.size()) {
      const PtyStep& step = steps[result.steps_taken];
      const size_t at = result.screen.find(step.wait_for, search_from);
      if (at == std::string::npos) break;
      search_from = at + step.wait_for.size();
      ++result.steps_taken;
      if (!step.type.empty() && ::write(master, step.type.data(), step.type.size()) < 0) {
        ADD_FAILURE() << "typing: " << std::strerror(errno);
      }
    }
    // Sent once, after the last step has been typed; with no steps, that is on the first pass.
    if (sig != 0 && !signalled && result.steps_taken == steps.size()) {
      ::usleep(200'000);  // from its last output the program goes on to the wait itself
      ::kill(pid, sig);
      signalled = true;
    }
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  // What the program wrote last (a restore sequence) may still be in the terminal.
  pollfd p{master, POLLIN, 0};
  // A zero timeout takes only what is already waiting.
  while (::poll(&p, 1, 0) > 0) {
    char chunk[4096];
    const ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    result.screen.append(chunk, static_cast<size_t>(n));
  }
  ::tcgetattr(slave, &result.after);
  ::close(master);
  ::close(slave);
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signalled = true;
    result.term_signal = WTERMSIG(status);
  }
  return result;
}

// ---- Fixtures --------------------------------------------------------------------------------

std::vector<uint8_t> MapBytes(mapfile::Resolution resolution, const mapfile::TrailerFields& trailer,
                              uint8_t colour) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!mapfile::BuildPlainMapFile(resolution, colour, trailer, &bytes, &error)) ADD_FAILURE() << error;
  return bytes;
}

// The FIFO's name is fixed, so a second HeldAt on the same directory fails while the first FIFO
// still exists.
HeldAt::HeldAt(const e2e::TempDir& dir, const std::string& point_and_call)
    : fifo_((dir.root() / "pause.fifo").string()), point_and_call_(point_and_call) {
  EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0) << fifo_ << ": " << std::strerror(errno);
}

std::pair<std::string, std::string> HeldAt::Env() const {
  return {"SOLMARK_FAULT_PAUSE", point_and_call_ + ":" + fifo_};
}

void HeldAt::WhileHeld(const std::function<void()>& change) const {
  // Opening the FIFO for writing succeeds once the held program has it open for reading; until it
  // lets go, the program waits for the end of what we write.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int fd = -1;
  bool ended = false;
  // A nonblocking open for writing fails with ENXIO while there is no reader, so that error alone
  // is retried; any other ends the loop at once. O_CLOEXEC keeps a program executed during
  // change() from inheriting the write end, which would prolong the hold after the close below.
  while ((fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
         std::chrono::steady_clock::now() < deadline) {
    // A program that ended without reaching the point fails the test at once.
    if (!e2e::StagedProgramRunning()) {
      ended = true;
      break;
    }
    e2e::ReadOutputMeanwhile();  // the program may wait for its output to be read
    ::usleep(1000);
  }
  if (fd < 0) {
    ADD_FAILURE() << (ended ? "the program ended without being held at " : "the program was never held at ")
                  << point_and_call_;
    return;
  }
  // The change must be complete before the close, because the close is what lets the held program
  // continue.
  change();
  ::close(fd);
}

}  // namespace reliability
