// Writing a whole file: what each failing step of the write reports, and what a write that goes
// on after partial writes and interruptions leaves. Which file receives the bytes, and what it
// keeps, is tested through the real game (game_headless_test).
#include "FifoReader.h"
#include "FileWriting.h"
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <optional>

// The C library's open, write, fsync and close, changed on demand for the one file a test saves:
// this program's definitions take the place of the library's and hand every call on to it.
namespace {

std::string watchedPath;  // the path whose descriptor the faults apply to
int watched = -1;         // that descriptor, once opened

struct Faults {
  size_t writeLimit = 0;    // the most bytes one write takes; 0 for no limit
  int interruptedWrites = 0;  // writes that fail with EINTR before any byte is taken
  int emptyWrites = 0;      // writes that take no byte before the writes go on as usual
  int writeError = 0;       // errno of every write; 0 for none
  int fsyncError = 0;       // errno of every fsync; 0 for none
  int closeError = 0;       // errno of the close, after the descriptor is closed; 0 for none
};
Faults faults;

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool isWatched(int descriptor) { return watched >= 0 && descriptor == watched; }

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  static const auto next = nextDefinition<int (*)(const char*, int, ...)>("open");
  const int descriptor = next(path, flags, mode);
  if (descriptor >= 0 && path == watchedPath) {
    watched = descriptor;
  }
  return descriptor;
}

extern "C" ssize_t write(int descriptor, const void* buffer, size_t count) {
  if (isWatched(descriptor)) {
    if (faults.interruptedWrites > 0) {
      --faults.interruptedWrites;
      errno = EINTR;
      return -1;
    }
    if (faults.emptyWrites > 0) {
      --faults.emptyWrites;
      return 0;
    }
    if (faults.writeError != 0) {
      errno = faults.writeError;
      return -1;
    }
    if (faults.writeLimit != 0) {
      count = std::min(count, faults.writeLimit);
    }
  }
  static const auto next = nextDefinition<ssize_t (*)(int, const void*, size_t)>("write");
  return next(descriptor, buffer, count);
}

extern "C" int fsync(int descriptor) {
  if (isWatched(descriptor) && faults.fsyncError != 0) {
    errno = faults.fsyncError;
    return -1;
  }
  static const auto next = nextDefinition<int (*)(int)>("fsync");
  return next(descriptor);
}

extern "C" int close(int descriptor) {
  const bool fails = isWatched(descriptor) && faults.closeError != 0;
  if (isWatched(descriptor)) {
    watched = -1;
  }
  static const auto next = nextDefinition<int (*)(int)>("close");
  const int result = next(descriptor);
  if (fails) {
    errno = faults.closeError;
    return -1;
  }
  return result;
}

namespace {

// Bytes that differ from their neighbours, so that a misplaced piece shows.
std::string imageBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  }
  return bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class FileWriting : public ::testing::Test {
 protected:
  void TearDown() override {
    faults = Faults();
    watchedPath.clear();
    watched = -1;
  }
};

// Rows: each step's failure with the system's reason, and the troubles a write goes on after.
// A write that takes no byte fails at once: retried, it would take none the next time either,
// and here the writes would go on after three (so a retry passes unnoticed as a success).
TEST_F(FileWriting, EachStepIsCheckedAndAWriteThatTakesNoByteIsAFailure) {
  const std::string bytes = imageBytes(100003);
  const struct {
    const char* name;
    Faults faults;
    std::string step;  // "" for success
    std::string reason;
    std::string left;  // what the file holds afterwards
  } cases[] = {
      {"partial writes", [] { Faults f; f.writeLimit = 300; return f; }(), "", "", bytes},
      {"interrupted writes", [] { Faults f; f.interruptedWrites = 3; return f; }(), "", "", bytes},
      {"a write that takes no byte", [] { Faults f; f.emptyWrites = 3; return f; }(), "writing the file",
       "No bytes were written", ""},
      {"a full disk", [] { Faults f; f.writeError = ENOSPC; return f; }(), "writing the file",
       "No space left on device", ""},
      {"a failed flush", [] { Faults f; f.fsyncError = EIO; return f; }(), "flushing the file", "Input/output error",
       bytes},
      // A regular file that claims it cannot be flushed has not been flushed: a failure.
      {"a regular file that cannot be flushed", [] { Faults f; f.fsyncError = EINVAL; return f; }(),
       "flushing the file", "Invalid argument", bytes},
      {"a failed close", [] { Faults f; f.closeError = EIO; return f; }(), "closing the file", "Input/output error",
       bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    const std::string path = directory.write("shot.ppm", "old contents");
    watchedPath = path;
    faults = c.faults;
    const std::optional<TovFileFailure> failure = tovWriteFile(path, bytes);
    faults = Faults();
    if (c.step.empty()) {
      EXPECT_FALSE(failure) << failure->step << ": " << failure->reason;
    } else {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->step, c.step + " \"" + path + "\"");
      EXPECT_EQ(failure->reason, c.reason);
    }
    EXPECT_TRUE(readFile(path) == c.left) << readFile(path).size() << " bytes";
    EXPECT_EQ(watched, -1) << "the file was left open";
  }
}

// A FIFO cannot be flushed to a disk (fsync fails with EINVAL): its reader has taken the bytes,
// and the save succeeded.
TEST_F(FileWriting, AFifoThatCannotBeFlushedIsNoFailure) {
  ScratchDirectory directory;
  const std::string path = directory.pathOf("shot.ppm");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const std::string bytes = imageBytes(200000);
  FifoReader reader(path, 30);
  const std::optional<TovFileFailure> failure = tovWriteFile(path, bytes);
  EXPECT_FALSE(failure) << failure->step << ": " << failure->reason;
  EXPECT_TRUE(reader.bytes() == bytes) << reader.bytes().size() << " bytes";
}

}  // namespace
