/*
 * Drives the player: a Cylinder body plus a camera placed at position + cameraOffset. update lets
 * the camera read input, then replaces the body's horizontal velocity with the camera's while
 * keeping its vertical one, then advances the jump machine with the body's vertical speed. The
 * camera's jumpImpulse is shared state: the camera sets it, the machine applies it as a force and
 * clears it on landing. updateCameraPosition runs after the physics step so the camera follows the
 * stepped body.
 */
#include "GameLogic/Player.h"

namespace {

constexpr float JUMP_TAKE_OFF_SPEED = 5.0f;
// A request counts once the impulse vector is longer than this.
constexpr double JUMP_REQUEST_THRESHOLD = 1e-4;
constexpr double LANDING_FALL_SPEED = -0.1;
constexpr double LANDED_FALL_SPEED = -1e-5;

}  // namespace

Player::Player(PhysicsManager& physicsManager, const glm::vec3& position, const glm::vec3& halfExtents,
               const float& mass, const glm::vec3& cameraOffset, const float& movementSpeed,
               const float& jumpStrength, GLFWwindow* window, const float& aspectRatio, const glm::vec3& worldUp,
               const glm::vec3& front)
    : physicsObject(physicsManager, position, halfExtents, mass, Cylinder),
      camera(window, aspectRatio, position + cameraOffset, worldUp, front, movementSpeed, jumpStrength, true),
      cameraOffset(cameraOffset) {}

void Player::update() {
  camera.update();

  btRigidBody* body = physicsObject.rigidBody;
  // Vertical velocity is kept so gravity and the jump force still act on the body.
  body->setLinearVelocity(btVector3(static_cast<double>(camera.velocity.x), body->getLinearVelocity().y(),
                                    static_cast<double>(camera.velocity.z)));

  advanceJumpState(static_cast<float>(body->getLinearVelocity().y()));
}

void Player::advanceJumpState(float verticalVelocity) {
  switch (jumpState) {
    case JumpIdle:
      // Idle only notes the request; the force is first applied on the next update.
      if (glm::length(camera.jumpImpulse) > JUMP_REQUEST_THRESHOLD) {
        jumpState = JumpPushing;
      }
      break;
    case JumpPushing:
      if (verticalVelocity < JUMP_TAKE_OFF_SPEED) {
        const glm::vec3& force = camera.jumpImpulse;
        // Applied every frame while the body rises slower than 5, e.g. at 3.2 it is pushed again.
        physicsObject.rigidBody->applyCentralForce(
            btVector3(static_cast<double>(force.x), static_cast<double>(force.y), static_cast<double>(force.z)));
      } else {
        jumpState = JumpRising;
      }
      break;
    case JumpRising:
      if (verticalVelocity < 0.0f) {
        jumpState = JumpFalling;
      }
      break;
    case JumpFalling:
      // A speed of -0.05 stays in Falling; -0.2 moves to Landing.
      if (static_cast<double>(verticalVelocity) < LANDING_FALL_SPEED) {
        jumpState = JumpLanding;
      }
      break;
    case JumpLanding:
      // Landing ends once the fall is slower than 1e-5, e.g. -1e-6; clearing the impulse means a
      // new jump needs a fresh one from the camera.
      if (static_cast<double>(verticalVelocity) > LANDED_FALL_SPEED) {
        jumpState = JumpIdle;
        camera.jumpImpulse = glm::vec3(0.0f);
      }
      break;
  }
}

// Uses the interpolated body centre, so call it after PhysicsManager::step.
void Player::updateCameraPosition() { camera.position = physicsObject.getPosition() + cameraOffset; }
