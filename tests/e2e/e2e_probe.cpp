// A small program for testing the end-to-end harness itself: argv[1] selects what it does.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "echo") {  // stdin to stdout, a line to stderr, exit status from argv[2]
    std::cout << std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    std::cerr << "err\n";
    return argc > 2 ? std::atoi(argv[2]) : 0;
  }
  if (mode == "where") {  // working directory, then the rest of the arguments, one a line
    char cwd[4096];
    std::cout << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
    for (int i = 2; i < argc; ++i) std::cout << "[" << argv[i] << "]\n";
    return 0;
  }
  if (mode == "env") {  // the value of each named variable
    for (int i = 2; i < argc; ++i) {
      const char* value = std::getenv(argv[i]);
      std::cout << argv[i] << "=" << (value ? value : "(unset)") << "\n";
    }
    struct sigaction action;
    sigaction(SIGPIPE, nullptr, &action);
    std::cout << "SIGPIPE " << (action.sa_handler == SIG_DFL ? "default" : "changed") << "\n";
    return 0;
  }
  if (mode == "hang") {  // never ends
    std::cout << "hanging" << std::endl;
    for (;;) pause();
  }
  if (mode == "orphan") {  // leaves a child holding standard output, then ends
    if (fork() == 0) {
      for (;;) pause();
    }
    return 0;
  }
  if (mode == "flood") {  // writes without end
    const std::string line(1000, 'x');
    for (;;) std::cout << line << "\n";
  }
  if (mode == "noread") return 0;  // ends without reading its input
  if (mode == "lines") {           // a prompt per input line, until the input ends
    std::string line;
    std::cout << "ready" << std::endl;
    while (std::getline(std::cin, line)) std::cout << "got " << line << "\nready" << std::endl;
    std::cout << "bye" << std::endl;
    return 0;
  }
  return 99;
}
