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

// Why a file of this kind is not read; empty for a kind that is. The kind is the one stat gives,
// which follows links, so the kinds refused are the special files and, where only regular files
// are read, pipes.
std::string reasonItIsNotRead(mode_t mode, ZelReadableFiles readable) {
  if (S_ISREG(mode) || (S_ISFIFO(mode) && readable == ZelReadableFiles::RegularFilesAndPipes)) {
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

// Reads on the descriptor wait for data again: a pipe's writer may still be writing.
bool readsWait(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFL);
  return flags != -1 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

// The kind is tested before the file is opened, since merely opening some devices acts on them.
// The opening never waits: a FIFO with no writer opens at once and then reads as empty. The path
// may name another file by the time it is opened (an editor saves by renaming a new file over
// the old one), so the kind of what was opened is tested again: whatever file is there then is
// read if it is of a kind that is read, and a device or directory put there in between (a link
// to /dev/zero) is refused instead of read.
std::optional<std::string> zelReadTextFile(const std::string& path, std::string* failureReason,
                                           ZelReadableFiles readable) {
  struct stat checked = {};
  if (stat(path.c_str(), &checked) != 0) {
    return failure(systemReason(errno), failureReason);
  }
  std::string notRead = reasonItIsNotRead(checked.st_mode, readable);
  if (!notRead.empty()) {
    return failure(notRead, failureReason);
  }
  const OpenFile file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.descriptor() < 0) {
    return failure(systemReason(errno), failureReason);
  }
  struct stat opened = {};
  if (fstat(file.descriptor(), &opened) != 0) {
    return failure(systemReason(errno), failureReason);
  }
  notRead = reasonItIsNotRead(opened.st_mode, readable);
  if (!notRead.empty()) {
    return failure(notRead, failureReason);
  }
  if (!readsWait(file.descriptor())) {
    return failure(systemReason(errno), failureReason);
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
