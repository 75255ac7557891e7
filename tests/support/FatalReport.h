// Catching a fatal report: ZEL_REPORT_FATAL writes an "ERROR:   <message> (in <file> at line
// #<n>)" line to standard output, terminates GLFW and throws std::runtime_error with the bare
// message. Tests run the call that should end that way through fatalReportOf.
#pragma once

#include <functional>
#include <string>

struct FatalReport {
  bool reported = false;  // the call threw std::runtime_error
  std::string message;    // the exception's text
  std::string output;     // what was written to standard output until then
};

// Runs call with standard output captured. A call that returns is a test failure (the report
// then has reported false and the output so far).
FatalReport fatalReportOf(const std::function<void()>& call);

// The start of the error line that a fatal report with message writes from sourceFile (a file
// name such as "FrameCycle.cpp").
std::string fatalLineStart(const std::string& message, const std::string& sourceFile);
