// Reading whole text files for the shader and model loaders.
#include "ZelvaneFileReading.h"

#include <cerrno>
#include <fstream>
#include <system_error>

std::optional<std::string> zelReadTextFile(const std::string& path, std::string* failureReason) {
  errno = 0;
  std::ifstream stream(path);
  std::string text;
  if (stream.is_open()) {
    char chunk[65536];
    while (stream.read(chunk, sizeof(chunk)) || stream.gcount() > 0) {
      text.append(chunk, static_cast<size_t>(stream.gcount()));
    }
    if (!stream.bad()) {
      return text;
    }
  }
  if (failureReason != nullptr) {
    *failureReason = errno != 0 ? std::generic_category().message(errno) : "it cannot be read";
  }
  return std::nullopt;
}
