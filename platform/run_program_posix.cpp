// Starting a program file of the current directory, and the largest free block (files.h).
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/files_internal_posix.h"

extern char** environ;

namespace platform {

// ---- Programs and memory ---------------------------------------------------------------------

namespace {

using namespace internal;  // the services the file services share

constexpr uint64_t kDefaultLargestFreeBlock = uint64_t{1} << 30;

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Why a program file that is there could not be started, from the error of the start.
std::string StartFailureText(const std::string& disk_name, int error) {
  struct stat st;
  const bool directory = stat(disk_name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  switch (error) {
    case EACCES:
    case EPERM:
      return disk_name + (directory ? ": a directory" : ": not executable");
    case ENOENT:
      return disk_name + ": its interpreter is missing";
    case ENOEXEC:
      return disk_name + ": not a program (unknown format)";
    default:
      return disk_name + ": " + std::strerror(error);
  }
}

}  // namespace

DosError RunProgram(Console& console, std::string_view file, std::string_view command_tail,
                    std::string* why_not, int* exit_status) {
  std::string ignored;
  if (why_not == nullptr) why_not = &ignored;
  why_not->clear();
  if (const DosError fault = InjectedFault(FaultPoint::kExec)) {
    *why_not = std::string(file) + ": DOS error " + std::to_string(fault);
    return fault;
  }
  if (!IsValidName(file)) {
    *why_not = std::string(file) + ": not a valid name";
    return InvalidNameError(file);
  }
  const std::optional<std::string> disk_name = ResolveName(file);
  if (!disk_name) return kFileNotFound;
  const std::string path = "./" + *disk_name;
  std::vector<std::string> words = SplitWords(command_tail);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(disk_name->c_str()));
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  console.PrepareForChild();

  // The child starts with SIGPIPE and SIGXFSZ at their defaults (we ignore them) and nothing blocked.
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    *why_not = *disk_name + ": " + std::strerror(ENOMEM);
    return kNotEnoughMemory;
  }
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawn_error = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (spawn_error != 0) {
    *why_not = StartFailureText(*disk_name, spawn_error);
    // The file is there, so a "no such file" can only be its interpreter's: the file is no program
    // this system can start.
    return spawn_error == ENOENT ? kInvalidFormat : DosErrorFromErrno(spawn_error);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno);
  }
  if (exit_status != nullptr)
    *exit_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return kOk;
}

uint64_t LargestFreeBlock() { return TestLargestFreeBlock().value_or(kDefaultLargestFreeBlock); }

}  // namespace platform
