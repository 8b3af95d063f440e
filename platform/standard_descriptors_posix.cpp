// Closed standard descriptors opened on /dev/null; see standard_descriptors.h.
#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos_error.h"
#include "platform/write_all.h"

namespace platform {

void EnsureStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is taken, and every lower one is open by now: this is fd itself.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == fd) continue;
    const std::string line =
        std::string("cannot open /dev/null for a closed standard descriptor: ") + std::strerror(errno) + "\n";
    if (opened < 0 && fcntl(STDERR_FILENO, F_GETFD) >= 0) {
      WriteToStandardError(line);
    }
    std::_Exit(kInvalidEnvironment);
  }
}

}  // namespace platform
