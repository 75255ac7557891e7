// Files that are no regular files (a FIFO, a link to /dev/zero, a directory) in the place of a
// file the program reads, and a deadline for the call that reads them: a reader that opens a
// FIFO waits for a writer, and one that reads /dev/zero never ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct SpecialFile {
  const char* what;
  std::function<void(const std::string& path)> make;  // puts it at the path (which must be free)
  const char* reason;                                 // why a reader refuses it
};

// A FIFO, a link to /dev/zero and a directory, with the reasons the framework's reader gives.
const std::vector<SpecialFile>& specialFiles();

// Runs call on a helper thread and waits up to seconds for it; meanwhile the process may take at
// most 1 GiB more address space, so that reading a device that never ends fails at once with
// std::bad_alloc instead of filling the machine's memory. A call still running at the deadline
// is a test failure; a reader waiting on a FIFO at path is then let go (a writer opens and closes
// it) until the call returns. An exception of the call reaches the caller.
void runWithDeadline(double seconds, const std::string& path, const std::function<void()>& call);
