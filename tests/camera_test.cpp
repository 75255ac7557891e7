// The first-person camera: view vectors from yaw and pitch, mouse look with its clamps and
// first event, velocities and the jump impulse from held keys, frame time and matrices.
#include "GameLogic/Camera.h"
#include "support/GlfwStart.h"

#include <gtest/gtest.h>
#include <glm/gtc/constants.hpp>

#include <cmath>
#include <set>
#include <stdexcept>

namespace {

// Constructor arguments shared by the tests; JUMP_STRENGTH is the y that the jump impulse is
// expected to take.
const glm::vec3 WORLD_UP(0.0f, 1.0f, 0.0f);
const glm::vec3 FRONT(0.0f, 0.0f, -1.0f);
const float SPEED = 5.0f;
const float JUMP_STRENGTH = 50.0f;

// Global because heldKeyState is a plain function with no captured state; SetUp empties it before
// each test.
std::set<int> heldKeys;

// Installed as keyState, so processKeyboard reads this set instead of a real window's keys.
int heldKeyState(GLFWwindow*, int key) { return heldKeys.count(key) != 0 ? GLFW_PRESS : GLFW_RELEASE; }

void expectNear(const glm::vec3& actual, const glm::vec3& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

class CameraTest : public ::testing::Test {
 protected:
  // Resets the globals that cursorPositionCallback reads and writes, so each test starts at yaw
  // -90 and pitch 0, and the next cursor event counts as the first.
  void SetUp() override {
    cameraYaw = -90.0f;
    cameraPitch = 0.0f;
    lastCursorX = 400.0f;
    lastCursorY = 300.0f;
    firstCursorEvent = true;
    cursorOffsetX = 0.0f;
    cursorOffsetY = 0.0f;
    heldKeys.clear();
  }

  Camera makeCamera(float yaw = -90.0f, float pitch = 0.0f) {
    Camera camera({0.0f, 2.0f, 0.0f}, WORLD_UP, FRONT, 1.0f, SPEED, JUMP_STRENGTH, yaw, pitch, 0.1f, 100.0f);
    camera.keyState = heldKeyState;
    return camera;
  }
};

TEST_F(CameraTest, VectorsFollowYawAndPitch) {
  // s is both sin 45 and cos 45, so at pitch ±45 front and up split equally between y and z.
  const float s = std::sqrt(0.5f);
  const struct {
    float yaw, pitch;
    glm::vec3 front, right, up;
  } cases[] = {
      {-90.0f, 0.0f, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
      {0.0f, 0.0f, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {90.0f, 0.0f, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
      {-90.0f, 45.0f, {0, s, -s}, {1, 0, 0}, {0, s, s}},
      {-90.0f, -45.0f, {0, -s, -s}, {1, 0, 0}, {0, s, -s}},
  };
  for (const auto& c : cases) {
    Camera camera = makeCamera(c.yaw, c.pitch);
    // Called before the checks so the case's yaw and pitch reach front, right and up.
    camera.updateVectors();
    const std::string what = "yaw " + std::to_string(c.yaw) + " pitch " + std::to_string(c.pitch);
    expectNear(camera.front, c.front, what + " front");
    expectNear(camera.right, c.right, what + " right");
    expectNear(camera.up, c.up, what + " up");
  }
}

TEST_F(CameraTest, FirstCursorEventOnlyRecordsThePosition) {
  // The first event only stores the position, so a jump from 400, 300 to any spot leaves the view
  // as it was.
  cursorPositionCallback(nullptr, 1234.0, -567.0);
  EXPECT_EQ(cameraYaw, -90.0f);
  EXPECT_EQ(cameraPitch, 0.0f);
  EXPECT_EQ(cursorOffsetX, 0.0f);
  EXPECT_EQ(cursorOffsetY, 0.0f);
  EXPECT_FALSE(firstCursorEvent);

  // The offsets are 1244 - 1234 = 10 and -587 - (-567) = -20; yaw rises by 1 and pitch by 2, so
  // both use a factor of 0.1 and the y offset is negated.
  cursorPositionCallback(nullptr, 1244.0, -587.0);
  EXPECT_EQ(cursorOffsetX, 10.0f);
  EXPECT_EQ(cursorOffsetY, -20.0f);
  EXPECT_NEAR(cameraYaw, -89.0f, 1e-5f);
  EXPECT_NEAR(cameraPitch, 2.0f, 1e-5f) << "moving the mouse up looks up";
}

TEST_F(CameraTest, PitchIsClampedAndYawIsNot) {
  cursorPositionCallback(nullptr, 0.0, 0.0);
  // A y offset of -1000 would add 100 degrees of pitch, but pitch stops at 89; the offset of +2000
  // that follows stops at -89.
  cursorPositionCallback(nullptr, 0.0, -1000.0);
  EXPECT_EQ(cameraPitch, 89.0f);
  cursorPositionCallback(nullptr, 0.0, 1000.0);
  EXPECT_EQ(cameraPitch, -89.0f);

  // Each step moves x by 1000, which adds 100 degrees of yaw, while y stays at 1000. Five steps
  // give 500 degrees, with no wrap at 360.
  for (int i = 1; i <= 5; ++i) {
    cursorPositionCallback(nullptr, 1000.0 * i, 1000.0);
  }
  EXPECT_NEAR(cameraYaw, -90.0f + 500.0f, 1e-3f);
}

TEST_F(CameraTest, HeldKeysGiveTheWantedVelocity) {
  // 5 times √0.5 is about 3.536 per axis: full speed 5 along a 45-degree diagonal.
  const float diagonal = SPEED * std::sqrt(0.5f);
  const struct {
    std::set<int> keys;
    glm::vec3 velocity;
  } cases[] = {
      {{}, {0, 0, 0}},
      {{GLFW_KEY_UP}, {0, 0, -SPEED}},
      {{GLFW_KEY_DOWN}, {0, 0, SPEED}},
      {{GLFW_KEY_LEFT}, {-SPEED, 0, 0}},
      {{GLFW_KEY_RIGHT}, {SPEED, 0, 0}},
      {{GLFW_KEY_UP, GLFW_KEY_DOWN}, {0, 0, 0}},
      {{GLFW_KEY_LEFT, GLFW_KEY_RIGHT}, {0, 0, 0}},
      {{GLFW_KEY_UP, GLFW_KEY_LEFT}, {-SPEED, 0, -SPEED}},
      {{GLFW_KEY_DOWN, GLFW_KEY_RIGHT}, {SPEED, 0, SPEED}},
  };
  for (const auto& c : cases) {
    Camera camera = makeCamera();
    // A non-zero starting velocity shows that processKeyboard replaces the velocity rather than
    // adding to it.
    camera.velocity = glm::vec3(9.0f);
    heldKeys = c.keys;
    camera.processKeyboard();
    expectNear(camera.velocity, c.velocity, std::to_string(c.keys.size()) + " keys");
  }

  // Turned 45 degrees to the right, forward walks diagonally at full speed.
  Camera turned = makeCamera(-45.0f);
  // At yaw -45, front is (√0.5, 0, -√0.5), so forward speed splits between x and -z.
  turned.updateVectors();
  heldKeys = {GLFW_KEY_UP};
  turned.processKeyboard();
  expectNear(turned.velocity, {diagonal, 0, -diagonal}, "turned");
}

TEST_F(CameraTest, LookingUpOrDownDoesNotSlowWalking) {
  // Near straight up or down, forward still moves at full speed along -Z, so the expected walking
  // velocity ignores pitch.
  for (float pitch : {89.0f, -89.0f}) {
    Camera camera = makeCamera(-90.0f, pitch);
    camera.updateVectors();
    heldKeys = {GLFW_KEY_UP};
    camera.processKeyboard();
    expectNear(camera.velocity, {0, 0, -SPEED}, "pitch " + std::to_string(pitch));
  }
}

TEST_F(CameraTest, MoveHandlesStopAndIgnoresUnknownDirections) {
  Camera camera = makeCamera();
  camera.move(Forward);
  // A value past the named directions leaves the velocity unchanged.
  camera.move(static_cast<CameraMovement>(4));
  expectNear(camera.velocity, {0, 0, -SPEED}, "unknown direction");
  camera.move(Stop);
  expectNear(camera.velocity, {0, 0, 0}, "stop");
}

TEST_F(CameraTest, SpaceSetsTheJumpImpulseAndReleasingKeepsIt) {
  Camera camera = makeCamera();
  heldKeys = {GLFW_KEY_SPACE};
  // Space alone sets an impulse of JUMP_STRENGTH along world up and adds no horizontal velocity.
  camera.processKeyboard();
  EXPECT_EQ(camera.jumpImpulse, glm::vec3(0.0f, 50.0f, 0.0f));
  expectNear(camera.velocity, {0, 0, 0}, "jumping does not walk");

  heldKeys.clear();
  // The impulse stays after space is released.
  camera.processKeyboard();
  EXPECT_EQ(camera.jumpImpulse, glm::vec3(0.0f, 50.0f, 0.0f));
}

TEST_F(CameraTest, ACameraWithoutAWindowHasNoKeysHeld) {
  // The window-less constructor, with keyState left as the camera sets it, so no key reads as
  // held.
  Camera camera({0.0f, 2.0f, 0.0f}, WORLD_UP, FRONT, 1.0f, SPEED, JUMP_STRENGTH, -90.0f, 0.0f, 0.1f, 100.0f);
  EXPECT_EQ(camera.window, nullptr);
  camera.processKeyboard();
  EXPECT_EQ(camera.velocity, glm::vec3(0.0f));
  EXPECT_EQ(camera.jumpImpulse, glm::vec3(0.0f));
}

TEST_F(CameraTest, ViewProjectionLooksAlongFrontWithVulkanClipSpace) {
  Camera camera = makeCamera();
  camera.updateVectors();
  const glm::mat4 viewProjection = camera.getViewProjectionMatrix();
  // Projection times view, in that order.
  EXPECT_EQ(viewProjection, camera.getProjectionMatrix() * camera.getViewMatrix());

  const auto toNdc = [&](const glm::vec3& point) {
    const glm::vec4 clip = viewProjection * glm::vec4(point, 1.0f);
    return glm::vec3(clip) / clip.w;
  };
  const glm::vec3 eye = camera.getPosition();
  // Vulkan depth runs from 0 to 1, so the near plane maps to z 0 and the far plane to z 1.
  expectNear(toNdc(eye + 0.1f * FRONT), {0, 0, 0}, "on the near plane");
  expectNear(toNdc(eye + 100.0f * FRONT), {0, 0, 1}, "on the far plane");
  // Vulkan's clip-space y points down, so a point above the view axis gets a negative y.
  EXPECT_LT(toNdc(eye + 10.0f * FRONT + WORLD_UP).y, 0.0f) << "above the view axis is the image's upper half";
  EXPECT_GT(toNdc(eye + 10.0f * FRONT + glm::vec3(1, 0, 0)).x, 0.0f);

  // A 60 degree vertical field of view: the top edge is 30 degrees above the axis.
  const float tan30 = std::tan(glm::radians(30.0f));
  // At distance 10, a rise of 10 · tan 30 (about 5.774) lands on the top edge, where y is -1.
  EXPECT_NEAR(toNdc(eye + 10.0f * FRONT + 10.0f * tan30 * WORLD_UP).y, -1.0f, 1e-4f);
}

class CameraWindowTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    startGlfwOrThrow();
    // No client API because no OpenGL context is needed, and hidden so nothing appears on screen.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(320, 240, "Quillfrost camera test", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
  }
  // Terminates GLFW after every test, as SetUp starts it for every test.
  void TearDown() override {
    glfwDestroyWindow(window);
    glfwTerminate();
  }

  GLFWwindow* window = nullptr;
};

void otherCursorCallback(GLFWwindow*, double, double) {}

TEST_F(CameraWindowTest, WindowCameraCapturesTheCursorAndInstallsItsCallback) {
  // A different callback installed first shows that the camera replaces it.
  glfwSetCursorPosCallback(window, otherCursorCallback);
  const float aspectRatio = 4.0f / 3.0f;
  Camera camera(window, aspectRatio, {0.0f, 2.0f, 0.0f}, WORLD_UP, FRONT, SPEED, JUMP_STRENGTH, true);
  EXPECT_EQ(camera.window, window);
  EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
  // Setting null returns the callback installed before it, which shows what the camera installed,
  // and clears it before the next camera is built.
  EXPECT_EQ(glfwSetCursorPosCallback(window, nullptr), &cursorPositionCallback);
  EXPECT_EQ(camera.nearPlane, 0.1f);
  EXPECT_EQ(camera.farPlane, 100.0f);
  EXPECT_EQ(cameraYaw, -90.0f);
  EXPECT_EQ(cameraPitch, 0.0f);

  // The cursor mode is reset so the test can see that the false flag leaves it normal.
  glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
  Camera uncaptured(window, aspectRatio, {0.0f, 2.0f, 0.0f}, WORLD_UP, FRONT, SPEED, JUMP_STRENGTH, false);
  EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
  EXPECT_EQ(glfwSetCursorPosCallback(window, nullptr), &cursorPositionCallback);
}

// Fake time for camera.clock, so frame times come out exact.
double clockSeconds = 0.0;

double testClock() { return clockSeconds; }

TEST_F(CameraWindowTest, UpdateMeasuresTheFrameTimeAndPollsTheWindowsKeys) {
  const float aspectRatio = 1.0f;
  Camera camera(window, aspectRatio, {0.0f, 2.0f, 0.0f}, WORLD_UP, FRONT, SPEED, JUMP_STRENGTH, true);
  EXPECT_EQ(camera.clock, &glfwGetTime) << "the game's frame time is GLFW's time";
  camera.clock = testClock;
  // EXPECT_EQ compares floats, so the times are binary fractions that float holds exactly; for
  // example, 2.515625 is 2 + 33/64.
  const struct {
    double now;
    float deltaTime;
  } frames[] = {
      {2.0, 2.0f},  // the first update measures from time 0
      {2.5, 0.5f},
      {2.5, 0.0f},
      {2.515625, 0.015625f},
  };
  float previous = 0.0f;
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.now);
    clockSeconds = frame.now;
    camera.update();
    EXPECT_EQ(camera.deltaTime, frame.deltaTime);
    // lastFrameTime holds the previous update's time, which starts at 0.
    EXPECT_EQ(camera.lastFrameTime, previous);
    EXPECT_EQ(camera.currentFrameTime, static_cast<float>(frame.now));
    previous = static_cast<float>(frame.now);
  }
  EXPECT_EQ(camera.velocity, glm::vec3(0.0f)) << "no key is down on a fresh window";

  // Sets the global yaw that the cursor callback writes; the test expects the camera to apply it
  // at the next update.
  cameraYaw = 0.0f;
  camera.update();
  expectNear(camera.front, {1, 0, 0}, "the new yaw reaches front at the next update");
}

}  // namespace
