// End-to-end test support: runs an installed program in a fresh temporary directory with fixture
// files and scripted standard input, and captures what it wrote, how it ended and the files it left.
// A TempDir owns its directory tree and removes it when destroyed; RunProgram owns the child process
// until it has ended (a timeout kills it). Relies on POSIX (posix_spawn, poll) and GoogleTest, whose
// failures report fixture errors; the programs come from the stage directory that the CTest fixture
// stage_install fills (see tests/CMakeLists.txt).
#ifndef TESTS_E2E_E2E_HARNESS_H_
#define TESTS_E2E_E2E_HARNESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapfile/map_writer.h"

namespace e2e {

// The path of an installed program in the stage bin directory, e.g. StagedProgram("sweeper").
std::string StagedProgram(std::string_view name);

// One entry left in a directory.
struct FileEntry {
  enum class Kind { kRegular, kDirectory, kSymlink, kOther };
  std::string name;
  Kind kind = Kind::kOther;
  uint64_t size = 0;     // regular files
  mode_t mode = 0;       // permission bits
  std::string contents;  // regular files: the bytes; symlinks: the target

  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};
std::ostream& operator<<(std::ostream& out, const FileEntry& entry);

// A fresh directory, unique to this object, for one run of a program. The program's working
// directory is path(); files the harness needs itself (a standard-input file) live beside it, so
// Entries() shows only what the test and the program made. Each fixture operation reports a failure
// to GoogleTest (the test fails) and returns false; on success it returns true.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Removes the whole tree (read-only files and directories included). Kept instead when the
  // environment variable E2E_KEEP_DIRS is set, for looking at a failure.
  ~TempDir();

  const std::filesystem::path& path() const { return dir_; }
  // The parent holding path() and the harness's own files.
  const std::filesystem::path& root() const { return root_; }

  // Creates the file name (never replacing one) with the bytes and the permission bits.
  bool WriteFile(std::string_view name, std::string_view bytes, mode_t mode = 0644);
  bool WriteFile(std::string_view name, const std::vector<uint8_t>& bytes, mode_t mode = 0644);
  // A valid map file: one colour, the resolution, the trailer fields.
  bool WriteMap(std::string_view name, mapfile::Resolution resolution = mapfile::Resolution::kVga,
                const mapfile::TrailerFields& trailer = {}, uint8_t colour = 1, mode_t mode = 0644);
  bool MakeDirectory(std::string_view name);
  bool MakeSymlink(std::string_view name, std::string_view target);
  bool SetMode(std::string_view name, mode_t mode);

  bool Exists(std::string_view name) const;  // the entry itself, a dangling symlink included
  // The contents of a regular file; empty (and a test failure) when it cannot be read.
  std::string ReadFile(std::string_view name) const;
  // Every entry of path(), sorted by name; symlinks are not followed.
  std::vector<FileEntry> Entries() const;
  // The names of Entries(), sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path dir_;
};

// How standard input reaches the program.
enum class InputMode {
  kPipe,  // through a pipe, closed after the last byte: end of input follows the script
  kFile,  // from a regular file holding the script
};

// What a step can do to the running program at a moment of its own choosing (while the program is
// held at a pause, for instance): signal it by its process id, or close the harness's end of its
// standard output once what the pipe holds by then is read (so nothing the program wrote is lost).
struct RunningProgram {
  pid_t pid = -1;
  std::function<void()> close_output;
};

// One step of a staged run, for acting while the program waits: once standard output holds
// after_output (looked for behind the place where the previous step's text was found; an empty text
// is found at once), action runs, then with_program, signal (when not 0) is sent to the program's
// process group, close_output closes the harness's end of standard output (the program's next write
// then fails, and nothing more is captured), and input is fed to standard input. Feeding input needs
// InputMode::kPipe. A first step with an empty text that closes the output closes it before the
// program starts. An action may ask StagedProgramRunning() whether the program it waits for is still
// there.
struct RunStep {
  std::string after_output{};
  std::function<void()> action{};
  std::function<void(const RunningProgram&)> with_program{};
  int signal = 0;
  bool close_output = false;
  std::string input{};
};

struct RunOptions {
  std::vector<std::string> args;  // after the program name
  std::string input;              // the scripted standard input
  // Steps taken in order while the program runs. Standard input stays open until the script and the
  // input of every step are written.
  std::vector<RunStep> steps;
  InputMode input_mode = InputMode::kPipe;
  // Standard descriptors (0, 1, 2) the program starts with closed; what the harness would have given
  // them (the input script, the captured output) goes nowhere.
  std::vector<int> closed_fds;
  // Variables to set (or replace) in the environment the program inherits.
  std::vector<std::pair<std::string, std::string>> env;
  // A program still running after this long is killed, and the run reports timed_out. Timeouts of
  // 10 s and more are multiplied by the environment variable E2E_TIMEOUT_SCALE when it is set.
  std::chrono::milliseconds timeout{std::chrono::seconds(20)};
};

struct RunResult {
  std::string out;      // standard output
  std::string err;      // standard error
  bool exited = false;  // ended by exit(); exit_code is valid
  int exit_code = -1;
  int term_signal = 0;         // the signal that ended it, when not exited
  bool timed_out = false;      // killed by the harness after RunOptions::timeout
  size_t steps_taken = 0;      // how many of RunOptions::steps were taken
  uint64_t dropped_bytes = 0;  // output beyond 16 MiB a stream, not kept
  bool spawn_failed = false;
  std::string spawn_error;
};
// Prints how the run ended and its output, for failure messages.
std::ostream& operator<<(std::ostream& out, const RunResult& result);

// Runs program (a path) with cwd as its working directory, stdout and stderr captured through pipes.
// The child runs in a session of its own, without a controlling terminal, and so in a process group
// of its own; on timeout the group is killed. Never hangs on a
// child that does not read its input or does not end. A failure to start is reported in the result.
RunResult RunProgram(const std::string& program, const std::filesystem::path& cwd, const RunOptions& options,
                     const std::filesystem::path& scratch_dir = {});

// While a step's action runs: false once the program of that run has ended (it is not reaped before
// the action returns).
bool StagedProgramRunning();
// For an action that waits for the program: reads what it has written meanwhile into the run's
// output (before each deletion or rename the programs wait until their output pipe is read).
void ReadOutputMeanwhile();

// Runs program in dir: cwd = dir.path(), input file (for InputMode::kFile) in dir.root().
RunResult RunIn(const TempDir& dir, const std::string& program, const RunOptions& options);

// The console lines a transcript is made of: "\n"-joined, each line ended.
std::string Lines(std::initializer_list<std::string_view> lines);

// ---- Fixtures shared by the end-to-end and reliability tests -------------------------------------

// Trailer fields of a Polar map with the given name, option letters and first key parameter (the
// others 10.0, 20.0, 30.0).
mapfile::TrailerFields Polar(const std::string& name, const std::string& options = "",
                             const std::string& first = "45.0");

// Sets the modification time of dir's file name (of a link itself) to the given UTC date;
// a failure is a test failure.
void SetDate(const TempDir& dir, const std::string& name, int year, int month, int day, int hour = 12);
void SetDate(const TempDir& dir, const std::string& name, int64_t seconds);  // since 1970, UTC

// The typical group: SMCONFIG.DAT naming VGA, MAP3.EGA (VGA, 1994-07-09) and its older EGA duplicate
// MAP8.EGA (1994-07-08), both Polar "Europe", with their data files SOL3.DAT and SOL8.DAT holding
// data3 and data8.
void WriteEuropeGroup(TempDir& dir, const std::string& data3 = "data 3", const std::string& data8 = "data 8");

// A whole PNG file (1x1 pixel) that another program wrote: no marker of ours.
std::string ForeignPng();

}  // namespace e2e

#endif  // TESTS_E2E_E2E_HARNESS_H_
