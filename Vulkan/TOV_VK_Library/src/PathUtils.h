// Finding asset files by searching upwards from the running executable's directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The directory that holds the running executable.
std::filesystem::path tovGetExecutableDirectory();

// Whether the path is a regular file, or a link to one, that can be opened for reading.
bool tovFileExists(const std::string& path);

// Searches directory and its parents, up to and including the first directory holding a
// readable "CMakeLists.txt" or the root; collects every match in candidates.
std::string tovSearchUpwards(std::filesystem::path directory, const std::string& relativePath,
                             std::vector<std::string>& candidates);

// The one match of a relative assetPath found upwards from the executable, or "" when there is
// none; several matches end the program after listing them. An absolute assetPath is itself
// when that file exists, else "".
std::string tovFindAssetPath(const std::string& assetPath);

// As tovFindAssetPath, but a missing file ends the program.
std::string tovFindShaderFile(const std::string& relativePath);
