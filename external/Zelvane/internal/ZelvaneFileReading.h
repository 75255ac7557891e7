// Reading whole text files for the framework's loaders. Internal to the framework: callers
// include Zelvane.h only.
#pragma once

#include <optional>
#include <string>

// The kinds of file a read takes. A pipe gives its text once, so a read ahead of the one that
// uses the text takes regular files only and leaves pipes to that one.
enum class ZelReadableFiles { RegularFilesAndPipes, RegularFilesOnly };

// The text of the file at path (reached directly or through links): a regular file, or a pipe or
// FIFO read to its writer's end, unless readable says regular files only. A FIFO with no writer
// reads as empty at once. Nothing when the file cannot be opened or read, is of a kind not read
// (a directory, a device, a socket) or was replaced by another file while it was opened;
// failureReason, when given, then receives the reason: the system's, the kind of file it is, or
// the replacement. Never waits for a writer to come and never reads a device. Prints nothing.
std::optional<std::string> zelReadTextFile(const std::string& path, std::string* failureReason = nullptr,
                                           ZelReadableFiles readable = ZelReadableFiles::RegularFilesAndPipes);
