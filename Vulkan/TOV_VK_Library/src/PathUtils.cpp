// Asset path search upwards from the executable's directory.
#include "PathUtils.h"

#include "Utils.h"

#include <unistd.h>

#include <fstream>

namespace {

constexpr size_t kExecutablePathBufferSize = 1337;

// Picks the result of a finished search: none, the one match, or the end of the program.
std::string decideAmongCandidates(const std::string& relativePath, const std::vector<std::string>& candidates) {
  if (candidates.empty()) {
    return "";
  }
  if (candidates.size() == 1) {
    return candidates.front();
  }
  ZEL_REPORT_WARNING("Ambiguous asset file path: '" << relativePath << "'");
  ZEL_REPORT_WARNING("Found this path at multiple locations. Don't know which one shall be used. Candidates are:");
  for (const std::string& candidate : candidates) {
    ZEL_REPORT_LOG("  - " << candidate);
  }
  ZEL_REPORT_FATAL("Remove all duplicates to fix this!");
}

}  // namespace

// Linux has no GetModuleFileNameA; /proc/self/exe names the running executable. A path that
// fills the whole buffer may have been cut, so it counts as a failure like an unreadable link.
std::filesystem::path tovGetExecutableDirectory() {
  char buffer[kExecutablePathBufferSize];
  const ssize_t length = readlink("/proc/self/exe", buffer, kExecutablePathBufferSize);
  if (length <= 0 || static_cast<size_t>(length) >= kExecutablePathBufferSize) {
    ZEL_REPORT_FATAL("Error retrieving executable path on Windows!");
  }
  const std::filesystem::path exec_path(std::string(buffer, static_cast<size_t>(length)));
  return exec_path.parent_path();
}

// Only regular files (or links to them) are opened: opening a FIFO blocks until a writer comes,
// and a device such as /dev/zero never ends.
bool tovFileExists(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return false;
  }
  std::ifstream file(path);
  return file.good();
}

std::string tovSearchUpwards(std::filesystem::path directory, const std::string& relativePath,
                             std::vector<std::string>& candidates) {
  const std::filesystem::path targetPath = directory / relativePath;
  if (tovFileExists(targetPath.string())) {
    candidates.push_back(targetPath.string());
  }
  const bool isProjectRoot = tovFileExists((directory / "CMakeLists.txt").string());
  const std::filesystem::path parent = directory.parent_path();
  if (!isProjectRoot && parent != directory) {
    return tovSearchUpwards(parent, relativePath, candidates);
  }
  return decideAmongCandidates(relativePath, candidates);
}

// Joined to every directory of the search, an absolute path would name the same file at each
// level; it names one file, so it is tested once instead.
std::string tovFindAssetPath(const std::string& assetPath) {
  if (std::filesystem::path(assetPath).is_absolute()) {
    return tovFileExists(assetPath) ? assetPath : "";
  }
  std::vector<std::string> candidates;
  return tovSearchUpwards(tovGetExecutableDirectory(), assetPath, candidates);
}

std::string tovFindShaderFile(const std::string& relativePath) {
  std::string path = tovFindAssetPath(relativePath);
  if (path.empty()) {
    ZEL_REPORT_FATAL("Could not find shader file: " << relativePath);
  }
  return path;
}

std::string tovFindFile(const std::string& relativePath) { return tovFindShaderFile(relativePath); }
