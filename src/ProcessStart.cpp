#include "ProcessStart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

void openClosedStandardDescriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
      // open takes the lowest free number, which is this one: the lower ones are open by now.
      open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
}

void ignoreBrokenPipeSignal() { std::signal(SIGPIPE, SIG_IGN); }
