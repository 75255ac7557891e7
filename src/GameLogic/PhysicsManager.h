// The game's physics world: one Bullet discrete dynamics world in double precision that owns
// every collision shape, motion state and rigid body made in it, and the small handle through
// which a game object reaches its body.
#pragma once

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>

#include <type_traits>

static_assert(std::is_same<btScalar, double>::value,
              "Bullet must be the double-precision build (BT_USE_DOUBLE_PRECISION)");

// The collision shape a rigid body is made with, chosen from its dimensions.
enum PhysicsShapeType {
  Box = 0,       // half extents (x, y, z)
  Sphere = 1,    // radius x; y and z are ignored
  Cylinder = 2,  // about the Y axis: radius x, half height y
};

class PhysicsManager {
 public:
  explicit PhysicsManager(const glm::vec3& gravity);
  ~PhysicsManager();
  PhysicsManager(const PhysicsManager&) = delete;
  PhysicsManager& operator=(const PhysicsManager&) = delete;

  // Creates a body of the given shape centred at position and adds it to the world. A mass of
  // 0 makes it static. The body can turn about the world Y axis only. A shape type outside
  // PhysicsShapeType ends the program with a fatal report.
  btRigidBody* createRigidBody(glm::vec3 position, glm::vec3 dimensions, const float& mass, int shapeType);

  // Advances the world by at most one fixed step of 1/60 s; Bullet keeps the remainder of a
  // shorter frame and interpolates the motion states, and drops the surplus of a longer one.
  void step(const float& deltaTime);

  btDefaultCollisionConfiguration* collisionConfiguration = nullptr;
  btCollisionDispatcher* dispatcher = nullptr;
  btDbvtBroadphase* broadphase = nullptr;
  btSequentialImpulseConstraintSolver* solver = nullptr;
  btDiscreteDynamicsWorld* dynamicsWorld = nullptr;
  // One shape per createRigidBody call, in call order; the world's collision objects are the
  // bodies the manager owns.
  btAlignedObjectArray<btCollisionShape*> collisionShapes;
};

// A game object's view of its rigid body. The body belongs to the manager and must not be used
// once the manager is gone.
class PhysicsObject {
 public:
  PhysicsObject(PhysicsManager& physicsManager, glm::vec3 position, glm::vec3 dimensions, const float& mass,
                int shapeType);

  // The body's interpolated centre as its motion state reports it.
  glm::vec3 getPosition() const;

  btRigidBody* rigidBody = nullptr;
};
