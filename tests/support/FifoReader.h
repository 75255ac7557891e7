// A reader at the other end of a FIFO: it opens the FIFO at once, without waiting for a writer,
// so that a writer that refuses a FIFO nobody reads finds it read, and takes in on a thread of
// its own everything written until the last writer closes it or a deadline passes.
#pragma once

#include <string>
#include <thread>

class FifoReader {
 public:
  FifoReader(const std::string& path, double seconds);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Waits for the end (a writer has come and gone, or the deadline) and returns what was read.
  const std::string& bytes();

 private:
  void readUntilTheWriterIsGone(double seconds);

  int descriptor_;
  std::string bytes_;
  std::thread thread_;
};
