#pragma once

#include <GLFW/glfw3.h>

#include <stdexcept>
#include <string>

// Starts GLFW for a test, or throws with GLFW's own description of why it could not start.
inline void startGlfwOrThrow() {
  if (glfwInit() == GLFW_TRUE) {
    return;
  }
  const char* description = nullptr;
  glfwGetError(&description);
  throw std::runtime_error(std::string("glfwInit failed (is DISPLAY set to a running X server?): ") +
                           (description != nullptr ? description : "no description"));
}
