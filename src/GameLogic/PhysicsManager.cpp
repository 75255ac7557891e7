/*
 * Sets up one Bullet dynamics world, creates and owns the shapes, motion states and rigid bodies
 * put into it, advances it, and gives game objects a handle to their body. The constructor builds
 * the collision configuration, dispatcher, broadphase and solver before the world that uses them,
 * and the destructor frees them in reverse. Each createRigidBody call appends its shape to
 * collisionShapes and adds its body to the world, which is where the destructor finds both.
 * PhysicsObject keeps only the raw body pointer and reads its position back through the motion
 * state.
 */
#include "GameLogic/PhysicsManager.h"

#include "Zelvane.h"

namespace {

// Bullet's internal step length; see step for how a frame's time is used.
constexpr double FIXED_STEP_SECONDS = 1.0 / 60.0;

btVector3 toBullet(const glm::vec3& v) {
  // The floats are widened because btScalar is double, as the header's static_assert requires.
  return btVector3(static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
}

btCollisionShape* createCollisionShape(const glm::vec3& dimensions, int shapeType) {
  switch (shapeType) {
    case Box:
      return new btBoxShape(toBullet(dimensions));
    case Sphere:
      // Only x is used as the radius; y and z of dimensions are ignored.
      return new btSphereShape(static_cast<double>(dimensions.x));
    case Cylinder:
      return new btCylinderShape(toBullet(dimensions));
    default:
      ZEL_REPORT_FATAL("Unknown physics shape type " << shapeType
                                                      << "; expected 0 (Box), 1 (Sphere) or 2 (Cylinder).");
  }
}

}  // namespace

PhysicsManager::PhysicsManager(const glm::vec3& gravity) {
  collisionConfiguration = new btDefaultCollisionConfiguration(btDefaultCollisionConstructionInfo());
  dispatcher = new btCollisionDispatcher(collisionConfiguration);
  // With no pair cache passed, the broadphase creates its own.
  broadphase = new btDbvtBroadphase(nullptr);
  solver = new btSequentialImpulseConstraintSolver();
  dynamicsWorld = new btDiscreteDynamicsWorld(dispatcher, broadphase, solver, collisionConfiguration);
  dynamicsWorld->setGravity(toBullet(gravity));
}

PhysicsManager::~PhysicsManager() {
  // Walking from the last index down keeps the indices still to visit valid as each removal
  // shrinks the array.
  for (int i = dynamicsWorld->getNumCollisionObjects() - 1; i >= 0; --i) {
    btCollisionObject* object = dynamicsWorld->getCollisionObjectArray()[i];
    btRigidBody* body = btRigidBody::upcast(object);
    // Every body made here has a motion state, static ones included, so each is freed before its
    // body.
    if (body != nullptr && body->getMotionState() != nullptr) {
      delete body->getMotionState();
    }
    dynamicsWorld->removeCollisionObject(object);
    delete object;
  }
  // Shapes are freed only after every body that referenced them has been deleted.
  for (int i = 0; i < collisionShapes.size(); ++i) {
    delete collisionShapes[i];
    collisionShapes[i] = nullptr;
  }
  // The world goes before the solver, broadphase, dispatcher and configuration it was built on.
  delete dynamicsWorld;
  delete solver;
  delete broadphase;
  delete dispatcher;
  delete collisionConfiguration;
  collisionShapes.clear();
}

btRigidBody* PhysicsManager::createRigidBody(glm::vec3 position, glm::vec3 dimensions, const float& mass,
                                             int shapeType) {
  btCollisionShape* collisionShape = createCollisionShape(dimensions, shapeType);
  collisionShapes.push_back(collisionShape);

  btTransform startTransform;
  startTransform.setIdentity();
  startTransform.setOrigin(toBullet(position));

  const btScalar bodyMass = static_cast<double>(mass);
  // A NaN mass compares unequal to 0 and so counts as dynamic.
  const bool isDynamic = !(bodyMass == 0.0);
  btVector3 localInertia(0, 0, 0);
  if (isDynamic) {
    // Static bodies keep zero inertia; only a non-zero mass gets inertia from the shape.
    collisionShape->calculateLocalInertia(bodyMass, localInertia);
  }

  // The identity second transform puts the centre of mass at the shape's centre.
  auto* motionState = new btDefaultMotionState(startTransform, btTransform::getIdentity());
  btRigidBody::btRigidBodyConstructionInfo rbInfo(bodyMass, motionState, collisionShape, localInertia);
  auto* body = new btRigidBody(rbInfo);
  body->setAngularFactor(btVector3(0, 1, 0));
  dynamicsWorld->addRigidBody(body);
  return body;
}

void PhysicsManager::step(const float& deltaTime) {
  dynamicsWorld->stepSimulation(static_cast<double>(deltaTime), 1, FIXED_STEP_SECONDS);
}

PhysicsObject::PhysicsObject(PhysicsManager& physicsManager, glm::vec3 position, glm::vec3 dimensions,
                             const float& mass, int shapeType)
    : rigidBody(physicsManager.createRigidBody(position, dimensions, mass, shapeType)) {
  // A body that never sleeps keeps responding to velocities and forces set from outside each
  // frame.
  rigidBody->forceActivationState(DISABLE_DEACTIVATION);
}

glm::vec3 PhysicsObject::getPosition() const {
  btTransform trafo;
  // The motion state gives the interpolated transform, not the body's last simulated one.
  rigidBody->getMotionState()->getWorldTransform(trafo);
  const btVector3& origin = trafo.getOrigin();
  return glm::vec3(static_cast<float>(origin.x()), static_cast<float>(origin.y()), static_cast<float>(origin.z()));
}
