// Reading whole text files for the framework's loaders. Internal to the framework: callers
// include Zelvane.h only.
#pragma once

#include <optional>
#include <string>

// The text of the file at path, or nothing when it cannot be opened or read (a directory opens
// but cannot be read); failureReason, when given, then receives the system's reason. Prints
// nothing.
std::optional<std::string> zelReadTextFile(const std::string& path, std::string* failureReason = nullptr);
