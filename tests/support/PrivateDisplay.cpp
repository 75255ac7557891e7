#include "PrivateDisplay.h"

#include <chrono>
#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace {

// Xvfb writes the display number it chose as a line of its own on the -displayfd descriptor.
std::string reportedDisplayNumber(const std::string& output) {
  static const std::regex number("(^|\n)(\\d+)\n");
  std::smatch match;
  return std::regex_search(output, match, number) ? match[2].str() : "";
}

}  // namespace

PrivateDisplay::PrivateDisplay(int depth) {
  if (const char* display = std::getenv("DISPLAY")) {
    hadDisplay_ = true;
    previousDisplay_ = display;
  }
  // -noreset keeps the server from dropping a client that connects just as the last one leaves.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x" + std::to_string(depth),
                               "-nolisten", "tcp", "-noreset"},
      std::filesystem::temp_directory_path());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string number;
  while (number.empty() && std::chrono::steady_clock::now() < deadline && server_->running()) {
    pauseSeconds(0.02);
    number = reportedDisplayNumber(server_->output());
  }
  if (number.empty()) {
    throw std::runtime_error("Xvfb did not start: " + server_->output());
  }
  name_ = ":" + number;
  setenv("DISPLAY", name_.c_str(), 1);
}

void PrivateDisplay::endServer() { server_.reset(); }

PrivateDisplay::~PrivateDisplay() {
  server_.reset();
  if (hadDisplay_) {
    setenv("DISPLAY", previousDisplay_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}
