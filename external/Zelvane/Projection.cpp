// The framework's perspective projection for Vulkan's clip space.
#include "Zelvane.h"

#include <cmath>

glm::mat4 zelCreatePerspectiveProjectionMatrix(float fovyRadians, float aspect, float zNear, float zFar) {
  // Turns the caller's right-handed y-up view space (looking down -z) into the y-down one
  // looking down +z that the projection below expects.
  static const glm::mat4 flip = [] {
    const glm::mat4 rotateAroundXFrom_RH_Yup_to_RH_Ydown(glm::vec4(1, 0, 0, 0), glm::vec4(0) - glm::vec4(0, 1, 0, 0),
                                                         glm::vec4(0) - glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1));
    return glm::inverse(rotateAroundXFrom_RH_Yup_to_RH_Ydown);
  }();

  const float t = std::tan(fovyRadians / 2.0f);
  const float a = 1.0f / t;
  const float q = zFar / (zFar - zNear);
  glm::mat4 projection(0.0f);
  projection[0][0] = a / aspect;
  projection[1][1] = a;
  projection[2][2] = q;
  projection[2][3] = 1.0f;
  projection[3][2] = (-zNear) * q;
  return projection * flip;
}
