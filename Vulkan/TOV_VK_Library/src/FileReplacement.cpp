// Replacing a file's contents as opening it for output and writing it would: through a flushed
// new file renamed over it where nobody could tell that from a write, else in the file itself.
#include "FileReplacement.h"
#include "SignalHold.h"

#include <fcntl.h>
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

// The file that receives the bytes: the given name with its symbolic links followed.
struct Target {
  std::filesystem::path path;
  std::optional<struct stat> status;  // what it is, when it exists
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
      return Target{current, status};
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

// Whether the kernel lets the running user (by its effective ids) write the file now; root
// keeps its usual rights.
bool mayWrite(const Target& target) { return faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) == 0; }

// A new file renamed over the target looks just like a write of it only where the target is
// missing, or is a regular file of the running user, with no other name, that the user may
// write. Any other file (a FIFO, a device, a file with other hard links or of another owner, one
// the user may not write) is written in place, as a plain write would.
bool replacingLooksLikeWriting(const Target& target) {
  if (!target.status) {
    return true;
  }
  const struct stat& status = *target.status;
  return S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == geteuid() && mayWrite(target);
}

std::string directoryOf(const Target& target) {
  const std::filesystem::path directory = target.path.parent_path();
  return directory.empty() ? "." : directory.string();
}

// Of the failures to make the new file or to rename it, only the directory's refusal (the user
// may not add files to it, or it is sticky or append-only) sends the bytes into the file itself:
// after any other failure (no space, no inodes left) writing in place could lose the old
// contents too.
bool newFilesAreForbidden(int error) { return error == EACCES || error == EPERM; }

// How an attempt at replacing the file through a new one ended: done, failed, or refused by the
// directory, in which case the file itself is written.
struct Attempt {
  std::optional<TovFileFailure> failure;
  bool refused = false;
};

Attempt refusedByTheDirectory() { return {std::nullopt, true}; }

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

bool isRegularFile(int descriptor) {
  struct stat status {};
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// Flushes the bytes to the disk; false with errno set. A FIFO or a device that cannot be flushed
// (EINVAL, ENOTSUP, or EROFS for a device) has taken the bytes where they go: that is no failure.
bool flush(int descriptor) {
  int result;
  do {
    result = fsync(descriptor);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    return true;
  }
  const int error = errno;
  const bool unsupported = error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS;
  const bool regular = isRegularFile(descriptor);
  errno = error;
  return unsupported && !regular;
}

// Writes the bytes and flushes them to the disk.
std::optional<TovFileFailure> writeAndFlush(const FileDescriptor& file, const std::string& path,
                                            const std::string& bytes) {
  if (!writeAll(file.get(), bytes)) {
    return failure("writing the file", path);
  }
  if (!flush(file.get())) {
    return failure("flushing the file", path);
  }
  return std::nullopt;
}

// Gives the new file the target's permission bits, then writes and flushes it.
std::optional<TovFileFailure> fillAndFlush(const FileDescriptor& file, const Target& target, const std::string& path,
                                           const std::string& bytes) {
  if (target.status && fchmod(file.get(), target.status->st_mode & 0777) != 0) {
    return failure("setting the permissions of the file", path);
  }
  return writeAndFlush(file, path, bytes);
}

// Renames the complete temporary file over the target; removes it when that fails. A rename the
// directory refuses (a sticky or append-only directory) leaves a target the user may write to
// be written in place.
Attempt renameOverTarget(const std::string& temporaryPath, const Target& target, const std::string& path) {
  if (std::rename(temporaryPath.c_str(), target.path.c_str()) != 0) {
    const int error = errno;
    const TovFileFailure failed = failure("replacing the file", path);
    unlink(temporaryPath.c_str());
    if (newFilesAreForbidden(error) && mayWrite(target)) {
      return refusedByTheDirectory();
    }
    return {failed};
  }
  return {};
}

// An unnamed file is linked in through its entry under /proc; without /proc it cannot be.
bool unnamedFilesCanBeLinked() { return access("/proc/self/fd", F_OK) == 0; }

// The new file has no name until it is complete, so that nothing of it can be left behind while
// it is written. It is then linked in under a temporary name and renamed over the target, with
// the ending signals held from the link to the rename.
Attempt replaceThroughUnnamedFile(const FileDescriptor& file, const Target& target, const std::string& path,
                                  const std::string& bytes) {
  if (std::optional<TovFileFailure> failed = fillAndFlush(file, target, path, bytes)) {
    return {failed};
  }
  const std::string source = "/proc/self/fd/" + std::to_string(file.get());
  const TovSignalsHeld held;
  std::string temporaryPath;
  if (!makeUnderFreeTemporaryName(directoryOf(target), temporaryPath, [&](const std::string& name) {
        return linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
      })) {
    return newFilesAreForbidden(errno) ? refusedByTheDirectory() : Attempt{failure("replacing the file", path)};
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

// Creates a named temporary file beside the target, fills it and renames it over the target.
// The ending signals are held from its creation until it has replaced the target or is removed.
Attempt replaceThroughNamedFile(const Target& target, const std::string& path, const std::string& bytes) {
  const TovSignalsHeld held;
  std::string temporaryPath;
  const FileDescriptor file(createNamedTemporaryFile(directoryOf(target), temporaryPath));
  if (!file.valid()) {
    return newFilesAreForbidden(errno) ? refusedByTheDirectory() : Attempt{failure("creating the file", path)};
  }
  if (std::optional<TovFileFailure> failed = fillAndFlush(file, target, path, bytes)) {
    unlink(temporaryPath.c_str());
    return {failed};
  }
  return renameOverTarget(temporaryPath, target, path);
}

Attempt replaceThroughNewFile(const Target& target, const std::string& path, const std::string& bytes) {
  if (unnamedFilesCanBeLinked()) {
    const FileDescriptor file(open(directoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (file.valid()) {
      return replaceThroughUnnamedFile(file, target, path, bytes);
    }
  }
  return replaceThroughNamedFile(target, path, bytes);
}

// Opens the file for output as a plain write does, except that a FIFO nobody reads is refused
// at once (ENXIO) instead of waiting for a reader; the writes then wait for the reader as usual.
// A descriptor, or -1 with errno set.
int openForOutput(const std::filesystem::path& path) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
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

// Opens the target for output, truncating it, and writes it whole. While a regular file holds a
// part of the bytes the ending signals wait until it is complete; a FIFO or a device holds no
// file that could be left partial, so there they take their course at once.
std::optional<TovFileFailure> writeInPlace(const Target& target, const std::string& path, const std::string& bytes) {
  std::optional<TovSignalsHeld> held(std::in_place);
  const FileDescriptor file(openForOutput(target.path));
  if (!file.valid()) {
    return failure(target.status ? "opening the file" : "creating the file", path);
  }
  if (!isRegularFile(file.get())) {
    held.reset();
  }
  return writeAndFlush(file, path, bytes);
}

}  // namespace

std::optional<TovFileFailure> tovReplaceFileContents(const std::string& path, const std::string& bytes) {
  const std::optional<Target> target = followLinks(path);
  if (!target) {
    return failure("following the links of the file", path);
  }
  if (replacingLooksLikeWriting(*target)) {
    const Attempt attempt = replaceThroughNewFile(*target, path, bytes);
    if (!attempt.refused) {
      return attempt.failure;
    }
  }
  return writeInPlace(*target, path, bytes);
}
