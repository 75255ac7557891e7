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
// reads as empty at once. A file renamed over the path while it is being opened is read as that
// new file, if it is of a kind that is read. Nothing when the file cannot be opened or read, or
// is of a kind not read (a directory, a device, a socket); failureReason, when given, then
// receives the reason: the system's or the kind of file it is. Never waits for a writer to come
// and never reads a device; a device or directory at the path is not even opened (one put there
// just after that check is opened, but not read). Prints nothing.
std::optional<std::string> zelReadTextFile(const std::string& path, std::string* failureReason = nullptr,
                                           ZelReadableFiles readable = ZelReadableFiles::RegularFilesAndPipes);
