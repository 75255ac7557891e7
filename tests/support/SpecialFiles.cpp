#include "SpecialFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

namespace {

constexpr rlim_t kAddressSpaceHeadroom = rlim_t{1} << 30;

// The address space the process takes now, from /proc/self/statm (its first field, in pages).
rlim_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Holds the process to its present address space plus the headroom while it lives.
class AddressSpaceBound {
 public:
  AddressSpaceBound() {
    getrlimit(RLIMIT_AS, &previous_);
    rlimit bounded = previous_;
    bounded.rlim_cur = std::min(previous_.rlim_max, addressSpaceInUse() + kAddressSpaceHeadroom);
    setrlimit(RLIMIT_AS, &bounded);
  }
  ~AddressSpaceBound() { setrlimit(RLIMIT_AS, &previous_); }
  AddressSpaceBound(const AddressSpaceBound&) = delete;
  AddressSpaceBound& operator=(const AddressSpaceBound&) = delete;

 private:
  rlimit previous_{};
};

// A reader blocked in opening the FIFO returns once a writer has come, and reads its end.
void letFifoReaderGo(const std::string& path) {
  struct stat status = {};
  if (lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
      close(writer);
    }
  }
}

}  // namespace

const std::vector<SpecialFile>& specialFiles() {
  static const std::vector<SpecialFile> files = {
      {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "Is a FIFO, not a regular file"},
      {"link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
       "Is a character device, not a regular file"},
      {"directory", [](const std::string& path) { std::filesystem::create_directory(path); }, "Is a directory"},
  };
  return files;
}

void runWithDeadline(double seconds, const std::string& path, const std::function<void()>& call) {
  const AddressSpaceBound bound;
  std::future<void> running = std::async(std::launch::async, call);
  if (running.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) {
    ADD_FAILURE() << "still running after " << seconds << " s: " << path;
    while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      letFifoReaderGo(path);
    }
  }
  running.get();
}
