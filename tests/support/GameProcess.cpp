/*
 * Runs child processes for the tests and reads what they print. ChildProcess forks and execs a
 * command with standard output and error sent to one temporary file, which output() rereads at any
 * time and wait() returns once the child exits or is killed at its deadline. SandboxProject sets
 * up a throwaway project directory around a copy of the game executable and its assets, and runs
 * the game there. The X helpers run xdotool and xwd the same way, turning a failure or overrun
 * into an exception, and decode the capture into RGB.
 */
#include "GameProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so output() is empty until the child has
// created its file.
std::string readWholeFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

namespace {

// The process id and the counter keep names apart across test programs and calls, e.g.
// stem-4242-0, then stem-4242-1.
fs::path uniqueTemporaryPath(const std::string& stem) {
  static int counter = 0;
  return fs::temp_directory_path() /
         (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command, const fs::path& workingDirectory)
    : outputFile_(uniqueTemporaryPath("quillfrost-output")) {
  std::vector<char*> argv;
  for (const std::string& word : command) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  // In the child, standard output and error share one file, so their lines keep the order they
  // were written in; exit code 126 marks a failed chdir and 127 a failed execvp.
  if (pid_ == 0) {
    const int fd = open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    if (chdir(workingDirectory.c_str()) != 0) {
      _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
}

// A child never seen to finish is killed and reaped before its output file is removed.
ChildProcess::~ChildProcess() {
  if (!finished_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  fs::remove(outputFile_);
}

std::string ChildProcess::output() const { return readWholeFile(outputFile_); }

// Rereads the whole file every 50 ms and does not stop when the child exits, so text that never
// appears costs the full timeout.
bool ChildProcess::waitForOutput(const std::string& text, double timeoutSeconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (output().find(text) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The status is kept because a reaped child cannot be waited for again; WNOHANG returns 0 while it
// runs. A death by signal gives exitCode -1, a normal exit gives signal 0.
bool ChildProcess::running() {
  if (finished_) {
    return false;
  }
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    finished_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return false;
  }
  return true;
}

// Polls every 20 ms; a child still running at the deadline is killed and reported with exitCode -1
// and signal 0, and the output is read only once the child is gone.
ProcessResult ChildProcess::wait(double timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    finished_ = true;
    exitCode_ = -1;
  }
  return {exitCode_, output(), signal_};
}

// The output is copied into the result before the ChildProcess is destroyed and its file removed.
ProcessResult runProcess(const std::vector<std::string>& command, const fs::path& workingDirectory,
                         double timeoutSeconds) {
  ChildProcess process(command, workingDirectory);
  return process.wait(timeoutSeconds);
}

// A fresh temporary directory holds the executable in bin/ and a copy of the assets; the
// destructor removes all of it.
SandboxProject::SandboxProject() : root_(uniqueTemporaryPath("quillfrost-project")) {
  fs::create_directories(root_ / "bin");
  fs::copy_file(QUILLFROST_EXECUTABLE, executable());
  std::ofstream(root_ / "CMakeLists.txt") << "# ends the asset search\n";
  fs::copy(fs::path(QUILLFROST_SOURCE_DIR) / "assets", root_ / "assets", fs::copy_options::recursive);
}

SandboxProject::~SandboxProject() { fs::remove_all(root_); }

void SandboxProject::writeFile(const std::string& relativePath, const std::string& text) const {
  fs::create_directories((root_ / relativePath).parent_path());
  std::ofstream(root_ / relativePath) << text;
}

void SandboxProject::removeFile(const std::string& relativePath) const { fs::remove(root_ / relativePath); }

// The game runs with the project root as its working directory.
ProcessResult SandboxProject::runGame(const std::vector<std::string>& arguments, double timeoutSeconds) const {
  std::vector<std::string> command = {executable().string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runProcess(command, root_, timeoutSeconds);
}

namespace {

// An X tool that fails, or is still running at its deadline (a window that never appears, a
// server that stopped answering), fails the test instead of holding it up.
std::string runXTool(const std::vector<std::string>& command, const fs::path& directory) {
  constexpr double kDeadlineSeconds = 30;
  const ProcessResult result = runProcess(command, directory, kDeadlineSeconds);
  // A timeout ends up here too, since wait() reports it as exitCode -1.
  if (result.exitCode != 0) {
    std::string words;
    for (const std::string& word : command) {
      words += (words.empty() ? "" : " ") + word;
    }
    throw std::runtime_error("\"" + words + "\" failed or did not finish within " +
                             std::to_string(static_cast<int>(kDeadlineSeconds)) + " s: " + result.output);
  }
  return result.output;
}

// XWD files start with a header of big-endian 32-bit fields; these are the ones read here.
enum XwdField {
  kHeaderSize = 0,
  kPixmapWidth = 4,
  kPixmapHeight = 5,
  kByteOrder = 7,
  kBitsPerPixel = 11,
  kBytesPerLine = 12,
  kRedMask = 14,
  kGreenMask = 15,
  kBlueMask = 16,
  kColorCount = 19,
  // 25 fields of 4 bytes: the 100 bytes a file needs before any field can be read.
  kFieldCount = 25,
};
// Each colour map entry takes 12 bytes, skipped to reach the pixels.
constexpr size_t kXwdColorBytes = 12;

uint32_t bigEndianAt(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    value = value << 8 | static_cast<uint8_t>(bytes.at(offset + i));
  }
  return value;
}

// Shifts down to the mask's lowest set bit: with mask 0x00FF0000 and pixel 0x00336699 the shift is
// 16 and the result 0x33. A zero mask gives 0.
uint8_t channel(uint32_t pixel, uint32_t mask) {
  uint32_t shift = 0;
  while (mask != 0 && (mask >> shift & 1) == 0) {
    ++shift;
  }
  return static_cast<uint8_t>((pixel & mask) >> shift);
}

PpmImage decodeXwd(const std::string& bytes, const fs::path& path) {
  if (bytes.size() < kFieldCount * 4) {
    throw std::runtime_error("truncated XWD file: " + path.string());
  }
  const auto field = [&](XwdField index) { return bigEndianAt(bytes, static_cast<size_t>(index) * 4); };
  if (field(kBitsPerPixel) != 32) {
    throw std::runtime_error("not a 32-bit XWD image: " + path.string());
  }
  PpmImage image;
  image.width = field(kPixmapWidth);
  image.height = field(kPixmapHeight);
  // The pixels follow the header and the colour map: a 120-byte header with 256 colours puts them
  // at 120 + 3072 = 3192.
  const size_t dataStart = field(kHeaderSize) + field(kColorCount) * kXwdColorBytes;
  const size_t bytesPerLine = field(kBytesPerLine);
  if (bytes.size() < dataStart + bytesPerLine * image.height) {
    throw std::runtime_error("truncated XWD file: " + path.string());
  }
  // Byte order 1 is read most significant byte first, any other value least significant first.
  const bool mostSignificantFirst = field(kByteOrder) == 1;
  image.rgb.reserve(static_cast<size_t>(image.width) * image.height * 3);
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      // Rows are bytesPerLine apart, which may include padding, and each pixel takes 4 bytes.
      const size_t at = dataStart + y * bytesPerLine + x * 4;
      uint32_t pixel = 0;
      for (size_t i = 0; i < 4; ++i) {
        const uint32_t byte = static_cast<uint8_t>(bytes[at + i]);
        pixel |= mostSignificantFirst ? byte << (8 * (3 - i)) : byte << (8 * i);
      }
      image.rgb.push_back(channel(pixel, field(kRedMask)));
      image.rgb.push_back(channel(pixel, field(kGreenMask)));
      image.rgb.push_back(channel(pixel, field(kBlueMask)));
    }
  }
  return image;
}

}  // namespace

std::string xdotool(const std::vector<std::string>& arguments, const fs::path& directory) {
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runXTool(command, directory);
}

std::string focusWindow(const std::string& title, const fs::path& directory) {
  // The anchored pattern matches only the exact title, and --sync waits until such a window
  // exists; only the first id printed is used.
  const std::string found = xdotool({"search", "--sync", "--name", "^" + title + "$"}, directory);
  const std::string windowId = found.substr(0, found.find('\n'));
  if (windowId.empty() || windowId.find_first_not_of("0123456789") != std::string::npos) {
    throw std::runtime_error("no window id for \"" + title + "\" in xdotool's output: " + found);
  }
  xdotool({"windowfocus", "--sync", windowId}, directory);
  return windowId;
}

PpmImage captureWindow(const std::string& windowId, const fs::path& directory) {
  const fs::path file = directory / "window.xwd";
  runXTool({"xwd", "-id", windowId, "-silent", "-out", file.string()}, directory);
  return decodeXwd(readWholeFile(file), file);
}

void pauseSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::vector<std::string> validationProblems(const std::string& output) {
  std::vector<std::string> problems;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // rfind at position 0 tests for a prefix; both prefixes are 9 characters, the error one padded
    // with spaces.
    if (line.rfind("WARNING: messageIdNumber[", 0) == 0 || line.rfind("ERROR:   messageIdNumber[", 0) == 0) {
      problems.push_back(line);
    }
  }
  return problems;
}

PpmImage readPpm(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  PpmImage image;
  file >> magic >> image.width >> image.height >> maxValue;
  if (!file || magic != "P6" || maxValue != 255) {
    throw std::runtime_error("not an 8-bit P6 file: " + path.string());
  }
  // Skips the single whitespace byte that ends the header, before the binary pixels.
  file.get();
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  file.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  if (file.gcount() != static_cast<std::streamsize>(image.rgb.size())) {
    throw std::runtime_error("truncated P6 file: " + path.string());
  }
  return image;
}

// Within 3 of (231, 255, 255) in each channel: (229, 255, 253) passes, (227, 255, 255) does not.
bool isSky(const uint8_t* pixel) {
  constexpr int kTolerance = 3;
  return std::abs(pixel[0] - 231) <= kTolerance && std::abs(pixel[1] - 255) <= kTolerance &&
         std::abs(pixel[2] - 255) <= kTolerance;
}

// Grey pixels brighter than 60: (61, 61, 61) passes; (60, 60, 60) and (90, 91, 90) do not.
bool isStreet(const uint8_t* pixel) { return pixel[0] == pixel[1] && pixel[1] == pixel[2] && pixel[0] > 60; }

// The rectangle is half-open, x0 to x1 - 1 and y0 to y1 - 1, and the result is the hits divided by
// its area.
double share(const PpmImage& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
             const std::function<bool(const uint8_t*)>& test) {
  size_t hits = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      hits += test(image.pixel(x, y)) ? 1 : 0;
    }
  }
  return static_cast<double>(hits) / static_cast<double>((x1 - x0) * (y1 - y0));
}

double shareInStreetArea(const PpmImage& image, const std::function<bool(const uint8_t*)>& test) {
  // A 200 × 150 rectangle, 30000 pixels, so the image must reach x 499 and y 799.
  return share(image, 300, 650, 500, 800, test);
}
