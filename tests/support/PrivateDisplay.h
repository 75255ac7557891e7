// A virtual X server of the test's own: while an object of this type lives, DISPLAY names it,
// so windows, focus and key events of this test cannot meet those of tests running beside it.
#pragma once

#include "GameProcess.h"

#include <memory>
#include <string>

class PrivateDisplay {
 public:
  // depth: the screen's colour depth in bits (24, or 30 for 10-bit channels).
  explicit PrivateDisplay(int depth = 24);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // The display's name, as DISPLAY holds it (":N").
  const std::string& name() const { return name_; }
  // Ends the X server (killed), closing every client's connection; DISPLAY keeps its name.
  void endServer();

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
};
