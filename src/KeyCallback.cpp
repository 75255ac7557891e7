/*
 * Turns key releases into actions: Escape asks the window to close, F1 and N flip their renderer
 * flags, and F2 steps the culling choice 0, 1, 2, then back to 0.
 */
#include "KeyCallback.h"

#include "Settings.h"

void keyCallback(GLFWwindow* window, int key, int, int action, int) {
  if (action != GLFW_RELEASE) {
    return;
  }
  switch (key) {
    case GLFW_KEY_ESCAPE:
      glfwSetWindowShouldClose(window, GLFW_TRUE);
      break;
    case GLFW_KEY_F1:
      wireframeEnabled = !wireframeEnabled;
      break;
    case GLFW_KEY_F2:
      cullModeSelection = (cullModeSelection + 1) % 3;
      break;
    case GLFW_KEY_N:
      normalsEnabled = !normalsEnabled;
      break;
    default:
      break;
  }
}
