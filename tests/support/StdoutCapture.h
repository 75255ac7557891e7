// Capturing everything written to the standard output file, std::cout and printf alike (the
// shader compiler's blocks are printed with printf).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>

// What body writes to standard output. A body that ends in a fatal report is a test failure,
// shown with the output, and the capture still ends, so later output is not lost.
inline std::string capturedStdout(const std::function<void()>& body) {
  std::cout.flush();
  ::testing::internal::CaptureStdout();
  std::string fatal;
  try {
    body();
  } catch (const std::runtime_error& error) {
    fatal = error.what();
  }
  std::cout.flush();
  std::fflush(stdout);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  if (!fatal.empty()) {
    ADD_FAILURE() << "fatal report: " << fatal << "\n" << printed;
  }
  return printed;
}
