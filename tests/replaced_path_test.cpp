// A file replaced after the framework has checked it and before it opens it, as another program
// may do at any moment, and the files the framework must not open at all. The program's open is
// interposed (it is linked with --wrap=open): it counts the opens of one path and may replace the
// file there just before handing the call on.
#include "FatalReport.h"
#include "GlslangProcess.h"
#include "RenderingSession.h"
#include "ScratchDirectory.h"
#include "SpecialFiles.h"
#include "StdoutCapture.h"
#include "Zelvane.h"
#include "ZelvaneFileReading.h"
#include "ZelvaneShaderCompilation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The path whose opens are watched: how many there were, and what the next one does before it
// opens. The reads run on a helper thread (runWithDeadline), hence the lock and the atomic.
std::mutex watchLock;
std::string watchedPath;
std::function<void()> replaceBeforeOpening;
std::atomic<int> opensOfWatchedPath{0};

// Watches path from now on, with no opens counted and nothing to do before them.
void watch(const std::string& path) {
  const std::lock_guard<std::mutex> lock(watchLock);
  watchedPath = path;
  replaceBeforeOpening = nullptr;
  opensOfWatchedPath = 0;
}

// Runs replace once, when the watched path is next opened.
void replaceAtNextOpen(std::function<void()> replace) {
  const std::lock_guard<std::mutex> lock(watchLock);
  replaceBeforeOpening = std::move(replace);
}

bool replacementPending() {
  const std::lock_guard<std::mutex> lock(watchLock);
  return static_cast<bool>(replaceBeforeOpening);
}

}  // namespace

extern "C" int __real_open(const char* path, int flags, ...);

extern "C" int __wrap_open(const char* path, int flags, ...) {
  int mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, int);
    va_end(arguments);
  }
  std::function<void()> replace;
  {
    const std::lock_guard<std::mutex> lock(watchLock);
    if (watchedPath == path) {
      ++opensOfWatchedPath;
      replace = std::exchange(replaceBeforeOpening, nullptr);
    }
  }
  if (replace) {
    replace();
  }
  return __real_open(path, flags, mode);
}

namespace {

// Puts what make makes at path in one rename, as an editor saving a file does.
void replaceByRename(const std::string& path, const std::function<void(const std::string&)>& make) {
  const std::string replacement = path + ".new";
  make(replacement);
  if (rename(replacement.c_str(), path.c_str()) != 0) {
    throw std::runtime_error("cannot rename over " + path);
  }
}

const char* const kOldObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
const char* const kNewObj = "v 1 2 3\nv 4 5 6\nv 7 8 9\nf 3 2 1\n";

// A path that held one file when it was checked and another, put there by rename, when it was
// opened: the other one is read, as each reader shows by what it gives. The old shader does not
// compile and the new one does, so a stage with a module was made from the new text.
TEST(ReplacedPath, AFileRenamedOverThePathBetweenItsCheckAndItsOpeningIsReadAsTheNewFile) {
  RenderingSession session;
  const struct {
    const char* reader;
    std::string oldText;
    std::string newText;
    std::function<void(const std::string& path, const std::string& newText)> readAndExpectNew;
  } readers[] = {
      {"whole-file reader", "the text checked\n", "the text saved over it\n",
       [](const std::string& path, const std::string& newText) {
         std::string reason = "unchanged";
         EXPECT_EQ(zelReadTextFile(path, &reason), newText);
         EXPECT_EQ(reason, "unchanged");
       }},
      {"shader file", "#version 450\nvoid main() { undeclared(); }\n", constantColorFragmentShader(0, 1, 0),
       [&session](const std::string& path, const std::string&) {
         VkShaderModule module = VK_NULL_HANDLE;
         VkPipelineShaderStageCreateInfo stage{};
         const std::string printed = capturedStdout(
             [&] { std::tie(module, stage) = zelLoadShaderStageFromFile(path, VK_SHADER_STAGE_FRAGMENT_BIT); });
         EXPECT_EQ(printed.find("ERROR:"), std::string::npos) << printed;
         ASSERT_NE(module, VK_NULL_HANDLE) << printed;
         EXPECT_EQ(stage.module, module);
         vkDestroyShaderModule(session.context().device, module, nullptr);
       }},
      {"model", kOldObj, kNewObj,
       [](const std::string& path, const std::string&) {
         ZelGeometry geometry;
         capturedStdout([&] { geometry = zelLoadObjGeometry(path); });
         const std::vector<glm::vec3> newPositions = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
         EXPECT_EQ(geometry.positions, newPositions);
         EXPECT_EQ(geometry.indices, (std::vector<uint32_t>{0, 1, 2}));
       }},
  };
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.reader);
    ScratchDirectory directory;
    const std::string path = directory.write("saved", reader.oldText);
    watch(path);
    replaceAtNextOpen([&] {
      replaceByRename(path, [&](const std::string& newPath) {
        ASSERT_EQ(newPath, directory.write("saved.new", reader.newText));
      });
    });
    reader.readAndExpectNew(path, reader.newText);
    EXPECT_FALSE(replacementPending()) << "the path was never opened";
  }
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

// A link to /dev/zero renamed over the path after its check is opened but not read (it would
// never end): the reader gives what it is and the loaders end the program as for any file they
// cannot read.
TEST(ReplacedPath, ALinkToADeviceRenamedOverThePathAfterItsCheckIsRefused) {
  const struct {
    const char* reader;
    std::function<void(const std::string& path)> readAndExpectRefusal;
  } readers[] = {
      {"whole-file reader",
       [](const std::string& path) {
         std::string reason;
         EXPECT_EQ(zelReadTextFile(path, &reason), std::nullopt);
         EXPECT_EQ(reason, "Is a character device, not a regular file");
       }},
      {"shader file",
       [](const std::string& path) {
         const FatalReport fatal =
             fatalReportOf([&] { zelLoadShaderStageFromFile(path, VK_SHADER_STAGE_FRAGMENT_BIT); });
         EXPECT_EQ(fatal.message, "Unable to load file[" + path + "].");
         EXPECT_EQ(fatal.output.find("LOG:"), std::string::npos) << fatal.output;
       }},
      {"model",
       [](const std::string& path) {
         const FatalReport fatal = fatalReportOf([&] { zelLoadObjGeometry(path); });
         EXPECT_EQ(fatal.message, "Unable to load file[" + path + "].");
         EXPECT_EQ(fatal.output.find("LOG:"), std::string::npos) << fatal.output;
       }},
  };
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.reader);
    ScratchDirectory directory;
    const std::string path = directory.write("checked", "#version 450\nvoid main() {}\n");
    watch(path);
    replaceAtNextOpen([&] {
      replaceByRename(path, [](const std::string& newPath) { std::filesystem::create_symlink("/dev/zero", newPath); });
    });
    runWithDeadline(10, path, [&] { reader.readAndExpectRefusal(path); });
    EXPECT_FALSE(replacementPending()) << "the path was never opened";
  }
}

// A FIFO renamed over the path after its check, with no writer: where pipes are read it is
// read as empty at once; where only regular files are read it is refused for what it is.
TEST(ReplacedPath, AFifoRenamedOverThePathAfterItsCheckIsTakenAsAFifo) {
  const struct {
    ZelReadableFiles readable;
    std::optional<std::string> text;
    const char* reason;
  } cases[] = {
      {ZelReadableFiles::RegularFilesAndPipes, std::string(), ""},
      {ZelReadableFiles::RegularFilesOnly, std::nullopt, "Is a FIFO, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readable == ZelReadableFiles::RegularFilesOnly ? "regular files only" : "pipes too");
    ScratchDirectory directory;
    const std::string path = directory.write("checked", "the text checked\n");
    watch(path);
    replaceAtNextOpen([&] {
      replaceByRename(path, [](const std::string& newPath) { ASSERT_EQ(mkfifo(newPath.c_str(), 0600), 0); });
    });
    std::optional<std::string> text = "not read";
    std::string reason;
    runWithDeadline(10, path, [&] { text = zelReadTextFile(path, &reason, c.readable); });
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(reason, c.reason);
    EXPECT_FALSE(replacementPending()) << "the path was never opened";
  }
}

// Opening some devices acts on them, so a device at the path, reached directly or through a
// link, is refused without being opened; so is a directory. The regular file shows that the
// count sees the reader's opens.
TEST(ReplacedPath, ADeviceOrDirectoryAtThePathIsRefusedWithoutBeingOpened) {
  ScratchDirectory directory;
  const struct {
    const char* what;
    std::string path;
    std::optional<std::string> text;
    const char* reason;
    int opens;
  } cases[] = {
      {"/dev/zero", "/dev/zero", std::nullopt, "Is a character device, not a regular file", 0},
      {"link to /dev/zero", directory.pathOf("zero"), std::nullopt, "Is a character device, not a regular file", 0},
      {"directory", directory.pathOf("folder"), std::nullopt, "Is a directory", 0},
      {"regular file", directory.write("plain", "plain text\n"), std::string("plain text\n"), "", 1},
  };
  std::filesystem::create_symlink("/dev/zero", cases[1].path);
  std::filesystem::create_directory(cases[2].path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    watch(c.path);
    std::optional<std::string> text = "not read";
    std::string reason;
    runWithDeadline(10, c.path, [&] { text = zelReadTextFile(c.path, &reason); });
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(opensOfWatchedPath.load(), c.opens);
  }
  watch("");
}

}  // namespace
