// The utility library's perspective projection for Vulkan's clip space.
#include "Utils.h"

#include <cmath>

glm::mat4 tovCreatePerspectiveProjectionMatrix(float fovyRadians, float aspectRatio, float zNear, float zFar) {
  // Turns a right-handed y-up view space looking down -z into the y-down one looking down +z
  // that the projection below expects; diag(1, -1, -1, 1) is its own inverse.
  static const glm::mat4 flip = glm::inverse(
      glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, -1, 0, 0), glm::vec4(0, 0, -1, 0), glm::vec4(0, 0, 0, 1)));

  const float t = std::tan(fovyRadians * 0.5f);
  const float h = 1.0f / t;
  glm::mat4 projection(0.0f);
  projection[0][0] = h / aspectRatio;
  projection[1][1] = h;
  projection[2][2] = zFar / (zFar - zNear);
  projection[2][3] = 1.0f;
  projection[3][2] = -zNear * (zFar / (zFar - zNear));
  return projection * flip;
}
