// Replacing a file's contents all at once. Internal to the utility library.
#pragma once

#include <optional>
#include <string>

// What went wrong: the step in the words of a "... failed" message, and the system's reason.
struct TovFileFailure {
  std::string step;
  std::string reason;
};

// Makes path hold exactly bytes. The bytes go to a new file in the same directory, which is
// flushed to the disk and only then renamed over path: at no moment does path hold a part of
// the new contents. On failure the new file is removed and an existing file at path is left
// as it was; the result says what failed.
std::optional<TovFileFailure> tovReplaceFileContents(const std::string& path, const std::string& bytes);
