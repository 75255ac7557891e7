// The first-person camera: mouse look through a cursor callback, the arrow keys and Space
// turned into a wanted velocity and jump impulse, the frame time, and the view and projection
// matrices for Vulkan's clip space.
#pragma once

#include "Zelvane.h"

#include <glm/glm.hpp>

// The view direction and cursor tracking shared by every camera; written by the camera
// constructor and by cursorPositionCallback during event polling.
extern float cameraYaw;    // degrees; -90 looks along -Z; not wrapped
extern float cameraPitch;  // degrees; kept within [-89, 89] by the cursor callback
extern float fieldOfView;  // vertical, degrees
extern float mouseSensitivity;  // degrees per unit of cursor movement
extern float lastCursorX;
extern float lastCursorY;
extern bool firstCursorEvent;  // the next cursor event only records the position
extern float cursorOffsetX;
extern float cursorOffsetY;  // screen y grows downwards

enum CameraMovement {
  Forward = 0,
  Backward = 1,
  Left = 2,
  Right = 3,
  Stop = 5,
};

// Turns the cursor's movement into yaw and pitch. The cameras pick the new direction up at
// their next updateTime.
void cursorPositionCallback(GLFWwindow* window, double xpos, double ypos);

class Camera {
 public:
  // How the camera asks whether a key is held: glfwGetKey's form. Tests put their own here.
  using KeyStateFunction = int (*)(GLFWwindow* window, int key);
  // How the camera reads the time in seconds for the frame time: glfwGetTime's form. Tests put
  // their own clock here.
  using ClockFunction = double (*)();

  Camera(const glm::vec3& position, const glm::vec3& up, const glm::vec3& front, float aspectRatio,
         const float& movementSpeed, const float& jumpStrength, float yaw, float pitch, float nearPlane,
         float farPlane);
  // Looks along front from position (yaw -90, pitch 0, near 0.1, far 100), polls the window's
  // keys, installs cursorPositionCallback and, if asked, captures the cursor.
  Camera(GLFWwindow* window, const float& aspectRatio, const glm::vec3& position, const glm::vec3& up,
         const glm::vec3& front, const float& movementSpeed, const float& jumpStrength, bool captureCursor);

  // The frame time and view vectors, then the velocity and jump impulse from the keys.
  void update();
  void updateTime();
  void updateVectors();
  void processKeyboard();
  void move(CameraMovement direction);
  void jump();

  glm::mat4 getViewMatrix() const;
  glm::mat4 getProjectionMatrix() const;
  glm::mat4 getViewProjectionMatrix() const;
  glm::vec3 getPosition() const;

  glm::vec3 position;
  glm::vec3 up;
  glm::vec3 right;
  glm::vec3 front;
  glm::vec3 worldUp;
  float movementSpeed;
  float jumpStrength;
  float aspectRatio;
  float nearPlane;
  float farPlane;
  float deltaTime = 0.0f;
  glm::vec3 velocity{0.0f};
  glm::vec3 jumpImpulse{0.0f};
  float lastFrameTime = 0.0f;
  float currentFrameTime = 0.0f;
  GLFWwindow* window = nullptr;
  // Without a window no key counts as held.
  KeyStateFunction keyState;
  ClockFunction clock = glfwGetTime;
};
