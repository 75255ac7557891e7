/*
 * Opens the FIFO without blocking and starts the reading thread at once; bytes() and the
 * destructor join that thread, so the descriptor is closed only after reading has stopped.
 */
#include "FifoReader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

FifoReader::FifoReader(const std::string& path, double seconds)
    : descriptor_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
  if (descriptor_ < 0) {
    throw std::runtime_error("cannot open the FIFO " + path + " for reading");
  }
  thread_ = std::thread([this, seconds] { readUntilTheWriterIsGone(seconds); });
}

FifoReader::~FifoReader() {
  bytes();
  close(descriptor_);
}

const std::string& FifoReader::bytes() {
  if (thread_.joinable()) {
    thread_.join();
  }
  return bytes_;
}

// Until a writer has come, poll reports nothing (no hang-up) on a FIFO opened for reading; once
// the last writer has closed it, reading gives the end.
void FifoReader::readUntilTheWriterIsGone(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  char buffer[65536];
  for (;;) {
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting{descriptor_, POLLIN, 0};
    // Once the deadline has passed, ready is 0 and the thread stops without polling.
    const int ready = left.count() > 0 ? poll(&waiting, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return;
    }
    const ssize_t got = read(descriptor_, buffer, sizeof buffer);
    // A read of 0 is the end after the last writer closed; EAGAIN means no data yet, and the loop
    // polls again.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      return;
    }
    if (got > 0) {
      bytes_.append(buffer, static_cast<size_t>(got));
    }
  }
}
