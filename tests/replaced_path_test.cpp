// A file replaced after the framework has checked it and before it opens it, as another program
// may do at any moment: the program's open is interposed (it is linked with --wrap=open) and
// replaces the file at the path just before handing the call on.
#include "FatalReport.h"
#include "GlslangProcess.h"
#include "ScratchDirectory.h"
#include "SpecialFiles.h"
#include "Zelvane.h"
#include "ZelvaneFileReading.h"
#include "ZelvaneShaderCompilation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <functional>
#include <stdexcept>
#include <utility>

namespace {

// What the next open of the path does before it opens.
std::string replacedPath;
std::function<void()> replaceBeforeOpening;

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
  if (replaceBeforeOpening && replacedPath == path) {
    const std::function<void()> replace = std::exchange(replaceBeforeOpening, nullptr);
    replace();
  }
  return __real_open(path, flags, mode);
}

namespace {

// Puts what make makes at path in one rename, as a program replacing a file does.
void replaceByRename(const std::string& path, const std::function<void(const std::string&)>& make) {
  const std::string replacement = path + ".new";
  make(replacement);
  if (rename(replacement.c_str(), path.c_str()) != 0) {
    throw std::runtime_error("cannot rename over " + path);
  }
}

struct Replacement {
  const char* what;
  std::function<void(const std::string& path)> make;
  const char* reason;  // what the framework's reader gives as the reason
};

// A FIFO with no writer would read as empty at once; a link to /dev/zero would never end.
const Replacement kReplacements[] = {
    {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
     "Was replaced by another file while it was opened"},
    {"link to /dev/zero", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
     "Is a character device, not a regular file"},
};

TEST(ReplacedPath, AFileReplacedBetweenItsCheckAndItsOpeningIsRefusedNotRead) {
  const struct {
    const char* reader;
    std::function<void(const std::string& path, const Replacement& replacement)> readAndCheck;
  } readers[] = {
      {"whole-file reader",
       [](const std::string& path, const Replacement& replacement) {
         std::string reason;
         EXPECT_EQ(zelReadTextFile(path, &reason), std::nullopt);
         EXPECT_EQ(reason, replacement.reason);
       }},
      {"shader file",
       [](const std::string& path, const Replacement&) {
         const FatalReport fatal =
             fatalReportOf([&] { zelLoadShaderStageFromFile(path, VK_SHADER_STAGE_FRAGMENT_BIT); });
         EXPECT_EQ(fatal.message, "Unable to load file[" + path + "].");
         EXPECT_EQ(fatal.output.find("LOG:"), std::string::npos) << fatal.output;
       }},
      {"model",
       [](const std::string& path, const Replacement&) {
         const FatalReport fatal = fatalReportOf([&] { zelLoadObjGeometry(path); });
         EXPECT_EQ(fatal.message, "Unable to load file[" + path + "].");
         EXPECT_EQ(fatal.output.find("LOG:"), std::string::npos) << fatal.output;
       }},
  };
  for (const Replacement& replacement : kReplacements) {
    for (const auto& reader : readers) {
      SCOPED_TRACE(std::string(reader.reader) + ", replaced by a " + replacement.what);
      ScratchDirectory directory;
      replacedPath = directory.write("checked", "#version 450\nvoid main() {}\n");
      replaceBeforeOpening = [&] { replaceByRename(replacedPath, replacement.make); };
      runWithDeadline(10, replacedPath, [&] { reader.readAndCheck(replacedPath, replacement); });
      EXPECT_FALSE(replaceBeforeOpening) << "the path was never opened";
    }
  }
}

}  // namespace
