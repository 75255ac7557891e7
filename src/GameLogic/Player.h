// The player: a dynamic cylinder in the physics world with the first-person camera riding on
// top, walking with the camera's velocity and jumping through a five-state machine.
#pragma once

#include "GameLogic/Camera.h"
#include "GameLogic/PhysicsManager.h"

#include <glm/glm.hpp>

// The states of the player's jump, in the only order they run.
enum PlayerJumpState {
  JumpIdle = 0,     // no jump under way
  JumpPushing = 1,  // pushing upwards until the body rises at 5 units per second
  JumpRising = 2,
  JumpFalling = 3,
  JumpLanding = 4,  // falling faster than 0.1; ends once the body has stopped falling
};

class Player {
 public:
  Player(PhysicsManager& physicsManager, const glm::vec3& position, const glm::vec3& halfExtents, const float& mass,
         const glm::vec3& cameraOffset, const float& movementSpeed, const float& jumpStrength, GLFWwindow* window,
         const float& aspectRatio, const glm::vec3& worldUp, const glm::vec3& front);

  // The camera's input, the body's horizontal velocity and one step of the jump machine; runs
  // before the physics step of the frame.
  void update();
  // Puts the camera on the body; runs after the physics step of the frame.
  void updateCameraPosition();

  PhysicsObject physicsObject;
  Camera camera;
  glm::vec3 cameraOffset;
  int jumpState = JumpIdle;

 private:
  void advanceJumpState(float verticalVelocity);
};
