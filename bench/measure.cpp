// measure: runs one program to its end and reports what it cost: wall time and the peak resident
// memory of the process (the kernel's high-water mark, so nothing is sampled or missed). Standard
// input is /dev/null; standard output and standard error go to OUTPUT, kept for checking.
//
// Usage: measure OUTPUT PROGRAM [ARG...]. Prints "seconds S peak_kib K status X" (X the exit status,
// or 128 + the signal). Exit status 0 once the program ran, whatever its own; 1 when it could not run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: measure OUTPUT PROGRAM [ARG...]\n");
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

  const double start = Now();
  pid_t pid = 0;
  const int spawn_error = posix_spawnp(&pid, argv[2], &actions, nullptr, argv + 2, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0) {
    std::fprintf(stderr, "measure: %s: %s\n", argv[2], std::strerror(spawn_error));
    return 1;
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "measure: wait: %s\n", std::strerror(errno));
      return 1;
    }
  }
  const double seconds = Now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("seconds %.6f peak_kib %ld status %d\n", seconds, usage.ru_maxrss, code);
  return 0;
}
