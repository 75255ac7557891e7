// Writing a whole file, checked at every step. Internal to the utility library.
#pragma once

#include <optional>
#include <string>

// What went wrong: the step in the words of a "... failed" message, naming the file as the
// caller gave it, and the system's reason.
struct TovFileFailure {
  std::string step;
  std::string reason;
};

// Opens path for output (its links followed by the open, a new file made with 0666 less the
// umask, an existing one truncated), writes every byte, flushes a regular file to the disk and
// closes it. Whatever the file is (a hard-linked file, another user's file, a bind-mounted file,
// a FIFO with a reader, a device) stays that file, with its inode, owner, group, mode and links;
// only, as with any write, the kernel clears a set-user-ID bit, and a set-group-ID bit beside
// group execute, when the writer lacks root's rights (CAP_FSETID), its owner included.
// A FIFO nobody reads is refused at once (ENXIO) instead of waiting for a reader; a file another
// process holds a lease on is waited for until the holder gives it up, as a plain open waits. A
// FIFO or a device that cannot be flushed is no failure. The result says which step failed and
// why; a failure after the open can leave a partial file, as any write can.
std::optional<TovFileFailure> tovWriteFile(const std::string& path, const std::string& bytes);
