// Running the real Quillfrost executable (and the X tools) from end-to-end tests.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct ProcessResult {
  int exitCode = -1;  // -1 when the process did not exit normally (signal, timeout)
  std::string output;
  int signal = 0;  // the signal that ended the process by itself; 0 when it exited or timed out
};

// A child process whose standard output and error go to a file.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& command, const std::filesystem::path& workingDirectory);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::string output() const;
  // Waits up to timeoutSeconds for text to appear in the output.
  bool waitForOutput(const std::string& text, double timeoutSeconds) const;
  // Waits up to timeoutSeconds for the exit; kills the process when it does not come.
  ProcessResult wait(double timeoutSeconds);
  bool running();

 private:
  pid_t pid_ = -1;
  std::filesystem::path outputFile_;
  int exitCode_ = -1;
  int signal_ = 0;
  bool finished_ = false;
};

// Runs a command to its end (killed after timeoutSeconds).
ProcessResult runProcess(const std::vector<std::string>& command, const std::filesystem::path& workingDirectory,
                         double timeoutSeconds = 120);

// A throw-away project directory: a copy of the game executable in bin/, a CMakeLists.txt that
// ends the asset search there, and the shipped assets, which a test may then change.
class SandboxProject {
 public:
  SandboxProject();
  ~SandboxProject();
  SandboxProject(const SandboxProject&) = delete;
  SandboxProject& operator=(const SandboxProject&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path executable() const { return root_ / "bin" / "Quillfrost"; }
  // Runs the sandbox's game with the arguments, in the sandbox's root, to its end (killed after
  // timeoutSeconds).
  ProcessResult runGame(const std::vector<std::string>& arguments, double timeoutSeconds = 120) const;
  void writeFile(const std::string& relativePath, const std::string& text) const;
  void removeFile(const std::string& relativePath) const;

 private:
  std::filesystem::path root_;
};

// Runs xdotool with the arguments (expects success) and returns what it printed.
std::string xdotool(const std::vector<std::string>& arguments, const std::filesystem::path& directory);

// Waits (up to xdotool's deadline) for a window whose title is exactly title, focuses it and
// returns its id.
std::string focusWindow(const std::string& title, const std::filesystem::path& directory);

void pauseSeconds(double seconds);

// The bytes of the file at path; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

// The validation layer's warning and error lines in a program's output (the framework's
// messenger writes them as "WARNING: messageIdNumber[" and "ERROR:   messageIdNumber[" lines).
std::vector<std::string> validationProblems(const std::string& output);

// An image with 8-bit RGB channels: a P6 file's or a window's.
struct PpmImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* pixel(uint32_t x, uint32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// What the window with the id shows now, as xwd captures it (a 24-bit true-colour screen).
PpmImage captureWindow(const std::string& windowId, const std::filesystem::path& directory);

// The street scene's pixels: the sky is the clear colour; the white street under white light is
// grey (equal channels).
bool isSky(const uint8_t* pixel);
bool isStreet(const uint8_t* pixel);

// Fraction of the pixels in the rectangle [x0, x1) x [y0, y1) that satisfy test.
double share(const PpmImage& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
             const std::function<bool(const uint8_t*)>& test);

// Fraction of the pixels that satisfy test in the lower middle of the game's 800 x 800 view,
// [300, 500) x [650, 800), where the street lies.
double shareInStreetArea(const PpmImage& image, const std::function<bool(const uint8_t*)>& test);

// Reads a P6 file written with a maxval of 255; throws when it is not one.
PpmImage readPpm(const std::filesystem::path& path);
