// A virtual X server of the test's own: while an object of this type lives, DISPLAY names it,
// so windows, focus and key events of this test cannot meet those of tests running beside it.
#pragma once

#include "GameProcess.h"

#include <memory>
#include <string>

class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
};
