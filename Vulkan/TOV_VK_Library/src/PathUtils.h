// Finding asset files by searching upwards from the running executable's directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The directory that holds the running executable.
std::filesystem::path tovGetExecutableDirectory();

// Whether the path can be opened as a file for reading.
bool tovFileExists(const std::string& path);

// Searches directory and its parents, up to and including the first directory holding a
// readable "CMakeLists.txt" or the root; collects every match in candidates.
std::string tovSearchUpwards(std::filesystem::path directory, const std::string& relativePath,
                             std::vector<std::string>& candidates);

// The one match of relativePath found upwards from the executable, or "" when there is none.
// Several matches end the program after listing them.
std::string tovFindAssetPath(const std::string& relativePath);

// As tovFindAssetPath, but a missing file ends the program.
std::string tovFindShaderFile(const std::string& relativePath);
