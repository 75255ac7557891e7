// Replacing a file's contents: which file receives the bytes, what it keeps, and what a failed
// flush, short writes, an earlier crashed save, a signal or a directory the user may not write
// leave behind.
#include "FileReplacement.h"
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <set>

namespace fs = std::filesystem;

// The C library's open, write and fsync as the replacement calls them, changed on demand: this
// program's definitions take the place of the library's and hand every call on to it unless a
// test switches a fault on.
namespace {

// The three ways a replacement can go, chosen by the new files that can be made beside the
// target: an unnamed file, only a named one (a file system without unnamed files), or none (a
// directory the user may not write).
enum class Way { UnnamedFile, NamedFile, InPlace };

Way way = Way::UnnamedFile;
bool fsyncFails = false;
size_t writeLimit = 0;       // the most bytes one write takes; 0 for no limit
int signalDuringWrite = 0;  // raised after every write that put bytes in a file
int newFileError = 0;       // errno of every attempt at a new file; 0 for none

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if ((flags & O_CREAT) != 0 || unnamed) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (newFileError != 0 && (unnamed || (flags & O_EXCL) != 0)) {
    errno = newFileError;
    return -1;
  }
  if (unnamed && way != Way::UnnamedFile) {
    errno = way == Way::NamedFile ? EOPNOTSUPP : EACCES;
    return -1;
  }
  if ((flags & O_EXCL) != 0 && way == Way::InPlace) {
    errno = EACCES;
    return -1;
  }
  static const auto next = nextDefinition<int (*)(const char*, int, ...)>("open");
  return next(path, flags, mode);
}

extern "C" ssize_t write(int descriptor, const void* buffer, size_t count) {
  static const auto next = nextDefinition<ssize_t (*)(int, const void*, size_t)>("write");
  const ssize_t written = next(descriptor, buffer, writeLimit == 0 ? count : std::min(count, writeLimit));
  if (signalDuringWrite != 0 && written > 0) {
    raise(signalDuringWrite);
  }
  return written;
}

extern "C" int fsync(int descriptor) {
  if (fsyncFails) {
    errno = EIO;
    return -1;
  }
  static const auto next = nextDefinition<int (*)(int)>("fsync");
  return next(descriptor);
}

namespace {

const struct {
  Way way;
  const char* name;
} kWays[] = {{Way::UnnamedFile, "unnamed new file"}, {Way::NamedFile, "named new file"}, {Way::InPlace, "in place"}};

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

ino_t inodeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

mode_t permissionsOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

mode_t newFilePermissions() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Everything under the directory, relative to it; a symbolic link with its text, where the
// directory itself is written "<dir>".
std::set<std::string> entriesOf(const ScratchDirectory& directory) {
  const fs::path root = directory.pathOf("");
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) {
      std::string text = fs::read_symlink(entry.path()).string();
      if (text.rfind(root.string(), 0) == 0) {
        text.replace(0, root.string().size(), "<dir>/");
      }
      name += " -> " + text;
    }
    entries.insert(name);
  }
  return entries;
}

std::string temporaryName(pid_t process, int attempt) {
  return ".tmp-" + std::to_string(process) + "-" + std::to_string(attempt);
}

// Runs what in a child process, with a deadline and the usual ends for the signals a test
// raises, and returns its wait status.
int statusOfChild(const std::function<void()>& what) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(30);
    for (int raised : {SIGINT, SIGTERM, SIGHUP}) {
      signal(raised, SIG_DFL);
    }
    what();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

void resetFaults() {
  way = Way::UnnamedFile;
  fsyncFails = false;
  writeLimit = 0;
  signalDuringWrite = 0;
  newFileError = 0;
}

class FileReplacement : public ::testing::Test {
 protected:
  void TearDown() override { resetFaults(); }
};

// Rows: a link to a file elsewhere, a chain of links that ends where no file is yet, a file
// with its own permission bits, a base name as long as a name may be; each way of replacing.
TEST_F(FileReplacement, TheBytesReachTheFileTheNameLeadsToWhichKeepsItsPermissions) {
  const std::string longName = std::string(251, 'n') + ".ppm";
  const struct {
    const char* name;
    std::function<void(const ScratchDirectory&)> prepare;
    std::string given;
    std::string receiving;
    std::set<std::string> entries;
    mode_t permissions;
  } cases[] = {
      {"link to a file in another directory",
       [](const ScratchDirectory& d) {
         fs::create_directory(d.pathOf("other"));
         d.write("other/real.ppm", "old");
         fs::create_symlink("other/real.ppm", d.pathOf("shot.ppm"));
       },
       "shot.ppm", "other/real.ppm", {"other", "other/real.ppm", "shot.ppm -> other/real.ppm"}, newFilePermissions()},
      {"absolute link to a relative link to no file yet",
       [](const ScratchDirectory& d) {
         fs::create_directory(d.pathOf("other"));
         fs::create_symlink(d.pathOf("second.ppm"), d.pathOf("first.ppm"));
         fs::create_symlink("other/made.ppm", d.pathOf("second.ppm"));
       },
       "first.ppm", "other/made.ppm",
       {"first.ppm -> <dir>/second.ppm", "other", "other/made.ppm", "second.ppm -> other/made.ppm"},
       newFilePermissions()},
      {"file of mode 0640",
       [](const ScratchDirectory& d) {
         d.write("shot.ppm", "old");
         fs::permissions(d.pathOf("shot.ppm"), fs::perms(0640));
       },
       "shot.ppm", "shot.ppm", {"shot.ppm"}, 0640},
      {"base name of 251 bytes", [&](const ScratchDirectory& d) { d.write(longName, "old"); }, longName, longName,
       {longName}, newFilePermissions()},
  };
  const std::string bytes = imageBytes(70001);
  for (const auto& w : kWays) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(w.name) + ", " + c.name);
      ScratchDirectory directory;
      c.prepare(directory);
      way = w.way;
      const std::optional<TovFileFailure> failure = tovReplaceFileContents(directory.pathOf(c.given), bytes);
      resetFaults();
      EXPECT_FALSE(failure) << failure->step << ": " << failure->reason;
      EXPECT_EQ(readFile(directory.pathOf(c.receiving)), bytes);
      EXPECT_EQ(entriesOf(directory), c.entries);
      EXPECT_EQ(permissionsOf(directory.pathOf(c.receiving)), c.permissions);
    }
  }
}

TEST_F(FileReplacement, LinksThatGoRoundAreNotFollowedForever) {
  ScratchDirectory directory;
  fs::create_symlink("shot.ppm", directory.pathOf("shot.ppm"));
  const std::optional<TovFileFailure> failure = tovReplaceFileContents(directory.pathOf("shot.ppm"), "bytes");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->step, "following the links of the file \"" + directory.pathOf("shot.ppm") + "\"");
  EXPECT_EQ(failure->reason, "Too many levels of symbolic links");
  EXPECT_EQ(entriesOf(directory), std::set<std::string>{"shot.ppm -> shot.ppm"});
}

// A flush that fails is the save's failure: a new file never replaces the old one unflushed and
// is removed; in place, the failure is reported.
TEST_F(FileReplacement, AFailedFlushFailsTheSaveAndKeepsTheOldFile) {
  for (const auto& w : kWays) {
    SCOPED_TRACE(w.name);
    ScratchDirectory directory;
    const std::string path = directory.write("shot.ppm", "old");
    way = w.way;
    fsyncFails = true;
    const std::optional<TovFileFailure> failure = tovReplaceFileContents(path, imageBytes(5000));
    resetFaults();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, "flushing the file \"" + path + "\"");
    EXPECT_EQ(failure->reason, "Input/output error");
    EXPECT_EQ(entriesOf(directory), std::set<std::string>{"shot.ppm"});
    if (w.way != Way::InPlace) {
      EXPECT_EQ(readFile(path), "old");
    }
  }
}

// Only a directory the user may not write sends the bytes into the file itself: a new file that
// cannot be made for another reason fails the save, and the old file keeps its contents.
TEST_F(FileReplacement, ANewFileThatCannotBeMadeForLackOfSpaceKeepsTheOldFile) {
  ScratchDirectory directory;
  const std::string path = directory.write("shot.ppm", "old");
  const ino_t before = inodeOf(path);
  for (int error : {ENOSPC, EDQUOT}) {
    SCOPED_TRACE(strerror(error));
    newFileError = error;
    const std::optional<TovFileFailure> failure = tovReplaceFileContents(path, imageBytes(5000));
    resetFaults();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, "creating the file \"" + path + "\"");
    EXPECT_EQ(failure->reason, strerror(error));
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(inodeOf(path), before);
    EXPECT_EQ(entriesOf(directory), std::set<std::string>{"shot.ppm"});
  }
}

TEST_F(FileReplacement, ShortWritesGoOnWhereTheyStopped) {
  const std::string bytes = imageBytes(100003);
  for (const auto& w : kWays) {
    SCOPED_TRACE(w.name);
    ScratchDirectory directory;
    const std::string path = directory.write("shot.ppm", "old");
    way = w.way;
    writeLimit = 300;
    const std::optional<TovFileFailure> failure = tovReplaceFileContents(path, bytes);
    resetFaults();
    EXPECT_FALSE(failure);
    EXPECT_EQ(readFile(path), bytes);
  }
}

// A save killed while its named temporary file was being written leaves that file; so may one
// of an earlier process that had this process's id. Later saves leave them alone and still
// replace the file through a new one.
TEST_F(FileReplacement, LeftoversOfCrashedSavesStayAndLaterSavesStillReplaceTheFile) {
  ScratchDirectory directory;
  const std::string path = directory.write("shot.ppm", "old");
  const int status = statusOfChild([&] {
    way = Way::NamedFile;
    writeLimit = 4096;
    signalDuringWrite = SIGKILL;
    tovReplaceFileContents(path, imageBytes(100000));
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  for (int attempt = 0; attempt < 2; ++attempt) {
    directory.write(temporaryName(getpid(), attempt), "left by an earlier save " + std::to_string(attempt));
  }
  std::map<std::string, std::string> leftovers;
  for (const std::string& name : entriesOf(directory)) {
    if (name != "shot.ppm") {
      leftovers[name] = readFile(directory.pathOf(name));
    }
  }
  ASSERT_EQ(leftovers.size(), 3u);
  std::set<std::string> expectedEntries = {"shot.ppm"};
  for (const auto& leftover : leftovers) {
    expectedEntries.insert(leftover.first);
  }

  for (Way saveWay : {Way::UnnamedFile, Way::NamedFile}) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE((saveWay == Way::UnnamedFile ? "unnamed, round " : "named, round ") + std::to_string(round));
      const ino_t before = inodeOf(path);
      const std::string bytes = imageBytes(1000 + static_cast<size_t>(round));
      way = saveWay;
      const std::optional<TovFileFailure> failure = tovReplaceFileContents(path, bytes);
      resetFaults();
      EXPECT_FALSE(failure);
      EXPECT_EQ(readFile(path), bytes);
      EXPECT_NE(inodeOf(path), before) << "written in place instead of replaced";
      EXPECT_EQ(entriesOf(directory), expectedEntries);
      for (const auto& leftover : leftovers) {
        EXPECT_EQ(readFile(directory.pathOf(leftover.first)), leftover.second) << leftover.first;
      }
    }
  }
}

// The signal arrives after the first bytes reached a file. An unnamed new file goes with the
// process; otherwise the signal waits until the file is complete.
TEST_F(FileReplacement, ASignalDuringTheWriteLeavesNoPartialFile) {
  const std::string bytes = imageBytes(200000);
  const struct {
    Way way;
    int signal;
    bool replaced;
  } cases[] = {
      {Way::UnnamedFile, SIGINT, false}, {Way::UnnamedFile, SIGTERM, false}, {Way::UnnamedFile, SIGHUP, false},
      {Way::UnnamedFile, SIGKILL, false}, {Way::NamedFile, SIGINT, true},    {Way::NamedFile, SIGTERM, true},
      {Way::NamedFile, SIGHUP, true},     {Way::InPlace, SIGINT, true},      {Way::InPlace, SIGTERM, true},
      {Way::InPlace, SIGHUP, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kWays[static_cast<int>(c.way)].name) + ", " + strsignal(c.signal));
    ScratchDirectory directory;
    const std::string path = directory.write("shot.ppm", "old");
    const int status = statusOfChild([&] {
      way = c.way;
      writeLimit = 4096;
      signalDuringWrite = c.signal;
      tovReplaceFileContents(path, bytes);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_EQ(entriesOf(directory), std::set<std::string>{"shot.ppm"});
    EXPECT_EQ(readFile(path), c.replaced ? bytes : "old");
  }
}

// An unnamed file is linked in through /proc: without /proc the new file is named from the start.
TEST_F(FileReplacement, WithoutProcTheFileIsStillReplaced) {
  ScratchDirectory directory;
  const std::string path = directory.write("shot.ppm", "old");
  const ino_t before = inodeOf(path);
  const std::string bytes = imageBytes(20000);
  // In a mount namespace of the child's own, an empty file system hides /proc from it alone.
  const int status = statusOfChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0) {
      _exit(2);
    }
    _exit(tovReplaceFileContents(path, bytes) ? 1 : 0);
  });
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
    GTEST_SKIP() << "cannot mount over /proc here (needs root)";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readFile(path), bytes);
  EXPECT_NE(inodeOf(path), before);
  EXPECT_EQ(entriesOf(directory), std::set<std::string>{"shot.ppm"});
}

// As an unprivileged user (nobody, when the test runs as root) in a directory that user may not
// write: a file the user may write is written in place; otherwise the warning names the file and
// the step, with the system's reason.
TEST_F(FileReplacement, WhereNoNewFileCanBeMadeTheFileItselfIsWritten) {
  const passwd* nobody = getpwnam("nobody");
  if (getuid() == 0 && nobody == nullptr) {
    GTEST_SKIP() << "no user nobody to run as";
  }
  ScratchDirectory directory;
  const std::string writable = directory.write("writable.ppm", "old");
  const std::string readOnly = directory.write("read-only.ppm", "old");
  fs::permissions(writable, fs::perms(0666));
  fs::permissions(readOnly, fs::perms(0444));
  const ino_t writableInode = inodeOf(writable);
  fs::permissions(directory.pathOf(""), fs::perms(0555));

  const struct {
    std::string path;
    std::string step;  // "" for success
  } cases[] = {
      {writable, ""},
      {readOnly, "opening the file \"" + readOnly + "\""},
      {directory.pathOf("missing.ppm"), "creating the file \"" + directory.pathOf("missing.ppm") + "\""},
  };
  const std::string bytes = imageBytes(30000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const int status = statusOfChild([&] {
      close(result[0]);
      if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)) {
        _exit(2);
      }
      const std::optional<TovFileFailure> failure = tovReplaceFileContents(c.path, bytes);
      const std::string report = failure ? failure->step + "\n" + failure->reason : "";
      _exit(::write(result[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 1);
    });
    close(result[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = read(result[0], buffer, sizeof buffer)) > 0;) {
      report.append(buffer, static_cast<size_t>(got));
    }
    close(result[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
      fs::permissions(directory.pathOf(""), fs::perms(0755));
      GTEST_SKIP() << "cannot become the user nobody here";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(report, c.step.empty() ? "" : c.step + "\nPermission denied");
  }
  EXPECT_EQ(readFile(writable), bytes);
  EXPECT_EQ(inodeOf(writable), writableInode);
  EXPECT_EQ(readFile(readOnly), "old");
  EXPECT_EQ(entriesOf(directory), (std::set<std::string>{"read-only.ppm", "writable.ppm"}));
  fs::permissions(directory.pathOf(""), fs::perms(0755));
}

}  // namespace
