// Reading whole text files for the framework's loaders. Internal to the framework: callers
// include Zelvane.h only.
#pragma once

#include <optional>
#include <string>

// The text of the regular file at path (reached directly or through links), or nothing when it
// cannot be opened or read or is no regular file (a directory, a FIFO, a device); failureReason,
// when given, then receives the reason: the system's, or the kind of file it is. Never waits
// for a writer and never reads a device. Prints nothing.
std::optional<std::string> zelReadTextFile(const std::string& path, std::string* failureReason = nullptr);
