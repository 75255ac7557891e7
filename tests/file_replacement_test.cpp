// Replacing a file's contents: which file receives the bytes and whether it is replaced or
// written in place, what it keeps, and what a failed flush, short writes, an earlier crashed
// save, a signal or a directory the user may not write leave behind.
#include "FifoReader.h"
#include "FileReplacement.h"
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
#include <thread>

namespace fs = std::filesystem;

// The C library's open, write, fsync, rename and linkat as the replacement calls them, changed
// on demand: this program's definitions take the place of the library's and hand every call on
// to it unless a test switches a fault on.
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
int renameError = 0;        // errno of every rename; 0 for none

// A pause inside the save: after the first write that put bytes in a file, or after the link
// that names an unnamed file, the save tells the test through one pipe and waits for its word
// through the other.
enum class PauseAt { Nothing, Write, Link };
PauseAt pauseAt = PauseAt::Nothing;
int pausedTo = -1;
int goOnFrom = -1;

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

namespace {

ssize_t nextWrite(int descriptor, const void* buffer, size_t count) {
  static const auto next = nextDefinition<ssize_t (*)(int, const void*, size_t)>("write");
  return next(descriptor, buffer, count);
}

bool anEndingSignalIsPending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGINT) || sigismember(&pending, SIGTERM) || sigismember(&pending, SIGHUP);
}

// The pausing thread keeps the ending signals from itself while it waits, so that the kernel
// hands one sent meanwhile to another thread of the process.
void pauseIfAt(PauseAt here) {
  if (pauseAt != here) {
    return;
  }
  pauseAt = PauseAt::Nothing;
  sigset_t ending;
  sigset_t previous;
  sigemptyset(&ending);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&ending, signal);
  }
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  const char word = 'p';
  if (nextWrite(pausedTo, &word, 1) != 1) {
    _exit(4);
  }
  char answer = 0;
  while (read(goOnFrom, &answer, 1) < 0 && errno == EINTR) {
  }
  // The signal was sent before the word to go on came: wait (up to 2 s) until another thread
  // has taken it.
  for (int waited = 0; waited < 2000 && anEndingSignalIsPending(); ++waited) {
    usleep(1000);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

extern "C" ssize_t write(int descriptor, const void* buffer, size_t count) {
  const ssize_t written = nextWrite(descriptor, buffer, writeLimit == 0 ? count : std::min(count, writeLimit));
  if (signalDuringWrite != 0 && written > 0) {
    raise(signalDuringWrite);
  }
  if (written > 0) {
    pauseIfAt(PauseAt::Write);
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

extern "C" int rename(const char* from, const char* to) noexcept {
  if (renameError != 0) {
    errno = renameError;
    return -1;
  }
  static const auto next = nextDefinition<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}

extern "C" int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) noexcept {
  static const auto next = nextDefinition<int (*)(int, const char*, int, const char*, int)>("linkat");
  const int result = next(fromDirectory, from, toDirectory, to, flags);
  if (result == 0) {
    pauseIfAt(PauseAt::Link);
  }
  return result;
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

// Starts what in a child process, with a deadline and the usual ends for the signals a test
// sends, and returns its process id.
pid_t startChild(const std::function<void()>& what) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(30);
    for (int sent : {SIGINT, SIGTERM, SIGHUP}) {
      signal(sent, SIG_DFL);
    }
    what();
    _exit(0);
  }
  return child;
}

int statusOf(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// Runs what in a child process (see startChild) and returns its wait status.
int statusOfChild(const std::function<void()>& what) { return statusOf(startChild(what)); }

// Runs what in a child process that pauses inside the save where pauseAt says, sends the child
// the signal from this process while it waits there, then lets it go on; its wait status.
int statusOfChildSignalledWhilePaused(int signal, const std::function<void()>& what) {
  int paused[2];
  int goOn[2];
  EXPECT_EQ(pipe(paused), 0);
  EXPECT_EQ(pipe(goOn), 0);
  const pid_t child = startChild([&] {
    close(paused[0]);
    close(goOn[1]);
    pausedTo = paused[1];
    goOnFrom = goOn[0];
    what();
  });
  close(paused[1]);
  close(goOn[0]);
  pollfd waiting{paused[0], POLLIN, 0};
  char word = 0;
  if (poll(&waiting, 1, 30000) == 1 && read(paused[0], &word, 1) == 1) {
    kill(child, signal);
  } else {
    ADD_FAILURE() << "the save never reached its pause";
  }
  // The end of the pipe is the word to go on.
  close(goOn[1]);
  close(paused[0]);
  return statusOf(child);
}

// How the saving process has set up the signal it is sent.
enum class Disposition { Default, Ignored, OwnHandler };
const char* const kDispositionNames[] = {"default", "ignored", "own handler"};

// The program's own handler records the size of the file when it ran.
const char* watchedFile = nullptr;
volatile off_t sizeSeenByHandler = -1;

void recordSizeOfWatchedFile(int) {
  struct stat status {};
  sizeSeenByHandler = stat(watchedFile, &status) == 0 ? status.st_size : -2;
}

// Threads that wait in a read that never ends, as a program's threads wait for their work,
// blocking no signal, so that the kernel may hand a signal sent to the process to any of them.
// A signal taken by one of them must not cut its read short: that ends the process with 5.
void startIdleThreads(int count) {
  static int neverWritten[2];
  if (pipe(neverWritten) != 0) {
    _exit(6);
  }
  for (int i = 0; i < count; ++i) {
    std::thread([] {
      char byte = 0;
      if (read(neverWritten[0], &byte, 1) < 0 && errno == EINTR) {
        _exit(5);
      }
    }).detach();
  }
}

void resetFaults() {
  way = Way::UnnamedFile;
  fsyncFails = false;
  writeLimit = 0;
  signalDuringWrite = 0;
  newFileError = 0;
  renameError = 0;
  pauseAt = PauseAt::Nothing;
}

class FileReplacement : public ::testing::Test {
 protected:
  void TearDown() override { resetFaults(); }
};

// A user without root's rights: nobody when the test runs as root, else the test's own user.
struct User {
  uid_t uid;
  gid_t gid;
};

std::optional<User> unprivilegedUser() {
  if (getuid() != 0) {
    return User{getuid(), getgid()};
  }
  const passwd* nobody = getpwnam("nobody");
  return nobody == nullptr ? std::nullopt : std::optional<User>(User{nobody->pw_uid, nobody->pw_gid});
}

// Makes the process the unprivileged user, when it is root; false when that fails.
bool becomeUnprivileged() {
  const std::optional<User> user = unprivilegedUser();
  return getuid() != 0 ||
         (user && setgroups(0, nullptr) == 0 && setgid(user->gid) == 0 && setuid(user->uid) == 0);
}

// What a save in a child process came to: its wait status, and its failure as "step\nreason"
// ("" for none). A child that could not become the unprivileged user exits with 2.
struct ChildSave {
  int status;
  std::string report;
  bool userUnavailable() const { return WIFEXITED(status) && WEXITSTATUS(status) == 2; }
};

// Saves bytes to path in a child process (with a deadline), as the unprivileged user or the
// test's own, after prepare (which sets the faults of the row).
ChildSave saveInChild(const std::string& path, const std::string& bytes, bool unprivileged,
                      const std::function<void()>& prepare = [] {}) {
  int result[2];
  EXPECT_EQ(pipe(result), 0);
  const int status = statusOfChild([&] {
    close(result[0]);
    if (unprivileged && !becomeUnprivileged()) {
      _exit(2);
    }
    prepare();
    const std::optional<TovFileFailure> failure = tovReplaceFileContents(path, bytes);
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
  return {status, report};
}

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

// What a save must leave of the file its name leads to.
enum class Kind { Regular, Fifo, CharacterDevice, Other };
const char* const kKindNames[] = {"regular file", "FIFO", "character device", "other"};
enum class Inode { Same, New, Any };
enum class Content { New, Old, Unread };

Kind kindOf(const struct stat& status) {
  if (S_ISREG(status.st_mode)) {
    return Kind::Regular;
  }
  if (S_ISFIFO(status.st_mode)) {
    return Kind::Fifo;
  }
  return S_ISCHR(status.st_mode) ? Kind::CharacterDevice : Kind::Other;
}

// Each kind of target, saved as the test's own user or an unprivileged one: a target is replaced
// through a new file only where that looks just like writing it; every other target is opened
// for output and written in place, or refused with the open's reason and left as it was.
TEST_F(FileReplacement, EachKindOfTargetEndsAsAPlainWriteWouldLeaveIt) {
  const std::string bytes = imageBytes(70001);
  const std::optional<User> unprivileged = unprivilegedUser();
  const bool root = getuid() == 0;
  const auto chain = [](const ScratchDirectory& d, int links) {
    d.write("real.ppm", "old");
    for (int link = 0; link < links; ++link) {
      const std::string next = link + 1 == links ? "real.ppm" : "link" + std::to_string(link + 1);
      fs::create_symlink(next, d.pathOf("link" + std::to_string(link)));
    }
  };
  const struct {
    const char* name;
    std::function<void(const ScratchDirectory&)> prepare;
    std::string given;      // the name saved to, in the directory
    std::string receiving;  // the file it leads to (in the directory, or absolute)
    bool needsRoot;
    bool unprivileged;       // saved by the unprivileged user
    bool fifoReader;         // the receiving FIFO has a reader
    std::function<void()> fault;
    std::string step;        // of the failure, "" for none
    std::string reason;
    Kind kind;
    Inode inode;
    Content content;
    std::optional<mode_t> permissions;
  } cases[] = {
      {"missing file", [](const ScratchDirectory&) {}, "shot.ppm", "shot.ppm", false, false, false, [] {}, "", "",
       Kind::Regular, Inode::Any, Content::New, newFilePermissions()},
      {"own file of mode 0640",
       [](const ScratchDirectory& d) { fs::permissions(d.write("shot.ppm", "old"), fs::perms(0640)); }, "shot.ppm",
       "shot.ppm", false, false, false, [] {}, "", "", Kind::Regular, Inode::New, Content::New, 0640},
      {"own read-only file in a directory the user may write",
       [&](const ScratchDirectory& d) {
         fs::create_directory(d.pathOf("mine"));
         d.write("mine/shot.ppm", "old");
         fs::permissions(d.pathOf("mine/shot.ppm"), fs::perms(0444));
         for (const char* name : {"mine", "mine/shot.ppm"}) {
           ASSERT_EQ(chown(d.pathOf(name).c_str(), unprivileged->uid, unprivileged->gid), 0);
         }
       },
       "mine/shot.ppm", "mine/shot.ppm", false, true, false, [] {}, "opening the file", "Permission denied",
       Kind::Regular, Inode::Same, Content::Old, 0444},
      {"read-only file, saved by root, who may write it",
       [](const ScratchDirectory& d) { fs::permissions(d.write("shot.ppm", "old"), fs::perms(0444)); }, "shot.ppm",
       "shot.ppm", true, false, false, [] {}, "", "", Kind::Regular, Inode::New, Content::New, 0444},
      {"file with a second hard link, longer than the image",
       [&](const ScratchDirectory& d) {
         d.write("other.ppm", std::string(bytes.size() + 5000, 'o'));
         fs::create_hard_link(d.pathOf("other.ppm"), d.pathOf("shot.ppm"));
       },
       "shot.ppm", "other.ppm", false, false, false, [] {}, "", "", Kind::Regular, Inode::Same, Content::New,
       newFilePermissions()},
      {"another user's file, saved by root, who may write it",
       [&](const ScratchDirectory& d) {
         fs::permissions(d.write("shot.ppm", "old"), fs::perms(0644));
         ASSERT_EQ(chown(d.pathOf("shot.ppm").c_str(), unprivileged->uid, unprivileged->gid), 0);
       },
       "shot.ppm", "shot.ppm", true, false, false, [] {}, "", "", Kind::Regular, Inode::Same, Content::New, 0644},
      {"another user's writable file in a sticky directory",
       [](const ScratchDirectory& d) {
         fs::create_directory(d.pathOf("sticky"));
         fs::permissions(d.pathOf("sticky"), fs::perms(01777));
         fs::permissions(d.write("sticky/shot.ppm", "old"), fs::perms(0666));
       },
       "sticky/shot.ppm", "sticky/shot.ppm", true, true, false, [] {}, "", "", Kind::Regular, Inode::Same,
       Content::New, 0666},
      {"link to a FIFO with a reader",
       [](const ScratchDirectory& d) {
         ASSERT_EQ(mkfifo(d.pathOf("pipe").c_str(), 0600), 0);
         fs::create_symlink("pipe", d.pathOf("shot.ppm"));
       },
       "shot.ppm", "pipe", false, false, true, [] {}, "", "", Kind::Fifo, Inode::Same, Content::New, std::nullopt},
      // As root, a private node with /dev/null's numbers stands in for it, so that a fault cannot
      // replace the system's own.
      {"link to a device node",
       [&](const ScratchDirectory& d) {
         if (root) {
           ASSERT_EQ(mknod(d.pathOf("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         }
         fs::create_symlink(root ? d.pathOf("null") : "/dev/null", d.pathOf("shot.ppm"));
       },
       "shot.ppm", root ? "null" : "/dev/null", false, false, false, [] {}, "", "", Kind::CharacterDevice,
       Inode::Same, Content::Unread, std::nullopt},
      {"FIFO nobody reads",
       [](const ScratchDirectory& d) { ASSERT_EQ(mkfifo(d.pathOf("shot.ppm").c_str(), 0600), 0); }, "shot.ppm",
       "shot.ppm", false, false, false, [] {}, "opening the file", "No such device or address", Kind::Fifo,
       Inode::Same, Content::Unread, 0600},
      {"own file in a directory that refuses the rename (sticky or append-only)",
       [](const ScratchDirectory& d) { d.write("shot.ppm", "old"); }, "shot.ppm", "shot.ppm", false, false, false,
       [] { renameError = EPERM; }, "", "", Kind::Regular, Inode::Same, Content::New, newFilePermissions()},
      {"own file in a directory that refuses new files with EPERM",
       [](const ScratchDirectory& d) { d.write("shot.ppm", "old"); }, "shot.ppm", "shot.ppm", false, false, false,
       [] { newFileError = EPERM; }, "", "", Kind::Regular, Inode::Same, Content::New, newFilePermissions()},
      {"chain of 40 links", [&](const ScratchDirectory& d) { chain(d, 40); }, "link0", "real.ppm", false, false,
       false, [] {}, "", "", Kind::Regular, Inode::New, Content::New, newFilePermissions()},
      {"chain of 41 links", [&](const ScratchDirectory& d) { chain(d, 41); }, "link0", "real.ppm", false, false,
       false, [] {}, "following the links of the file", "Too many levels of symbolic links", Kind::Regular,
       Inode::Same, Content::Old, newFilePermissions()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if ((c.needsRoot && !root) || (c.unprivileged && !unprivileged)) {
      std::cout << "row \"" << c.name << "\" needs root and the user nobody: left out\n";
      continue;
    }
    ScratchDirectory directory;
    c.prepare(directory);
    if (HasFatalFailure()) {
      return;
    }
    const std::string given = directory.pathOf(c.given);
    const std::string receiving = (fs::path(directory.pathOf("")) / c.receiving).string();
    struct stat before {};
    const bool existed = stat(receiving.c_str(), &before) == 0;
    const std::string old = c.kind == Kind::Regular && existed ? readFile(receiving) : "";
    std::set<std::string> expectedEntries = entriesOf(directory);
    if (fs::path(c.receiving).is_relative()) {
      expectedEntries.insert(c.receiving);
    }
    std::optional<FifoReader> reader;
    if (c.fifoReader) {
      reader.emplace(receiving, 30);
    }

    const ChildSave saved = saveInChild(given, bytes, c.unprivileged, c.fault);

    EXPECT_TRUE(WIFEXITED(saved.status) && WEXITSTATUS(saved.status) == 0) << saved.status;
    EXPECT_EQ(saved.report, c.step.empty() ? "" : c.step + " \"" + given + "\"\n" + c.reason);
    struct stat after {};
    ASSERT_EQ(stat(receiving.c_str(), &after), 0);
    EXPECT_STREQ(kKindNames[static_cast<int>(kindOf(after))], kKindNames[static_cast<int>(c.kind)]);
    if (c.kind == Kind::CharacterDevice) {
      EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    if (c.inode != Inode::Any) {
      EXPECT_EQ(after.st_ino == before.st_ino, c.inode == Inode::Same) << "inode " << before.st_ino << " before";
    }
    if (c.content != Content::Unread) {
      const std::string received = reader ? reader->bytes() : readFile(receiving);
      EXPECT_TRUE(received == (c.content == Content::New ? bytes : old))
          << received.size() << " bytes, " << (c.content == Content::New ? "the new" : "the old") << " ones expected";
    }
    if (c.permissions) {
      EXPECT_EQ(after.st_mode & 07777, *c.permissions);
    }
    EXPECT_EQ(entriesOf(directory), expectedEntries);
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

// A signal sent from outside to the whole process while a named file holds part of the image
// (the file written in place, the named new file, or the unnamed one from its link to the
// rename), with other threads that may take it: the save completes, no temporary file is left,
// and then the signal takes the course the process set up for it.
TEST_F(FileReplacement, ASignalSentToTheProcessWaitsUntilTheSaveIsComplete) {
  const std::string bytes = imageBytes(200000);
  const struct {
    Way way;
    PauseAt pause;
    int signal;
    Disposition disposition;
  } cases[] = {
      {Way::InPlace, PauseAt::Write, SIGTERM, Disposition::Default},
      {Way::NamedFile, PauseAt::Write, SIGINT, Disposition::Default},
      {Way::UnnamedFile, PauseAt::Link, SIGHUP, Disposition::Default},
      {Way::NamedFile, PauseAt::Write, SIGTERM, Disposition::Ignored},
      {Way::InPlace, PauseAt::Write, SIGINT, Disposition::OwnHandler},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kWays[static_cast<int>(c.way)].name) + ", " + strsignal(c.signal) + ", " +
                 kDispositionNames[static_cast<int>(c.disposition)]);
    ScratchDirectory directory;
    const std::string path = directory.write("shot.ppm", "old");
    const int status = statusOfChildSignalledWhilePaused(c.signal, [&] {
      startIdleThreads(4);
      watchedFile = path.c_str();
      if (c.disposition != Disposition::Default) {
        signal(c.signal, c.disposition == Disposition::Ignored ? SIG_IGN : recordSizeOfWatchedFile);
      }
      way = c.way;
      writeLimit = 4096;
      pauseAt = c.pause;
      tovReplaceFileContents(path, bytes);
      // Only a signal that does not end the process comes this far; its disposition is back.
      struct sigaction now {};
      sigaction(c.signal, nullptr, &now);
      const bool asSetUp = c.disposition == Disposition::Ignored
                               ? now.sa_handler == SIG_IGN
                               : now.sa_handler == recordSizeOfWatchedFile &&
                                     sizeSeenByHandler == static_cast<off_t>(bytes.size());
      _exit(asSetUp ? 0 : 3);
    });
    if (c.disposition == Disposition::Default) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(entriesOf(directory), std::set<std::string>{"shot.ppm"});
    EXPECT_TRUE(readFile(path) == bytes) << readFile(path).size() << " bytes";
  }
}

// A FIFO holds no file that a signal could leave partial: a save into one whose reader has
// stopped reading ends at the signal, as a plain write would, instead of waiting for ever.
TEST_F(FileReplacement, ASignalEndsASaveIntoAFifoWhoseReaderStoppedReading) {
  ScratchDirectory directory;
  const std::string path = directory.pathOf("shot.ppm");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int idleReader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(idleReader, 0);
  const int status = statusOfChildSignalledWhilePaused(SIGTERM, [&] {
    startIdleThreads(2);
    writeLimit = 4096;
    pauseAt = PauseAt::Write;
    tovReplaceFileContents(path, imageBytes(1 << 20));
    _exit(3);
  });
  close(idleReader);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// A save killed while its named new file was written leaves that file as ".tmp-PID-N" beside the
// target: its own process id and the first number whose name no file has. The names are built
// here from that pattern.
TEST_F(FileReplacement, AKilledSaveLeavesItsTemporaryFileUnderItsProcessIdAndTheFirstFreeNumber) {
  const std::string bytes = imageBytes(100000);
  for (bool firstNameTaken : {false, true}) {
    SCOPED_TRACE(firstNameTaken ? "the name numbered 0 taken" : "no name taken");
    ScratchDirectory directory;
    const std::string path = directory.write("shot.ppm", "old");
    const pid_t child = startChild([&] {
      if (firstNameTaken) {
        directory.write(temporaryName(getpid(), 0), "taken");
      }
      way = Way::NamedFile;
      writeLimit = 4096;
      signalDuringWrite = SIGKILL;
      tovReplaceFileContents(path, bytes);
    });
    const int status = statusOf(child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::string leftover = temporaryName(child, firstNameTaken ? 1 : 0);
    std::set<std::string> expectedEntries = {"shot.ppm", leftover};
    if (firstNameTaken) {
      expectedEntries.insert(temporaryName(child, 0));
      EXPECT_EQ(readFile(directory.pathOf(temporaryName(child, 0))), "taken");
    }
    EXPECT_EQ(entriesOf(directory), expectedEntries);
    EXPECT_TRUE(readFile(directory.pathOf(leftover)) == bytes.substr(0, 4096));
    EXPECT_EQ(readFile(path), "old");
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
  if (!unprivilegedUser()) {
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
    const ChildSave saved = saveInChild(c.path, bytes, true);
    if (saved.userUnavailable()) {
      fs::permissions(directory.pathOf(""), fs::perms(0755));
      GTEST_SKIP() << "cannot become the user nobody here";
    }
    EXPECT_TRUE(WIFEXITED(saved.status) && WEXITSTATUS(saved.status) == 0) << saved.status;
    EXPECT_EQ(saved.report, c.step.empty() ? "" : c.step + "\nPermission denied");
  }
  EXPECT_EQ(readFile(writable), bytes);
  EXPECT_EQ(inodeOf(writable), writableInode);
  EXPECT_EQ(readFile(readOnly), "old");
  EXPECT_EQ(entriesOf(directory), (std::set<std::string>{"read-only.ppm", "writable.ppm"}));
  fs::permissions(directory.pathOf(""), fs::perms(0755));
}

}  // namespace
