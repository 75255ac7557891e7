// The physics world: resting on the street slab, the fixed step, the angular factor, the
// shapes made from dimensions, and that the manager frees everything it made exactly once.
#include "FatalReport.h"
#include "GameLogic/PhysicsManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

// Gravity of 10 rather than 9.81 keeps the expected speeds below exact fractions such as 10/60.
const glm::vec3 GRAVITY(0.0f, -10.0f, 0.0f);
// With its centre at y = -1 and a half height of 1, the slab's top face lies at y = 0, and the
// resting heights below are measured from it.
const glm::vec3 STREET_POSITION(0.0f, -1.0f, 0.0f);
const glm::vec3 STREET_HALF_EXTENTS(10.0f, 1.0f, 25.0f);

// Each call passes exactly one fixed step of 1/60 s, so the frame count equals the number of
// steps: 300 frames are 5 s.
void stepFrames(PhysicsManager& manager, int frames) {
  for (int i = 0; i < frames; ++i) {
    manager.step(1.0f / 60.0f);
  }
}

TEST(PhysicsManager, BodiesDroppedOnTheStreetSlabComeToRestOnItsTopFace) {
  // The expected resting centre is the body's half height above y = 0. For the box it is the half
  // extent 0.5, for the sphere the radius dimensions.x = 0.3 (y and z are not used), and for the
  // cylinder the half height dimensions.y = 1.
  const struct {
    int shapeType;
    glm::vec3 dimensions;
    float restingCentreY;
  } cases[] = {
      {Box, {0.5f, 0.5f, 0.5f}, 0.5f},
      {Sphere, {0.3f, 7.0f, 7.0f}, 0.3f},
      {Cylinder, {0.25f, 1.0f, 0.25f}, 1.0f},
  };
  for (const auto& c : cases) {
    // A fresh manager per case, so bodies from earlier cases cannot collide with this one.
    PhysicsManager manager(GRAVITY);
    const float staticMass = 0.0f;
    PhysicsObject street(manager, STREET_POSITION, STREET_HALF_EXTENTS, staticMass, Box);
    const float mass = 1.0f;
    PhysicsObject body(manager, {2.0f, 3.0f, -4.0f}, c.dimensions, mass, c.shapeType);

    stepFrames(manager, 300);

    const glm::vec3 position = body.getPosition();
    EXPECT_NEAR(position.y, c.restingCentreY, 0.02f) << "shape " << c.shapeType;
    // x and z must stay put: the body falls straight down onto a flat slab and gets no sideways
    // push.
    EXPECT_NEAR(position.x, 2.0f, 1e-3f) << "shape " << c.shapeType;
    EXPECT_NEAR(position.z, -4.0f, 1e-3f) << "shape " << c.shapeType;
    EXPECT_NEAR(body.rigidBody->getLinearVelocity().y(), 0.0, 1e-3) << "shape " << c.shapeType;
    EXPECT_EQ(street.getPosition(), STREET_POSITION) << "the static slab never moves";
  }
}

TEST(PhysicsManager, StepAdvancesAtMostOneSixtiethOfASecond) {
  PhysicsManager manager(GRAVITY);
  const float mass = 1.0f;
  PhysicsObject body(manager, {0.0f, 10.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, mass, Box);

  // A 0.1 s frame is larger than the fixed step, yet it advances the world by a single 1/60 s step
  // only.
  manager.step(0.1f);

  // One step of 1/60 s under gravity 10, not 0.1 s (which would give a speed of 1).
  EXPECT_NEAR(body.rigidBody->getLinearVelocity().y(), -10.0 / 60.0, 1e-9);
  // The position uses the already updated velocity: 10 - (10/60)·(1/60) = 10 - 10/3600.
  EXPECT_NEAR(body.rigidBody->getWorldTransform().getOrigin().y(), 10.0 - 10.0 / 3600.0, 1e-9);
}

TEST(PhysicsManager, ShorterFramesAccumulateUntilAWholeStep) {
  PhysicsManager manager(GRAVITY);
  const float mass = 1.0f;
  PhysicsObject body(manager, {0.0f, 10.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, mass, Box);

  // The frames add up to 1/240, 2/240, 3/240 = 1/80 s, which is still short of 1/60, so no step
  // runs and the velocity stays exactly 0.
  for (int frame = 1; frame <= 3; ++frame) {
    manager.step(1.0f / 240.0f);
    EXPECT_EQ(body.rigidBody->getLinearVelocity().y(), 0.0) << "no whole step after frame " << frame;
  }
  // The fourth frame brings the total to 4/240 = 1/60 s, which runs exactly one step.
  manager.step(1.0f / 240.0f);
  EXPECT_NEAR(body.rigidBody->getLinearVelocity().y(), -10.0 / 60.0, 1e-9);
}

TEST(PhysicsManager, BodiesTurnAboutTheVerticalAxisOnly) {
  // Zero gravity, so only the impulse moves the body.
  PhysicsManager manager(glm::vec3(0.0f));
  const float mass = 1.0f;
  PhysicsObject body(manager, {0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.5f}, mass, Box);

  // Off-centre push whose torque has components about Y and Z.
  body.rigidBody->applyImpulse(btVector3(1, 0, 0), btVector3(0, 1, 1));
  stepFrames(manager, 30);

  const btVector3 angular = body.rigidBody->getAngularVelocity();
  // Exact zeros about X and Z: the angular factor removes those components entirely, rather than
  // just damping them.
  EXPECT_EQ(angular.x(), 0.0);
  EXPECT_EQ(angular.z(), 0.0);
  EXPECT_GT(std::abs(angular.y()), 0.1);
  const btVector3 bodyUp = body.rigidBody->getWorldTransform().getBasis().getColumn(1);
  // Column 1 of the basis is the body's local up axis; it stays at world Y only if no rotation
  // about X or Z ever happened.
  EXPECT_NEAR(bodyUp.y(), 1.0, 1e-9) << "the body never tips over";
}

TEST(PhysicsManager, BodiesAreMadeFromTheirShapeAndMass) {
  PhysicsManager manager(GRAVITY);
  const float staticMass = 0.0f;
  const float mass = 2.0f;
  btRigidBody* slab = manager.createRigidBody({0.0f, -1.0f, 0.0f}, {10.0f, 1.0f, 25.0f}, staticMass, Box);
  // A sphere takes only dimensions.x as its radius, so the 9 and -3 in y and z must have no
  // effect.
  btRigidBody* ball = manager.createRigidBody({0.0f, 5.0f, 0.0f}, {0.5f, 9.0f, -3.0f}, mass, Sphere);
  btRigidBody* pole = manager.createRigidBody({0.0f, 5.0f, 0.0f}, {0.25f, 1.0f, 0.25f}, mass, Cylinder);

  EXPECT_EQ(slab->getInvMass(), 0.0);
  // Zero mass gives zero inverse mass and zero inertia, which makes the body static.
  EXPECT_EQ(slab->getLocalInertia(), btVector3(0, 0, 0));
  EXPECT_TRUE(slab->isStaticObject());
  auto* slabShape = static_cast<btBoxShape*>(slab->getCollisionShape());
  EXPECT_EQ(slabShape->getShapeType(), BOX_SHAPE_PROXYTYPE);
  EXPECT_NEAR(slabShape->getHalfExtentsWithMargin().y(), 1.0, 1e-12);

  auto* ballShape = static_cast<btSphereShape*>(ball->getCollisionShape());
  EXPECT_EQ(ballShape->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
  EXPECT_EQ(ballShape->getRadius(), 0.5);
  // Solid sphere inertia is 2/5·m·r² = 0.4 × 2 × 0.5² = 0.2.
  EXPECT_NEAR(ball->getLocalInertia().x(), 0.4 * 2.0 * 0.25, 1e-12) << "a sphere of radius 0.5 only";

  auto* poleShape = static_cast<btCylinderShape*>(pole->getCollisionShape());
  EXPECT_EQ(poleShape->getShapeType(), CYLINDER_SHAPE_PROXYTYPE);
  // Up axis 1 is Y, so the cylinder stands upright with dimensions.y as its half height.
  EXPECT_EQ(poleShape->getUpAxis(), 1);
  EXPECT_NEAR(poleShape->getRadius(), 0.25, 1e-12);
  EXPECT_GT(pole->getInvMass(), 0.0);

  EXPECT_EQ(manager.dynamicsWorld->getNumCollisionObjects(), 3);
  // Three bodies and three shapes: each createRigidBody call adds one of each, and the manager
  // keeps the shapes to free them later.
  EXPECT_EQ(manager.collisionShapes.size(), 3);
  EXPECT_EQ(manager.dynamicsWorld->getGravity(), btVector3(0, -10, 0));
}

TEST(PhysicsManager, PhysicsObjectsNeverFallAsleep) {
  PhysicsManager manager(GRAVITY);
  const float staticMass = 0.0f;
  const float mass = 1.0f;
  PhysicsObject slab(manager, STREET_POSITION, STREET_HALF_EXTENTS, staticMass, Box);
  PhysicsObject body(manager, {0.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}, mass, Box);
  stepFrames(manager, 600);
  EXPECT_EQ(slab.rigidBody->getActivationState(), DISABLE_DEACTIVATION);
  EXPECT_EQ(body.rigidBody->getActivationState(), DISABLE_DEACTIVATION);
}

TEST(PhysicsManager, UnknownShapeTypesAreRejected) {
  PhysicsManager manager(GRAVITY);
  const float mass = 1.0f;
  // -1 and 3 lie just outside the valid range 0 to 2.
  for (int shapeType : {-1, 3}) {
    SCOPED_TRACE(shapeType);
    const FatalReport fatal =
        fatalReportOf([&] { manager.createRigidBody({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, mass, shapeType); });
    const std::string expected = "Unknown physics shape type " + std::to_string(shapeType) +
                                 "; expected 0 (Box), 1 (Sphere) or 2 (Cylinder).";
    EXPECT_EQ(fatal.message, expected);
    EXPECT_EQ(fatal.output.rfind(fatalLineStart(expected, "PhysicsManager.cpp"), 0), 0u) << fatal.output;
  }
  // The world and the shape list are still empty after both rejections.
  EXPECT_EQ(manager.dynamicsWorld->getNumCollisionObjects(), 0);
  EXPECT_EQ(manager.collisionShapes.size(), 0) << "nothing is made for a rejected shape";
}

// Every block Bullet hands out while a test runs, to see each freed exactly once.
std::set<void*> liveBulletBlocks;
// Counts frees of blocks that were not handed out while counting; a double free shows up here
// rather than reaching std::free.
int unknownBulletFrees = 0;

void* countedBulletAlloc(size_t size, int alignment) {
  // std::aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded
  // up: 10 bytes at alignment 16 becomes (10 + 15) / 16 × 16 = 16.
  void* block = std::aligned_alloc(static_cast<size_t>(alignment), (size + alignment - 1) / alignment * alignment);
  liveBulletBlocks.insert(block);
  return block;
}

void countedBulletFree(void* block) {
  // Blocks not handed out by countedBulletAlloc are counted but never passed to std::free.
  if (liveBulletBlocks.erase(block) == 0) {
    ++unknownBulletFrees;
    return;
  }
  std::free(block);
}

TEST(PhysicsManager, DestructionFreesEveryBodyMotionStateAndShapeOnce) {
  // The counters are globals that outlive each test, so they are reset before the allocator is
  // installed.
  liveBulletBlocks.clear();
  unknownBulletFrees = 0;
  // The allocator is installed before the manager exists, so every block the world, its bodies and
  // its shapes take is recorded.
  btAlignedAllocSetCustomAligned(countedBulletAlloc, countedBulletFree);
  {
    PhysicsManager manager(GRAVITY);
    const float staticMass = 0.0f;
    const float mass = 1.0f;
    PhysicsObject street(manager, STREET_POSITION, STREET_HALF_EXTENTS, staticMass, Box);
    PhysicsObject house(manager, {-10.0f, 1.0f, -15.0f}, {1.0f, 1.0f, 1.0f}, staticMass, Box);
    PhysicsObject player(manager, {0.0f, 3.0f, 0.0f}, {0.25f, 1.0f, 0.25f}, mass, Cylinder);
    // This body has no PhysicsObject wrapping it, so it can only be freed by the manager's own
    // teardown.
    manager.createRigidBody({5.0f, 3.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, mass, Sphere);
    stepFrames(manager, 60);
    // Some blocks must still be alive before teardown; otherwise an empty set afterwards would
    // prove nothing.
    EXPECT_GT(liveBulletBlocks.size(), 8u);
  }
  // Passing null restores Bullet's default allocator; this happens before the checks, so nothing
  // allocated later is counted.
  btAlignedAllocSetCustomAligned(nullptr, nullptr);
  EXPECT_EQ(unknownBulletFrees, 0) << "a block was freed twice or was never Bullet's";
  EXPECT_TRUE(liveBulletBlocks.empty()) << liveBulletBlocks.size() << " blocks left behind";
}

}  // namespace
