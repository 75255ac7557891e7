/*
 * Turns a call that should end in a fatal report into a FatalReport, with standard output captured
 * for the whole call.
 */
#include "FatalReport.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

FatalReport fatalReportOf(const std::function<void()>& call) {
  OutputCapture capture;
  FatalReport report;
  try {
    call();
    // Records the failure but still returns the report.
    ADD_FAILURE() << "no fatal report";
  } catch (const std::runtime_error& error) {
    report.reported = true;
    report.message = error.what();
  }
  report.output = capture.text();
  return report;
}

std::string fatalLineStart(const std::string& message, const std::string& sourceFile) {
  return "ERROR:   " + message + " (in " + sourceFile + " at line #";
}
