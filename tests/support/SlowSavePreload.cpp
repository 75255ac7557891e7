// Preloaded into the real game (LD_PRELOAD) to stop a screenshot save in the middle, so that a
// test can send the game a signal from outside while a named file holds part of the image.
//
// QUILLFROST_SLOW_CALL names the call that stops: "write" (the first write into a file named
// "*.ppm" or ".tmp-*": it stops after the first 64 KiB) or "rename" (the rename over a "*.ppm"
// file: it stops before renaming). There the save creates the file QUILLFROST_SLOW_MARKER and
// waits until the test removes it (at most 60 s), then goes on. With QUILLFROST_NO_TMPFILE set,
// unnamed new files (O_TMPFILE) are refused as by a file system without them.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool slowing(const char* call) {
  const char* slowCall = std::getenv("QUILLFROST_SLOW_CALL");
  return slowCall != nullptr && std::strcmp(slowCall, call) == 0;
}

bool endsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

bool isScreenshotFile(const std::string& path) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return endsWith(name, ".ppm") || name.rfind(".tmp-", 0) == 0;
}

std::string pathOfDescriptor(int descriptor) {
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = readlink(link.c_str(), path, sizeof(path) - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// Tells the test that the save has stopped and waits until the test lets it go on. Errors are
// kept as the interrupted call left them.
void stopUntilTheTestGoesOn() {
  const int savedErrno = errno;
  const char* marker = std::getenv("QUILLFROST_SLOW_MARKER");
  if (marker != nullptr) {
    close(open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access(marker, F_OK) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  errno = savedErrno;
}

bool stoppedOnce = false;

int openWith(const char* name, const char* path, int flags, va_list arguments) {
  const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
                          ? static_cast<mode_t>(va_arg(arguments, int))
                          : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("QUILLFROST_NO_TMPFILE") != nullptr) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return nextDefinition<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int descriptor = openWith("open", path, flags, arguments);
  va_end(arguments);
  return descriptor;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int descriptor = openWith("open64", path, flags, arguments);
  va_end(arguments);
  return descriptor;
}

extern "C" ssize_t write(int descriptor, const void* buffer, size_t count) {
  static const auto next = nextDefinition<ssize_t (*)(int, const void*, size_t)>("write");
  if (stoppedOnce || !slowing("write") || !isScreenshotFile(pathOfDescriptor(descriptor))) {
    return next(descriptor, buffer, count);
  }
  stoppedOnce = true;
  const ssize_t written = next(descriptor, buffer, count < 65536 ? count : 65536);
  stopUntilTheTestGoesOn();
  return written;
}

extern "C" int rename(const char* from, const char* to) {
  static const auto next = nextDefinition<int (*)(const char*, const char*)>("rename");
  if (!stoppedOnce && slowing("rename") && endsWith(to, ".ppm")) {
    stoppedOnce = true;
    stopUntilTheTestGoesOn();
  }
  return next(from, to);
}
