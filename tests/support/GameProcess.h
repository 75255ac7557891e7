// Running the real Quillfrost executable (and the X tools) from end-to-end tests.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

struct ProcessResult {
  int exitCode = -1;  // -1 when the process did not exit normally (signal, timeout)
  std::string output;
};

// A child process whose standard output and error go to a file.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& command, const std::filesystem::path& workingDirectory);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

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
  void writeFile(const std::string& relativePath, const std::string& text) const;
  void removeFile(const std::string& relativePath) const;

 private:
  std::filesystem::path root_;
};

// Runs xdotool with the arguments (expects success).
void xdotool(const std::vector<std::string>& arguments, const std::filesystem::path& directory);

// The whole virtual screen as xwd writes it; two captures are equal exactly when the screen is.
std::string captureScreen(const std::filesystem::path& directory);

void pauseSeconds(double seconds);

// The validation layer's warning and error lines in a program's output (the framework's
// messenger writes them as "WARNING: messageIdNumber[" and "ERROR:   messageIdNumber[" lines).
std::vector<std::string> validationProblems(const std::string& output);

// A P6 image with 8-bit channels.
struct PpmImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* pixel(uint32_t x, uint32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Reads a P6 file written with a maxval of 255; throws when it is not one.
PpmImage readPpm(const std::filesystem::path& path);
