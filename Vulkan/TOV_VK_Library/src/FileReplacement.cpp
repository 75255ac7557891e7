// Replacing a file's contents through a flushed new file renamed over it, or in place where no
// new file can be made beside it.
#include "FileReplacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

// Attempts at a temporary name that no other file has before giving up.
const int kTemporaryNameAttempts = 100;
// Symbolic links followed from the given name before giving up, as many as the kernel follows.
const int kLinksFollowed = 40;

// The step that failed, naming the file as the caller gave it, with errno's reason.
TovFileFailure failure(const std::string& step, const std::string& path) {
  return {step + " \"" + path + "\"", std::strerror(errno)};
}

// An open file descriptor (or -1), closed when the object goes. Its close has nothing to report:
// the bytes were flushed before, or a failure has already been reported.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor() {
    if (descriptor_ >= 0) {
      close(descriptor_);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }

 private:
  int descriptor_;
};

// SIGINT, SIGTERM and SIGHUP wait while an object lives, so that they cannot end the process
// while a named file holds a part of the bytes; when it goes, the previous mask comes back and a
// signal that arrived meanwhile takes its course.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      sigaddset(&held, signal);
    }
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The file that receives the bytes: the given name with its symbolic links followed.
struct Target {
  std::filesystem::path path;
  std::optional<mode_t> permissions;  // its permission bits, when it exists
};

// Follows path's links as opening it would: a link's text is read relative to the link's
// directory, and a name that does not exist (the end of a dangling link) is the target, which is
// then created. None, with errno set, when a link cannot be read or the links go round.
std::optional<Target> followLinks(const std::string& path) {
  std::filesystem::path current = path;
  for (int followed = 0; followed <= kLinksFollowed; ++followed) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0) {
      // Missing, or not reachable: making the file there reports why.
      return Target{current, std::nullopt};
    }
    if (!S_ISLNK(status.st_mode)) {
      return Target{current, status.st_mode & 0777};
    }
    std::error_code error;
    const std::filesystem::path text = std::filesystem::read_symlink(current, error);
    if (error) {
      errno = error.value();
      return std::nullopt;
    }
    current = current.parent_path() / text;
  }
  errno = ELOOP;
  return std::nullopt;
}

std::string directoryOf(const Target& target) {
  const std::filesystem::path directory = target.path.parent_path();
  return directory.empty() ? "." : directory.string();
}

// Calls make with the temporary names in the directory in turn until one is free: true when
// make succeeded, false with errno set when it failed otherwise or every name was taken.
bool makeUnderFreeTemporaryName(const std::string& directory, std::string& temporaryPath,
                                const std::function<bool(const std::string&)>& make) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporaryPath =
        (std::filesystem::path(directory) / (".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt)))
            .string();
    if (make(temporaryPath)) {
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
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

// Writes the bytes and flushes them to the disk.
std::optional<TovFileFailure> writeAndFlush(const FileDescriptor& file, const std::string& path,
                                            const std::string& bytes) {
  if (!writeAll(file.get(), bytes)) {
    return failure("writing the file", path);
  }
  if (fsync(file.get()) != 0) {
    return failure("flushing the file", path);
  }
  return std::nullopt;
}

// Gives the new file the target's permission bits, then writes and flushes it.
std::optional<TovFileFailure> fillAndFlush(const FileDescriptor& file, const Target& target, const std::string& path,
                                           const std::string& bytes) {
  if (target.permissions && fchmod(file.get(), *target.permissions) != 0) {
    return failure("setting the permissions of the file", path);
  }
  return writeAndFlush(file, path, bytes);
}

// Renames the complete temporary file over the target; removes it when that fails.
std::optional<TovFileFailure> renameOverTarget(const std::string& temporaryPath, const Target& target,
                                               const std::string& path) {
  if (std::rename(temporaryPath.c_str(), target.path.c_str()) != 0) {
    const TovFileFailure failed = failure("replacing the file", path);
    unlink(temporaryPath.c_str());
    return failed;
  }
  return std::nullopt;
}

// An unnamed file is linked in through its entry under /proc; without /proc it cannot be.
bool unnamedFilesCanBeLinked() { return access("/proc/self/fd", F_OK) == 0; }

// The new file has no name until it is complete, so that nothing of it can be left behind while
// it is written. It is then linked in under a temporary name and renamed over the target.
std::optional<TovFileFailure> replaceThroughUnnamedFile(const FileDescriptor& file, const Target& target,
                                                        const std::string& path, const std::string& bytes) {
  if (std::optional<TovFileFailure> failed = fillAndFlush(file, target, path, bytes)) {
    return failed;
  }
  const std::string source = "/proc/self/fd/" + std::to_string(file.get());
  const SignalsHeld held;
  std::string temporaryPath;
  if (!makeUnderFreeTemporaryName(directoryOf(target), temporaryPath, [&](const std::string& name) {
        return linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
      })) {
    return failure("replacing the file", path);
  }
  return renameOverTarget(temporaryPath, target, path);
}

// Creates the named temporary file in the directory: its descriptor, or -1 with errno set.
int createNamedTemporaryFile(const std::string& directory, std::string& temporaryPath) {
  int descriptor = -1;
  makeUnderFreeTemporaryName(directory, temporaryPath, [&](const std::string& name) {
    descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return descriptor >= 0;
  });
  return descriptor;
}

// Fills the named temporary file and renames it over the target; removes it when that fails.
std::optional<TovFileFailure> replaceThroughNamedFile(const FileDescriptor& file, const std::string& temporaryPath,
                                                      const Target& target, const std::string& path,
                                                      const std::string& bytes) {
  if (std::optional<TovFileFailure> failed = fillAndFlush(file, target, path, bytes)) {
    unlink(temporaryPath.c_str());
    return failed;
  }
  return renameOverTarget(temporaryPath, target, path);
}

// Opens the target for output, as a plain write of the file does, and writes it whole; the
// signals that would end the process wait until it is complete.
std::optional<TovFileFailure> writeInPlace(const Target& target, const std::string& path, const std::string& bytes) {
  const SignalsHeld held;
  const FileDescriptor file(open(target.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) {
    return failure(target.permissions ? "opening the file" : "creating the file", path);
  }
  return writeAndFlush(file, path, bytes);
}

// Only a directory the user may not add files to sends the bytes into the file itself: after
// any other failure (no space, no inodes left) writing in place could lose the old contents too.
bool newFilesAreForbidden(int error) { return error == EACCES || error == EPERM; }

}  // namespace

std::optional<TovFileFailure> tovReplaceFileContents(const std::string& path, const std::string& bytes) {
  const std::optional<Target> target = followLinks(path);
  if (!target) {
    return failure("following the links of the file", path);
  }
  if (unnamedFilesCanBeLinked()) {
    const FileDescriptor file(open(directoryOf(*target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (file.valid()) {
      return replaceThroughUnnamedFile(file, *target, path, bytes);
    }
  }
  {
    // A named temporary file exists from its creation until it replaces the target or is removed.
    const SignalsHeld held;
    std::string temporaryPath;
    const FileDescriptor file(createNamedTemporaryFile(directoryOf(*target), temporaryPath));
    if (file.valid()) {
      return replaceThroughNamedFile(file, temporaryPath, *target, path, bytes);
    }
    if (!newFilesAreForbidden(errno)) {
      return failure("creating the file", path);
    }
  }
  return writeInPlace(*target, path, bytes);
}
