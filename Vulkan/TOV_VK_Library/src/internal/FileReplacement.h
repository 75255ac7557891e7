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
// The bytes go to a new file in that file's directory, with the old file's permission bits,
// flushed to the disk and only then renamed over it: at no moment does the file hold a part of
// the new contents, and a failure leaves an existing file as it was and no new file behind. The
// new file has no name while it is written where the file system allows that (O_TMPFILE);
// elsewhere it is named ".tmp-PID-N", a name of its own beside the file, whatever the file's
// name. Where the user may not add a file to that directory, the file itself is opened,
// truncated, written and flushed; any other failure to make the new file (a full disk) fails
// the replacement and leaves the file as it was. SIGINT, SIGTERM and SIGHUP wait while a named file holds a part of the
// bytes, then take their course. The result says what failed.
std::optional<TovFileFailure> tovReplaceFileContents(const std::string& path, const std::string& bytes);
