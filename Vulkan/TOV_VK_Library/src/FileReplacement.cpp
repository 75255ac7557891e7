// Replacing a file's contents through a flushed temporary file and a rename.
#include "FileReplacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Attempts at a temporary name that no other file has before giving up.
const int kTemporaryNameAttempts = 100;

TovFileFailure failure(const std::string& step, const std::string& path) {
  return {step + " \"" + path + "\"", std::strerror(errno)};
}

// Creates a new file beside path, readable and writable as the process's file mode mask lets
// a new file be; the result is its descriptor, or -1 with errno set.
int createTemporaryFile(const std::string& path, std::string& temporaryPath) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporaryPath = path + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
    const int descriptor = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EEXIST) {
      return descriptor;
    }
  }
  return -1;
}

// Writes every byte, going on after partial writes and interruptions; false with errno set.
bool writeAll(int descriptor, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (result < 0 && errno == EINTR) {
      continue;
    }
    if (result < 0) {
      return false;
    }
    written += static_cast<size_t>(result);
  }
  return true;
}

// Writes, flushes to the disk and closes; the descriptor is closed whatever happens.
bool writeFlushAndClose(int descriptor, const std::string& bytes) {
  const bool flushed = writeAll(descriptor, bytes) && fsync(descriptor) == 0;
  const int savedErrno = errno;
  const bool closed = close(descriptor) == 0;
  if (!flushed) {
    errno = savedErrno;
  }
  return flushed && closed;
}

}  // namespace

std::optional<TovFileFailure> tovReplaceFileContents(const std::string& path, const std::string& bytes) {
  std::string temporaryPath;
  const int descriptor = createTemporaryFile(path, temporaryPath);
  if (descriptor < 0) {
    return failure("creating the file", path);
  }
  if (!writeFlushAndClose(descriptor, bytes) || std::rename(temporaryPath.c_str(), path.c_str()) != 0) {
    const TovFileFailure failed = failure("writing the file", path);
    std::remove(temporaryPath.c_str());
    return failed;
  }
  return std::nullopt;
}
