// Captures what is written to std::cout while an object of this type lives.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

class OutputCapture {
 public:
  OutputCapture() : previous_(std::cout.rdbuf(captured_.rdbuf())) {}
  ~OutputCapture() { std::cout.rdbuf(previous_); }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  std::string text() const { return captured_.str(); }

 private:
  std::stringstream captured_;
  std::streambuf* previous_;
};
