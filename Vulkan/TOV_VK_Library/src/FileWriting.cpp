// Writing a whole file as opening it for output and writing it does, checked at every step.
#include "FileWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

TovFileFailure failure(const std::string& step, const std::string& path, const std::string& reason) {
  return {step + " \"" + path + "\"", reason};
}

// The step that failed, naming the file as the caller gave it, with errno's reason.
TovFileFailure failure(const std::string& step, const std::string& path) {
  return failure(step, path, std::strerror(errno));
}

// Opens the file for output. O_NONBLOCK makes the open of a FIFO nobody reads fail at once
// (ENXIO) instead of waiting for a reader. The same flag makes the open of a file another process
// holds a lease on (a file server's oplock or delegation) fail with EWOULDBLOCK once the holder
// has been asked to give the lease up; the name is then opened again as a plain open does, which
// waits for that. O_NONBLOCK is cleared so that the writes wait for a FIFO's reader as usual.
// A descriptor, or -1 with errno set.
int openForOutput(const std::string& path) {
  const int outputFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  int descriptor = open(path.c_str(), outputFlags | O_NONBLOCK, 0666);
  if (descriptor < 0 && errno == EWOULDBLOCK) {
    descriptor = open(path.c_str(), outputFlags, 0666);
  }
  if (descriptor < 0) {
    return -1;
  }
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

// The failure of an open that did not succeed: "creating" where the name leads to no file yet,
// "opening" where it does.
TovFileFailure openFailure(const std::string& path) {
  const int error = errno;
  struct stat status {};
  const bool missing = stat(path.c_str(), &status) != 0 && errno == ENOENT;
  errno = error;
  return failure(missing ? "creating the file" : "opening the file", path);
}

// Writes every byte, going on after partial writes and interruptions. A write that takes no
// byte would take none the next time either: it fails the save.
std::optional<TovFileFailure> writeAll(int descriptor, const std::string& path, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (result < 0 && errno == EINTR) {
      continue;
    }
    if (result < 0) {
      return failure("writing the file", path);
    }
    if (result == 0) {
      return failure("writing the file", path, "No bytes were written");
    }
    written += static_cast<size_t>(result);
  }
  return std::nullopt;
}

bool isRegularFile(int descriptor) {
  struct stat status {};
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// Flushes the bytes to the disk. A FIFO or a device that cannot be flushed (EINVAL, ENOTSUP, or
// EROFS for a device) has taken the bytes where they go: that is no failure.
std::optional<TovFileFailure> flush(int descriptor, const std::string& path) {
  int result;
  do {
    result = fsync(descriptor);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    return std::nullopt;
  }
  const int error = errno;
  const bool unsupported = error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS;
  if (unsupported && !isRegularFile(descriptor)) {
    return std::nullopt;
  }
  errno = error;
  return failure("flushing the file", path);
}

}  // namespace

std::optional<TovFileFailure> tovWriteFile(const std::string& path, const std::string& bytes) {
  const int descriptor = openForOutput(path);
  if (descriptor < 0) {
    return openFailure(path);
  }
  std::optional<TovFileFailure> failed = writeAll(descriptor, path, bytes);
  if (!failed) {
    failed = flush(descriptor, path);
  }
  if (close(descriptor) != 0 && !failed) {
    failed = failure("closing the file", path);
  }
  return failed;
}
