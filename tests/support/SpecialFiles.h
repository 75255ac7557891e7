// Files that are no regular files in the place of a file the program reads: devices and
// directories, which the framework refuses, and pipes, which it reads; and a deadline for the
// call that reads them: a reader that opens a FIFO may wait for a writer, and one that reads
// /dev/zero never ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SpecialFile {
  const char* what;
  std::function<void(const std::string& path)> make;  // puts it at the path (which must be free)
  const char* reason;                                 // why a reader refuses it
};

// A link to /dev/zero and a directory, with the reasons the framework's reader gives.
const std::vector<SpecialFile>& specialFiles();

// A pipe that a reader finds at a path: each reader that comes after a feed gets the text fed,
// then the pipe's end.
class FedPipe {
 public:
  virtual ~FedPipe() = default;
  virtual const std::string& path() const = 0;
  // Hands text (at most 64 KiB, a pipe's capacity) to the next reader.
  virtual void feed(const std::string& text) = 0;
};

struct PipeKind {
  const char* what;
  std::function<std::unique_ptr<FedPipe>(const std::string& freePath)> make;
};

// The pipes a file may be handed over as:
// - an anonymous pipe named by its /dev/fd/N path, as a shell's <(cat file) gives one, whose
//   writing end is closed once the text is in;
// - a named FIFO made at the free path with a writer on it that, once a reader has opened the
//   FIFO, pauses, writes the text and closes, so that the reader has to wait for the text.
const std::vector<PipeKind>& pipeKinds();

// Runs call on a helper thread and waits up to seconds for it; meanwhile the process may take at
// most 1 GiB more address space, so that reading a device that never ends fails at once with
// std::bad_alloc instead of filling the machine's memory. A call still running at the deadline
// is a test failure; a reader waiting on a FIFO at path is then let go (a writer opens and closes
// it) until the call returns. An exception of the call reaches the caller.
void runWithDeadline(double seconds, const std::string& path, const std::function<void()>& call);
