/*
 * A first-person camera driven by GLFW. The cursor callback is a free function with no camera, so
 * it turns cursor moves into global yaw and pitch that every Camera shares. Each update() call
 * rebuilds the camera's basis from those angles, then turns the arrow keys into a velocity and
 * space into a jump impulse. View and projection matrices come from the position, the basis and
 * the stored lens values.
 */
#include "GameLogic/Camera.h"

#include "Utils.h"

#include <glm/gtc/matrix_transform.hpp>

float cameraYaw = -90.0f;
float cameraPitch = 0.0f;
float fieldOfView = 60.0f;
float mouseSensitivity = 0.1f;
float lastCursorX = 400.0f;
float lastCursorY = 300.0f;
// The first event only records the cursor, so the jump from the initial 400,300 to the real cursor
// position does not turn the view.
bool firstCursorEvent = true;
float cursorOffsetX = 0.0f;
float cursorOffsetY = 0.0f;

namespace {

constexpr float MAX_PITCH_DEGREES = 89.0f;

// Default key lookup: with no window every key reads as released, and processKeyboard then leaves
// velocity at zero.
int windowKeyState(GLFWwindow* window, int key) {
  if (window == nullptr) {
    return GLFW_RELEASE;
  }
  return glfwGetKey(window, key);
}

}  // namespace

void cursorPositionCallback(GLFWwindow*, double xpos, double ypos) {
  if (firstCursorEvent) {
    lastCursorX = static_cast<float>(xpos);
    lastCursorY = static_cast<float>(ypos);
    firstCursorEvent = false;
  }
  // Example: at sensitivity 0.1, moving 50 pixels right adds 5 degrees of yaw; moving down (y
  // grows) lowers pitch.
  cursorOffsetX = static_cast<float>(xpos - lastCursorX);
  cursorOffsetY = static_cast<float>(ypos - lastCursorY);
  lastCursorX = static_cast<float>(xpos);
  lastCursorY = static_cast<float>(ypos);

  cameraYaw += mouseSensitivity * cursorOffsetX;
  cameraPitch -= mouseSensitivity * cursorOffsetY;
  // Clamping below 90 degrees keeps front from lining up with worldUp, where the cross product in
  // updateVectors would be zero and could not be normalized.
  if (cameraPitch > MAX_PITCH_DEGREES) {
    cameraPitch = MAX_PITCH_DEGREES;
  }
  if (cameraPitch < -MAX_PITCH_DEGREES) {
    cameraPitch = -MAX_PITCH_DEGREES;
  }
}

Camera::Camera(const glm::vec3& position, const glm::vec3& up, const glm::vec3& front, float aspectRatio,
               const float& movementSpeed, const float& jumpStrength, float yaw, float pitch, float nearPlane,
               float farPlane)
    : position(position),
      up(up),
      front(front),
      worldUp(up),
      movementSpeed(movementSpeed),
      jumpStrength(jumpStrength),
      aspectRatio(aspectRatio),
      nearPlane(nearPlane),
      farPlane(farPlane),
      keyState(windowKeyState) {
  updateVectors();
  // These are the shared globals, so constructing a camera resets the angles of every camera.
  cameraYaw = yaw;
  cameraPitch = pitch;
}

Camera::Camera(GLFWwindow* window, const float& aspectRatio, const glm::vec3& position, const glm::vec3& up,
               const glm::vec3& front, const float& movementSpeed, const float& jumpStrength, bool captureCursor)
    : Camera(position, up, front, aspectRatio, movementSpeed, jumpStrength, -90.0f, 0.0f, 0.1f, 100.0f) {
  this->window = window;
  if (captureCursor) {
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
  }
  glfwSetCursorPosCallback(window, cursorPositionCallback);
}

void Camera::update() {
  updateTime();
  processKeyboard();
}

void Camera::updateTime() {
  lastFrameTime = currentFrameTime;
  // clock() counts processor time in ticks, so deltaTime is in ticks, not seconds.
  currentFrameTime = static_cast<float>(clock());
  deltaTime = currentFrameTime - lastFrameTime;
  updateVectors();
}

void Camera::updateVectors() {
  glm::vec3 direction;
  // Example: yaw -90 and pitch 0 give direction (0, 0, -1), looking down negative z.
  direction.x = glm::cos(glm::radians(cameraYaw)) * glm::cos(glm::radians(cameraPitch));
  direction.y = glm::sin(glm::radians(cameraPitch));
  direction.z = glm::sin(glm::radians(cameraYaw)) * glm::cos(glm::radians(cameraPitch));
  front = glm::normalize(direction);
  right = glm::normalize(glm::cross(front, worldUp));
  up = glm::normalize(glm::cross(right, front));
}

void Camera::processKeyboard() {
  // Reset every call, so velocity reflects only the keys held now; opposite keys cancel out.
  velocity = glm::vec3(0.0f);
  if (keyState(window, GLFW_KEY_UP) == GLFW_PRESS) {
    move(Forward);
  }
  if (keyState(window, GLFW_KEY_DOWN) == GLFW_PRESS) {
    move(Backward);
  }
  if (keyState(window, GLFW_KEY_LEFT) == GLFW_PRESS) {
    move(Left);
  }
  if (keyState(window, GLFW_KEY_RIGHT) == GLFW_PRESS) {
    move(Right);
  }
  if (keyState(window, GLFW_KEY_SPACE) == GLFW_PRESS) {
    jump();
  }
}

void Camera::move(CameraMovement direction) {
  // The view direction flattened onto the ground, so looking up or down does not slow walking.
  const glm::vec3 frontProjectedToGround = glm::normalize(front - glm::dot(front, worldUp) * worldUp);
  switch (direction) {
    case Forward:
      velocity += frontProjectedToGround * movementSpeed;
      break;
    case Backward:
      velocity -= frontProjectedToGround * movementSpeed;
      break;
    case Left:
      velocity -= right * movementSpeed;
      break;
    case Right:
      velocity += right * movementSpeed;
      break;
    case Stop:
      velocity = glm::vec3(0.0f);
      break;
  }
}

// Assigned, not added, so holding space keeps the impulse at one jump's strength.
void Camera::jump() { jumpImpulse = worldUp * jumpStrength; }

glm::mat4 Camera::getViewMatrix() const { return glm::lookAt(position, position + front, up); }

glm::mat4 Camera::getProjectionMatrix() const {
  return tovCreatePerspectiveProjectionMatrix(glm::radians(fieldOfView), aspectRatio, nearPlane, farPlane);
}

// Projection times view, so a point is taken into view space first.
glm::mat4 Camera::getViewProjectionMatrix() const { return getProjectionMatrix() * getViewMatrix(); }

glm::vec3 Camera::getPosition() const { return position; }
