// The player: its body falling onto the street, walking with the held arrow keys and the jump
// machine's cycle, driven frame by frame as the game world drives it.
#include "GameLogic/Player.h"
#include "support/GlfwStart.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

namespace {

// Keys the test holds down, read by heldKeyState. SetUp clears the set so that no key carries over
// from an earlier test.
std::set<int> heldKeys;

// Answers the camera's key queries from heldKeys alone and ignores the window. A key in the set
// reads as GLFW_PRESS and any other key as GLFW_RELEASE.
int heldKeyState(GLFWwindow*, int key) { return heldKeys.count(key) != 0 ? GLFW_PRESS : GLFW_RELEASE; }

class PlayerTest : public ::testing::Test {
 protected:
  // Resets the camera angles and held keys, starts GLFW, and opens a hidden window. It then builds
  // a static street with the player above it. The Player is given the window, so the window must
  // exist first.
  void SetUp() override {
    heldKeys.clear();
    cameraYaw = -90.0f;
    cameraPitch = 0.0f;
    startGlfwOrThrow();
    // No client API means no OpenGL context is made. The window only has to exist as a handle, and
    // an invisible one opens nothing on screen.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(320, 240, "Quillfrost player test", nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    const float staticMass = 0.0f;
    // Mass 0 makes the box static, so gravity never moves it. If the sizes are half extents, its
    // top lies at y = 0. The spawn test bears this out: a body of half height 1 settles with its
    // centre at 1.
    physicsManager.createRigidBody({0.0f, -1.0f, 0.0f}, {10.0f, 1.0f, 25.0f}, staticMass, Box);
    const float mass = 1.0f;
    const float speed = 5.0f;
    const float jumpStrength = 50.0f;
    const float aspectRatio = 320.0f / 240.0f;
    // Spawned with its centre at y = 3, two units above where it rests, so the first frames are a
    // fall. Jump strength 50 on mass 1 under gravity 10 gives the net 40 units/s² that the jump
    // tests check.
    player = std::make_unique<Player>(physicsManager, glm::vec3(0.0f, 3.0f, 0.0f), glm::vec3(0.25f, 1.0f, 0.25f),
                                      mass, glm::vec3(0.0f, 1.0f, 0.0f), speed, jumpStrength, window, aspectRatio,
                                      glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    // Set after construction, so every key the player reads from here on comes from heldKeys.
    player->camera.keyState = heldKeyState;
  }

  // The player is released before the window it was given is destroyed, and GLFW is terminated
  // last.
  void TearDown() override {
    player.reset();
    glfwDestroyWindow(window);
    glfwTerminate();
  }

  // One frame as the game world runs it: player, physics step, camera onto the body.
  void frame() {
    // The order matters. update reads the keys and sets the body's velocity or force, the step
    // moves the body, and only then is the camera placed on the new position. Tests that read the
    // velocity set by update run these three steps by hand.
    player->update();
    physicsManager.step(1.0f / 60.0f);
    player->updateCameraPosition();
  }

  // 120 frames are two simulated seconds, and the spawn test shows that the fall from y = 3 ends
  // within them.
  void settle() {
    for (int i = 0; i < 120; ++i) {
      frame();
    }
  }

  double verticalVelocity() const { return player->physicsObject.rigidBody->getLinearVelocity().y(); }

  GLFWwindow* window = nullptr;
  PhysicsManager physicsManager{glm::vec3(0.0f, -10.0f, 0.0f)};
  std::unique_ptr<Player> player;
};

TEST_F(PlayerTest, SpawnFallsOntoTheStreetWithTheCameraOnTop) {
  // Before any frame, the camera already sits one unit above the spawn centre of 3.
  EXPECT_EQ(player->camera.position, glm::vec3(0.0f, 4.0f, 0.0f));
  for (int i = 0; i < 120; ++i) {
    frame();
    // Falling from 3 to 1 under gravity 10 takes about 0.63 s, roughly 38 frames, so the later
    // frames check a body at rest.
    ASSERT_EQ(player->jumpState, 0) << "falling without a jump is no jump, frame " << i;
  }
  const glm::vec3 centre = player->physicsObject.getPosition();
  EXPECT_NEAR(centre.y, 1.0f, 0.02f);
  EXPECT_NEAR(centre.x, 0.0f, 1e-4f);
  EXPECT_NEAR(centre.z, 0.0f, 1e-4f);
  EXPECT_EQ(player->camera.position, centre + glm::vec3(0.0f, 1.0f, 0.0f));
  EXPECT_NEAR(verticalVelocity(), 0.0, 1e-3);
}

TEST_F(PlayerTest, WalkingSetsTheHorizontalVelocityAndStoppingHoldsStill) {
  settle();
  heldKeys = {GLFW_KEY_UP, GLFW_KEY_RIGHT};
  // update runs alone, before the step, so the velocity it set can be read before physics changes
  // it.
  player->update();
  const btVector3 walking = player->physicsObject.rigidBody->getLinearVelocity();
  // Each held arrow sets its axis to the full speed 5, so the diagonal moves faster than 5. Up
  // moves towards -z, matching the front (0, 0, -1).
  EXPECT_NEAR(walking.x(), 5.0, 1e-5);
  EXPECT_NEAR(walking.z(), -5.0, 1e-5);
  physicsManager.step(1.0f / 60.0f);
  player->updateCameraPosition();
  for (int i = 0; i < 29; ++i) {
    frame();
  }
  const glm::vec3 walked = player->physicsObject.getPosition();
  // 30 walking frames of 1/60 s at 5 units/s give 30 × 5 / 60 = 2.5 units along each axis.
  EXPECT_NEAR(walked.x, 2.5f, 0.2f);
  EXPECT_NEAR(walked.z, -2.5f, 0.2f);

  heldKeys.clear();
  // With no key held, update sets the horizontal velocity to exactly zero instead of letting it
  // decay.
  player->update();
  const btVector3 stopped = player->physicsObject.rigidBody->getLinearVelocity();
  EXPECT_EQ(stopped.x(), 0.0);
  EXPECT_EQ(stopped.z(), 0.0);
  physicsManager.step(1.0f / 60.0f);
  player->updateCameraPosition();
  const glm::vec3 halted = player->physicsObject.getPosition();
  for (int i = 0; i < 30; ++i) {
    frame();
  }
  const glm::vec3 still = player->physicsObject.getPosition();
  // Contact friction of the still turning cylinder leaves a creep of millimetres, not a slide.
  EXPECT_NEAR(still.x, halted.x, 0.03f) << "the player does not slide";
  EXPECT_NEAR(still.z, halted.z, 0.03f);
  EXPECT_EQ(player->jumpState, 0);
}

TEST_F(PlayerTest, OneSpacePressRunsTheWholeJumpCycle) {
  settle();
  const float groundY = player->physicsObject.getPosition().y;

  std::vector<int> states = {player->jumpState};
  float highest = groundY;
  int pushedFrames = 0;
  heldKeys = {GLFW_KEY_SPACE};
  for (int i = 0; i < 300; ++i) {
    const int stateBefore = player->jumpState;
    const double vyBefore = verticalVelocity();
    player->update();
    // Cleared after the first update, so Space is pressed for exactly one frame.
    heldKeys.clear();
    physicsManager.step(1.0f / 60.0f);
    player->updateCameraPosition();
    // Pushing adds 40 units/s² net (force 50 on mass 1 against gravity 10) for one 1/60 s step.
    if (stateBefore == 1 && player->jumpState == 1) {
      EXPECT_NEAR(verticalVelocity() - vyBefore, 40.0 / 60.0, 1e-6) << "frame " << i;
      ++pushedFrames;
    }
    // The machine leaves state 1 once vy has reached 5, and that frame gets gravity only.
    if (stateBefore == 1 && player->jumpState == 2) {
      EXPECT_GE(vyBefore, 5.0);
      EXPECT_NEAR(verticalVelocity() - vyBefore, -10.0 / 60.0, 1e-6) << "no push when leaving state 1";
    }
    if (player->jumpState != states.back()) {
      states.push_back(player->jumpState);
    }
    highest = std::max(highest, player->physicsObject.getPosition().y);
  }

  EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 3, 4, 0}));
  // From rest, seven pushes of 40/60 reach only 4.67 and eight reach 5.33, the first value at or
  // above 5.
  EXPECT_EQ(pushedFrames, 8);
  EXPECT_EQ(player->camera.jumpImpulse, glm::vec3(0.0f));
  EXPECT_GT(highest, groundY + 1.0f);
  EXPECT_NEAR(player->physicsObject.getPosition().y, groundY, 0.02f) << "landed again";
}

// A landing ends as soon as the body no longer falls: a body that comes to rest without any
// bounce (vertical velocity exactly 0) has landed too.
TEST_F(PlayerTest, LandingEndsOnceTheBodyNoLongerFalls) {
  // Each case starts in JumpLanding with a nonzero impulse. Any negative vy, however small, keeps
  // the landing, while 0 and positive values end it and clear the impulse.
  const struct {
    double verticalVelocity;
    int stateAfter;
  } cases[] = {
      {-1.0, JumpLanding},
      {-2e-5, JumpLanding},
      {0.0, JumpIdle},
      {0.5, JumpIdle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("vy " + std::to_string(c.verticalVelocity));
    player->jumpState = JumpLanding;
    player->camera.jumpImpulse = glm::vec3(0.0f, 50.0f, 0.0f);
    // The velocity is set directly and update runs without a physics step, so the outcome depends
    // only on the given vy.
    player->physicsObject.rigidBody->setLinearVelocity(btVector3(0.0, c.verticalVelocity, 0.0));
    player->update();
    EXPECT_EQ(player->jumpState, c.stateAfter);
    EXPECT_EQ(player->camera.jumpImpulse.y, c.stateAfter == JumpIdle ? 0.0f : 50.0f) << "cleared on landing only";
  }
}

TEST_F(PlayerTest, SpaceHeldAtLandingStartsTheNextJumpAtOnce) {
  settle();
  // Space is never released here, so whenever a landing ends, the held key starts another jump.
  // 300 frames are five seconds, enough for at least two.
  heldKeys = {GLFW_KEY_SPACE};
  int jumpsStarted = 0;
  int previous = player->jumpState;
  for (int i = 0; i < 300; ++i) {
    frame();
    if (previous == 0 && player->jumpState == 1) {
      ++jumpsStarted;
    }
    previous = player->jumpState;
  }
  EXPECT_GE(jumpsStarted, 2);
}

TEST_F(PlayerTest, SpaceWhileFallingStartsAJumpInMidAir) {
  // One frame after spawning, the body is already falling, with no jump started.
  frame();
  EXPECT_EQ(player->jumpState, 0);
  ASSERT_LT(verticalVelocity(), 0.0);
  heldKeys = {GLFW_KEY_SPACE};
  frame();
  heldKeys.clear();
  EXPECT_EQ(player->jumpState, 1);
  const double before = verticalVelocity();
  // The push depends on vy being under 5, here negative, and not on standing on the ground.
  frame();
  EXPECT_EQ(player->jumpState, 1);
  EXPECT_NEAR(verticalVelocity() - before, 40.0 / 60.0, 1e-6) << "pushes while vy < 5";
}

}  // namespace
