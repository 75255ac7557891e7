// Holding back SIGINT, SIGTERM and SIGHUP for the whole process: a handler that only records the
// signal stands in for each of the process's dispositions, which come back afterwards.
#include "SignalHold.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace {

const int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kHeldCount = static_cast<int>(std::size(kHeldSignals));

static_assert(std::atomic<int>::is_always_lock_free, "the recording handler needs lock-free atomics");
static_assert(std::atomic<bool>::is_always_lock_free, "the recording handler needs lock-free atomics");

// The dispositions the process had before the hold, and which of them the hold replaced.
struct sigaction previousDispositions[kHeldCount];
bool replaced[kHeldCount];

// Whether a hold is on, and per held signal whether it arrived and has not been sent again yet.
// The handler and the end of a hold may run at once on two threads: each first writes its own
// flag and then reads the other's, so that at least one of them sees the signal and exactly
// one, through the exchange, sends it again.
std::atomic<bool> holding{false};
std::atomic<int> arrived[kHeldCount];

void sendAgainIfArrived(int index) {
  if (arrived[index].exchange(0) != 0) {
    kill(getpid(), kHeldSignals[index]);
  }
}

// Runs on whichever thread the kernel chose. A handler that runs only once the hold is over
// (the signal was on its way when the dispositions came back) sends its signal again itself.
void recordSignal(int signal) {
  const int savedErrno = errno;
  for (int index = 0; index < kHeldCount; ++index) {
    if (kHeldSignals[index] == signal) {
      arrived[index].store(1);
      if (!holding.load()) {
        sendAgainIfArrived(index);
      }
    }
  }
  errno = savedErrno;
}

bool ignored(const struct sigaction& disposition) {
  return (disposition.sa_flags & SA_SIGINFO) == 0 && disposition.sa_handler == SIG_IGN;
}

}  // namespace

TovSignalsHeld::TovSignalsHeld() {
  holding.store(true);
  struct sigaction recording {};
  recording.sa_handler = recordSignal;
  recording.sa_flags = SA_RESTART;
  sigemptyset(&recording.sa_mask);
  for (int index = 0; index < kHeldCount; ++index) {
    sigaction(kHeldSignals[index], nullptr, &previousDispositions[index]);
    replaced[index] = !ignored(previousDispositions[index]);
    if (replaced[index]) {
      sigaction(kHeldSignals[index], &recording, nullptr);
    }
  }
}

TovSignalsHeld::~TovSignalsHeld() {
  for (int index = 0; index < kHeldCount; ++index) {
    if (replaced[index]) {
      sigaction(kHeldSignals[index], &previousDispositions[index], nullptr);
    }
  }
  holding.store(false);
  for (int index = 0; index < kHeldCount; ++index) {
    sendAgainIfArrived(index);
  }
}
