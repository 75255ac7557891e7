// The scene graph: nodes with a model matrix and children, and the drawable objects (the
// street and the houses), each with its own vertex, index and uniform buffers, a descriptor
// set whose binding 0 is the uniform buffer (bindings 1 and 2: the scene's lights), and a
// static physics box.
#pragma once

#include "GameLogic/Camera.h"
#include "GameLogic/PhysicsManager.h"
#include "Zelvane.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One vertex-buffer record as the scene's pipelines read it.
struct Vertex {
  glm::vec3 position;
  glm::vec3 color;
  glm::vec3 normal;
};

static_assert(sizeof(Vertex) == 36, "Vertex is read by shaders with a stride of 36 bytes");
static_assert(offsetof(Vertex, position) == 0, "position is vertex attribute 0 at byte 0");
static_assert(offsetof(Vertex, color) == 12, "color is vertex attribute 1 at byte 12");
static_assert(offsetof(Vertex, normal) == 24, "normal is vertex attribute 2 at byte 24");

// The contents of an object's uniform buffer (binding 0), laid out as the shaders' std140 block.
struct ObjectUniformData {
  glm::vec4 color;
  glm::mat4 modelViewProjection;
  glm::mat4 model;
  glm::vec4 cameraPosition;
  // Set by the game world, never by the objects: x is 1 while the normals view is on.
  glm::ivec4 renderFlags;
  glm::vec4 materialCoefficients;
};

static_assert(sizeof(ObjectUniformData) == 192, "the uniform buffer is 192 bytes");
static_assert(offsetof(ObjectUniformData, color) == 0, "uniform layout");
static_assert(offsetof(ObjectUniformData, modelViewProjection) == 16, "uniform layout");
static_assert(offsetof(ObjectUniformData, model) == 80, "uniform layout");
static_assert(offsetof(ObjectUniformData, cameraPosition) == 144, "uniform layout");
static_assert(offsetof(ObjectUniformData, renderFlags) == 160, "uniform layout");
static_assert(offsetof(ObjectUniformData, materialCoefficients) == 176, "uniform layout");

// A node of the scene: passes update and draw on to its children in the order they were added.
class SceneNode {
 public:
  SceneNode() = default;
  virtual ~SceneNode() = default;

  virtual void update(const Camera& camera);
  virtual void draw(VkCommandBuffer commandBuffer, VkPipelineLayout pipelineLayout, VkPipeline pipeline);
  void addChild(std::shared_ptr<SceneNode> child);

  glm::mat4 model{1.0f};
  std::vector<std::shared_ptr<SceneNode>> children;
};

// A drawable object with its own buffers and descriptor set. Its update writes its uniform
// buffer and does not visit children; its draw only forwards to the children, the derived
// objects record their own draw.
class SceneObject : public SceneNode {
 public:
  // Needs a running framework; the descriptor set comes from the pool and is never freed on its
  // own. The physics box is a Box of halfExtents at position.
  SceneObject(VkDevice device, VkPhysicalDevice physicalDevice, VkDescriptorPool descriptorPool,
              VkDescriptorSetLayout descriptorSetLayout, VkQueue queue, const std::vector<Vertex>& vertices,
              const std::vector<uint32_t>& indices, PhysicsManager& physicsManager, const glm::vec3& position,
              const glm::vec3& halfExtents, const float& mass);
  // Releases the three buffers through the framework, which must still be running. The body
  // stays with the physics manager.
  ~SceneObject() override;
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  // Fills uniformData from the node's model and the camera and copies all of it, render flags
  // included, into the uniform buffer.
  void update(const Camera& camera) override;

  // Points bindings 1 and 2 of the object's descriptor set at the directional and the point
  // light's buffers.
  void useLights(VkBuffer directionalLightBuffer, VkBuffer pointLightBuffer);

  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  VkDevice device;
  VkPhysicalDevice physicalDevice;
  VkDescriptorPool descriptorPool;
  VkQueue queue;
  VkBuffer indexBuffer = VK_NULL_HANDLE;
  VkBuffer vertexBuffer = VK_NULL_HANDLE;
  VkBuffer uniformBuffer = VK_NULL_HANDLE;
  // Zero at construction, so the render flags and material coefficients read as 0 until the
  // game world sets them.
  ObjectUniformData uniformData{};
  VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
  VkDescriptorSetLayout descriptorSetLayout;
  PhysicsObject physicsObject;

 protected:
  // Binds the object's set, the pipeline (through the framework, so a reloaded pipeline is the
  // one bound) and buffers, and draws all its indices once.
  void recordIndexedDraw(VkCommandBuffer commandBuffer, VkPipelineLayout pipelineLayout, VkPipeline pipeline) const;
};

// The street: a 20 x 50 white quad in the plane y = 0, centred on the origin, on a static slab
// whose top face is the quad.
class StreetNode : public SceneObject {
 public:
  StreetNode(VkDevice device, VkPhysicalDevice physicalDevice, VkDescriptorPool descriptorPool,
             VkDescriptorSetLayout descriptorSetLayout, VkQueue queue, PhysicsManager& physicsManager,
             const glm::vec3& position = glm::vec3(0.0f, -1.0f, 0.0f),
             const glm::vec3& halfExtents = glm::vec3(10.0f, 1.0f, 25.0f), const float& mass = 0.0f);

  void draw(VkCommandBuffer commandBuffer, VkPipelineLayout pipelineLayout, VkPipeline pipeline) override;
};

// A house: a 2 x 2 x 2 box standing on y = 0 in model space, with no vertex colour.
class HouseObject : public SceneObject {
 public:
  HouseObject(VkDevice device, VkPhysicalDevice physicalDevice, VkDescriptorPool descriptorPool,
              VkDescriptorSetLayout descriptorSetLayout, VkQueue queue, PhysicsManager& physicsManager,
              const glm::vec3& position, const glm::vec3& halfExtents, const float& mass = 0.0f);

  void draw(VkCommandBuffer commandBuffer, VkPipelineLayout pipelineLayout, VkPipeline pipeline) override;
};
