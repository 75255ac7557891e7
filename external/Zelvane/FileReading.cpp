// Reading whole text files for the shader and model loaders.
#include "ZelvaneFileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

// Closes the file when the reading is over, however it ends.
class OpenFile {
 public:
  explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
  ~OpenFile() {
    if (descriptor_ >= 0) {
      close(descriptor_);
    }
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

std::string systemReason(int error) { return std::generic_category().message(error); }

// Why a file of this kind is not read; empty for a regular file. The kind is the one stat
// gives, which follows links, so the kinds left after the first tests are the special files.
std::string reasonItIsNoRegularFile(mode_t mode) {
  if (S_ISREG(mode)) {
    return {};
  }
  if (S_ISDIR(mode)) {
    return systemReason(EISDIR);
  }
  const char* kind = S_ISFIFO(mode)  ? "a FIFO"
                     : S_ISCHR(mode) ? "a character device"
                     : S_ISBLK(mode) ? "a block device"
                                     : "a socket";
  return std::string("Is ") + kind + ", not a regular file";
}

std::optional<std::string> failure(const std::string& reason, std::string* failureReason) {
  if (failureReason != nullptr) {
    *failureReason = reason;
  }
  return std::nullopt;
}

}  // namespace

// Only regular files, or links to them, are read: opening a FIFO waits for a writer, a device
// such as /dev/zero never ends, and merely opening some devices acts on them. The kind is tested
// before the file is opened, and again on what was opened, without waiting, in case the path was
// replaced in between.
std::optional<std::string> zelReadTextFile(const std::string& path, std::string* failureReason) {
  struct stat status = {};
  if (stat(path.c_str(), &status) != 0) {
    return failure(systemReason(errno), failureReason);
  }
  std::string notRegular = reasonItIsNoRegularFile(status.st_mode);
  if (!notRegular.empty()) {
    return failure(notRegular, failureReason);
  }
  const OpenFile file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.descriptor() < 0) {
    return failure(systemReason(errno), failureReason);
  }
  if (fstat(file.descriptor(), &status) != 0) {
    return failure(systemReason(errno), failureReason);
  }
  notRegular = reasonItIsNoRegularFile(status.st_mode);
  if (!notRegular.empty()) {
    return failure(notRegular, failureReason);
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t count = read(file.descriptor(), chunk, sizeof(chunk));
    if (count > 0) {
      text.append(chunk, static_cast<size_t>(count));
    } else if (count == 0) {
      return text;
    } else if (errno != EINTR) {
      return failure(systemReason(errno), failureReason);
    }
  }
}
