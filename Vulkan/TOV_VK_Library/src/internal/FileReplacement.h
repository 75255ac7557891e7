// Replacing a file's contents all at once. Internal to the utility library.
#pragma once

#include <optional>
#include <string>

// What went wrong: the step in the words of a "... failed" message, naming the file as the
// caller gave it, and the system's reason.
struct TovFileFailure {
  std::string step;
  std::string reason;
};

// Makes the file at path hold exactly bytes, as opening it for output and writing would: a
// symbolic link is followed, and the file it leads to receives the bytes while the link stays.
// Where nobody could tell the difference (the file is missing, or is a regular file of the
// running user, with one link, that the user may write), the bytes go to a new file in that
// file's directory, with the old file's permission bits, flushed to the disk and only then
// renamed over it: at no moment does the file hold a part of the new contents, and a failure
// leaves an existing file as it was and no new file behind. The new file has no name while it is
// written where the file system allows that (O_TMPFILE); elsewhere it is named ".tmp-PID-N", a
// name of its own beside the file, whatever the file's name. Where the directory refuses the new
// file or the rename (EACCES, EPERM), and for every other kind of file (a FIFO, a device, a file
// with other hard links, another user's file, one the user may not write), the file itself is
// opened for output, truncated, written and flushed; a FIFO nobody reads is refused at once, and
// a FIFO or device that cannot be flushed is no failure. Any other failure to make the new file
// (a full disk) fails the replacement and leaves the file as it was. SIGINT, SIGTERM and SIGHUP
// wait, for the whole process, while a named regular file holds a part of the bytes, then take
// their course. The result says what failed.
std::optional<TovFileFailure> tovReplaceFileContents(const std::string& path, const std::string& bytes);
