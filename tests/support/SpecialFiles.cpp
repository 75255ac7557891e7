#include "SpecialFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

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

// The reading end of a new pipe that holds text and whose writing end is closed.
int pipeHolding(const std::string& text) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe");
  }
  const bool written = write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(ends[1]);
  if (!written) {
    close(ends[0]);
    throw std::runtime_error("the text does not fit into a pipe");
  }
  return ends[0];
}

// An anonymous pipe read through /dev/fd/N: each feed puts the reading end of a fresh pipe that
// holds the text at the same descriptor number N.
class DescriptorPipe : public FedPipe {
 public:
  DescriptorPipe() : descriptor_(pipeHolding("")), path_("/dev/fd/" + std::to_string(descriptor_)) {}
  ~DescriptorPipe() override { close(descriptor_); }
  DescriptorPipe(const DescriptorPipe&) = delete;
  DescriptorPipe& operator=(const DescriptorPipe&) = delete;

  const std::string& path() const override { return path_; }
  void feed(const std::string& text) override {
    const int fresh = pipeHolding(text);
    dup3(fresh, descriptor_, O_CLOEXEC);
    close(fresh);
  }

 private:
  int descriptor_;
  std::string path_;
};

// The writer of a named FIFO. It opens the FIFO at once (for reading and writing, which does not
// wait for a reader) and watches it; once a reader opens it, the writer pauses, writes the text
// and closes. A writer whose reader does not come within its deadline, or that is let go first,
// closes without writing.
class FifoWriter {
 public:
  FifoWriter(const std::string& path, const std::string& text)
      : fifo_(open(path.c_str(), O_RDWR | O_CLOEXEC)),
        watch_(inotify_init1(IN_CLOEXEC)),
        letGo_(eventfd(0, EFD_CLOEXEC)) {
    if (fifo_ < 0 || watch_ < 0 || letGo_ < 0 || inotify_add_watch(watch_, path.c_str(), IN_OPEN) < 0) {
      throw std::runtime_error("cannot watch the FIFO " + path);
    }
    thread_ = std::thread([this, text] { writeOnceAReaderCame(text); });
  }
  ~FifoWriter() {
    eventfd_write(letGo_, 1);
    thread_.join();
    close(watch_);
    close(letGo_);
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  void writeOnceAReaderCame(const std::string& text) {
    constexpr int kReaderDeadlineMs = 30000;
    pollfd waits[] = {{watch_, POLLIN, 0}, {letGo_, POLLIN, 0}};
    if (poll(waits, 2, kReaderDeadlineMs) > 0 && (waits[0].revents & POLLIN) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (size_t done = 0; done < text.size();) {
        const ssize_t count = write(fifo_, text.data() + done, text.size() - done);
        if (count <= 0) {
          break;
        }
        done += static_cast<size_t>(count);
      }
    }
    close(fifo_);
  }

  int fifo_;
  int watch_;
  int letGo_;
  std::thread thread_;
};

// A named FIFO; each feed puts a new writer on it.
class FifoWithWriter : public FedPipe {
 public:
  explicit FifoWithWriter(const std::string& path) : path_(path) {
    if (mkfifo(path.c_str(), 0600) != 0) {
      throw std::runtime_error("no FIFO at " + path);
    }
  }

  const std::string& path() const override { return path_; }
  void feed(const std::string& text) override {
    writer_.reset();
    writer_ = std::make_unique<FifoWriter>(path_, text);
  }

 private:
  std::string path_;
  std::unique_ptr<FifoWriter> writer_;
};

}  // namespace

const std::vector<SpecialFile>& specialFiles() {
  static const std::vector<SpecialFile> files = {
      {"link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
       "Is a character device, not a regular file"},
      {"directory", [](const std::string& path) { std::filesystem::create_directory(path); }, "Is a directory"},
  };
  return files;
}

const std::vector<PipeKind>& pipeKinds() {
  static const std::vector<PipeKind> kinds = {
      {"pipe named by /dev/fd", [](const std::string&) { return std::make_unique<DescriptorPipe>(); }},
      {"FIFO with a writer",
       [](const std::string& freePath) { return std::make_unique<FifoWithWriter>(freePath); }},
  };
  return kinds;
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
