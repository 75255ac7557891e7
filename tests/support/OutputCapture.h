// Capturing what is written to std::cout, and counting what a program's output holds.
#pragma once

#include <cstddef>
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

// How many times what occurs in output, counting occurrences that do not overlap.
inline size_t countOccurrences(const std::string& output, const std::string& what) {
  size_t count = 0;
  for (size_t at = output.find(what); at != std::string::npos; at = output.find(what, at + what.size())) {
    ++count;
  }
  return count;
}
