/*
 * Runs a forked child that takes a read lease on a file and gives it up when the kernel breaks it.
 * The child reports to the parent through a pipe: first an int errno, where 0 means the lease is
 * held, then the byte 'g' once it has let the lease go. The constructor waits for the first report
 * and records any failure in problem_. gaveUp then waits for the second report, and the destructor
 * kills and reaps the child.
 */
#include "LeaseHolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Waits up to seconds for the holder's next report of size bytes; false when none came whole.
bool readReport(int reports, void* report, size_t size, double seconds) {
  // The timeout is rounded to milliseconds, so 1.5 seconds becomes 1500 ms. After an EINTR the
  // wait starts again with the full timeout.
  pollfd waiting{reports, POLLIN, 0};
  int ready;
  do {
    ready = poll(&waiting, 1, static_cast<int>(std::lround(seconds * 1000)));
  } while (ready < 0 && errno == EINTR);
  // A short read, or end of file after the child exits, counts as no report.
  return ready > 0 && read(reports, report, size) == static_cast<ssize_t>(size);
}

// The holder's own life, in the forked child: only calls that are safe after fork.
[[noreturn]] void holdLease(const char* path, double seconds, int reports) {
  // SIGIO is blocked before the lease exists, so a lease break stays pending for sigtimedwait
  // instead of reaching the process through its default action.
  sigset_t breakSignal;
  sigemptyset(&breakSignal);
  sigaddset(&breakSignal, SIGIO);
  sigprocmask(SIG_BLOCK, &breakSignal, nullptr);
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  int error = 0;
  if (descriptor < 0 || fcntl(descriptor, F_SETLEASE, F_RDLCK) != 0) {
    error = errno;
  }
  // On failure the child still reports the errno before exiting, so the parent learns why. _exit
  // is used so the forked copy runs none of the parent's exit handlers.
  if (write(reports, &error, sizeof error) != sizeof error || error != 0) {
    _exit(1);
  }
  // Only whole seconds are kept here, so 2.7 becomes 2.
  const timespec wait{static_cast<time_t>(seconds), 0};
  if (sigtimedwait(&breakSignal, nullptr, &wait) == SIGIO && fcntl(descriptor, F_SETLEASE, F_UNLCK) == 0) {
    const char givenUp = 'g';
    _exit(write(reports, &givenUp, 1) == 1 ? 0 : 1);
  }
  _exit(1);
}

}  // namespace

LeaseHolder::LeaseHolder(const std::string& path, double seconds) {
  int ends[2];
  // Both pipe ends are close-on-exec, so programs the test starts later do not inherit them.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    problem_ = std::strerror(errno);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(ends[0]);
    holdLease(path.c_str(), seconds, ends[1]);
  }
  // The parent closes its write end, so the child's exit shows as end of file and not as a silent
  // wait.
  close(ends[1]);
  reports_ = ends[0];
  int error = 0;
  if (pid_ < 0) {
    problem_ = std::strerror(errno);
  } else if (!readReport(reports_, &error, sizeof error, seconds)) {
    problem_ = "the lease holder did not report";
  } else if (error != 0) {
    problem_ = std::string("taking the lease failed: ") + std::strerror(error);
  }
}

LeaseHolder::~LeaseHolder() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (reports_ >= 0) {
    close(reports_);
  }
}

bool LeaseHolder::gaveUp(double seconds) {
  char givenUp = 0;
  // The wait is skipped when the lease was never taken.
  return problem_.empty() && readReport(reports_, &givenUp, 1, seconds) && givenUp == 'g';
}
