#include "GameProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string readWholeFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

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

ChildProcess::~ChildProcess() {
  if (!finished_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  fs::remove(outputFile_);
}

std::string ChildProcess::output() const { return readWholeFile(outputFile_); }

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

bool ChildProcess::running() {
  if (finished_) {
    return false;
  }
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    finished_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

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
  return {exitCode_, output()};
}

ProcessResult runProcess(const std::vector<std::string>& command, const fs::path& workingDirectory,
                         double timeoutSeconds) {
  ChildProcess process(command, workingDirectory);
  return process.wait(timeoutSeconds);
}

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

namespace {

// An X tool that fails, or is still running at its deadline (a window that never appears, a
// server that stopped answering), fails the test instead of holding it up.
void runXTool(const std::vector<std::string>& command, const fs::path& directory) {
  constexpr double kDeadlineSeconds = 30;
  const ProcessResult result = runProcess(command, directory, kDeadlineSeconds);
  if (result.exitCode != 0) {
    std::string words;
    for (const std::string& word : command) {
      words += (words.empty() ? "" : " ") + word;
    }
    throw std::runtime_error("\"" + words + "\" failed or did not finish within " +
                             std::to_string(static_cast<int>(kDeadlineSeconds)) + " s: " + result.output);
  }
}

}  // namespace

void xdotool(const std::vector<std::string>& arguments, const fs::path& directory) {
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  runXTool(command, directory);
}

std::string captureScreen(const fs::path& directory) {
  const fs::path file = directory / "screen.xwd";
  runXTool({"xwd", "-root", "-silent", "-out", file.string()}, directory);
  return readWholeFile(file);
}

void pauseSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::vector<std::string> validationProblems(const std::string& output) {
  std::vector<std::string> problems;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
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
  file.get();
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  file.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  if (file.gcount() != static_cast<std::streamsize>(image.rgb.size())) {
    throw std::runtime_error("truncated P6 file: " + path.string());
  }
  return image;
}
