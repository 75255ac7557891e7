/*
 * Builds the street and house meshes and the scene-graph objects that draw them. A SceneNode only
 * forwards update and draw to its children. A SceneObject's constructor copies its mesh into
 * host-coherent vertex and index buffers, creates a uniform buffer and a descriptor set with
 * binding 0 pointing at it; useLights fills bindings 1 and 2. Each frame update rewrites the whole
 * uniform block from the node's model and the camera, and the derived street and house draws
 * record one indexed draw through recordIndexedDraw.
 */
#include "GameLogic/SceneGraph/SceneObject.h"

#include "descriptorSetHandling.h"

namespace {

// Every object gets this same colour written at each update.
constexpr glm::vec4 OBJECT_COLOR(255.0f, 234.0f, 0.0f, 0.0f);
constexpr VkBufferUsageFlags UNIFORM_BUFFER_USAGE = VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                                                    VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                                                    VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;

// Spans x -10..10 and z -25..25 at y 0, which is the top face of the street's default physics
// slab.
std::vector<Vertex> streetVertices() {
  const glm::vec3 white(1.0f);
  const glm::vec3 noNormal(0.0f);
  return {
      {{-10.0f, 0.0f, 25.0f}, white, noNormal},
      {{10.0f, 0.0f, 25.0f}, white, noNormal},
      {{10.0f, 0.0f, -25.0f}, white, noNormal},
      {{-10.0f, 0.0f, -25.0f}, white, noNormal},
  };
}

// Two triangles sharing the diagonal from vertex 0 to vertex 2.
std::vector<uint32_t> streetIndices() { return {0, 1, 2, 2, 3, 0}; }

// Vertices 0 to 3 are the floor at y 0; vertex i + 4 sits 2 above vertex i.
std::vector<Vertex> houseVertices() {
  const glm::vec3 black(0.0f);
  const glm::vec3 noNormal(0.0f);
  return {
      {{-1.0f, 0.0f, -1.0f}, black, noNormal}, {{1.0f, 0.0f, -1.0f}, black, noNormal},
      {{1.0f, 0.0f, 1.0f}, black, noNormal},   {{-1.0f, 0.0f, 1.0f}, black, noNormal},
      {{-1.0f, 2.0f, -1.0f}, black, noNormal}, {{1.0f, 2.0f, -1.0f}, black, noNormal},
      {{1.0f, 2.0f, 1.0f}, black, noNormal},   {{-1.0f, 2.0f, 1.0f}, black, noNormal},
  };
}

// Six faces of two triangles each: 36 indices in all.
std::vector<uint32_t> houseIndices() {
  return {
      0, 1, 2, 2, 3, 0,  // bottom
      1, 5, 6, 6, 2, 1,  // x = 1
      5, 4, 7, 7, 6, 5,  // top
      4, 0, 3, 3, 7, 4,  // x = -1
      4, 5, 1, 1, 0, 4,  // z = -1
      3, 2, 6, 6, 7, 3,  // z = 1
  };
}

}  // namespace

// The node's own model is not passed down; each child uses only its own.
void SceneNode::update(const Camera& camera) {
  for (const auto& child : children) {
    child->update(camera);
  }
}

void SceneNode::draw(VkCommandBuffer commandBuffer, VkPipelineLayout pipelineLayout, VkPipeline pipeline) {
  for (const auto& child : children) {
    child->draw(commandBuffer, pipelineLayout, pipeline);
  }
}

// Children are updated and drawn in the order they were added.
void SceneNode::addChild(std::shared_ptr<SceneNode> child) { children.push_back(std::move(child)); }

SceneObject::SceneObject(VkDevice device, VkPhysicalDevice physicalDevice, VkDescriptorPool descriptorPool,
                         VkDescriptorSetLayout descriptorSetLayout, VkQueue queue,
                         const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                         PhysicsManager& physicsManager, const glm::vec3& position, const glm::vec3& halfExtents,
                         const float& mass)
    : vertices(vertices),
      indices(indices),
      device(device),
      physicalDevice(physicalDevice),
      descriptorPool(descriptorPool),
      queue(queue),
      descriptorSetLayout(descriptorSetLayout),
      physicsObject(physicsManager, position, halfExtents, mass, Box) {
  ZEL_REPORT_LOG("bufferINIT");

  // For the street: 4 vertices of 36 bytes, 144 bytes.
  const size_t vertexBytes = sizeof(Vertex) * this->vertices.size();
  vertexBuffer = zelCreateHostCoherentBufferWithBackingMemory(vertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  zelCopyDataIntoHostCoherentBuffer(vertexBuffer, this->vertices.data(), vertexBytes);

  // Street: 6 indices of 4 bytes, 24 bytes; house: 36 indices, 144 bytes.
  const size_t indexBytes = sizeof(uint32_t) * this->indices.size();
  indexBuffer = zelCreateHostCoherentBufferWithBackingMemory(indexBytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
  zelCopyDataIntoHostCoherentBuffer(indexBuffer, this->indices.data(), indexBytes);

  uniformBuffer = zelCreateHostCoherentBufferWithBackingMemory(sizeof(ObjectUniformData), UNIFORM_BUFFER_USAGE);
  // model is still the identity here; a model set after construction reaches the buffer at the
  // next update.
  uniformData.model = model;

  descriptorSet = allocateDescriptorSet(device, descriptorPool, descriptorSetLayout);
  // Binding 0 is the object's own uniform buffer; bindings 1 and 2 stay unwritten until useLights.
  writeUniformBufferDescriptor(device, descriptorSet, uniformBuffer, 0);
}

SceneObject::~SceneObject() {
  zelDestroyHostCoherentBufferAndItsBackingMemory(vertexBuffer);
  zelDestroyHostCoherentBufferAndItsBackingMemory(indexBuffer);
  zelDestroyHostCoherentBufferAndItsBackingMemory(uniformBuffer);
}

void SceneObject::update(const Camera& camera) {
  uniformData.model = model;
  // The model is applied first, then the camera's view and projection.
  uniformData.modelViewProjection = camera.getViewProjectionMatrix() * model;
  // w is 1 so the position is a point.
  uniformData.cameraPosition = glm::vec4(camera.getPosition(), 1.0f);
  uniformData.color = OBJECT_COLOR;
  // renderFlags is copied as the game world left it, so it must be set before this call.
  zelCopyDataIntoHostCoherentBuffer(uniformBuffer, &uniformData, sizeof(ObjectUniformData));
}

void SceneObject::useLights(VkBuffer directionalLightBuffer, VkBuffer pointLightBuffer) {
  // Must run before the object's first draw, or bindings 1 and 2 are unwritten.
  writeUniformBufferDescriptor(device, descriptorSet, directionalLightBuffer, 1);
  writeUniformBufferDescriptor(device, descriptorSet, pointLightBuffer, 2);
}

void SceneObject::recordIndexedDraw(VkCommandBuffer commandBuffer, VkPipelineLayout pipelineLayout,
                                    VkPipeline pipeline) const {
  // The object's set goes into set 0 of the layout.
  vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1, &descriptorSet, 0,
                          nullptr);
  zelCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  // Binding 1 supplies the colour attribute: the same records, read at byte 12.
  const VkBuffer vertexBuffers[] = {vertexBuffer, vertexBuffer};
  const VkDeviceSize offsets[] = {0, 0};
  vkCmdBindVertexBuffers(commandBuffer, 0, 2, vertexBuffers, offsets);
  vkCmdBindIndexBuffer(commandBuffer, indexBuffer, 0, VK_INDEX_TYPE_UINT32);
  // One instance, starting at index 0 with no vertex offset.
  vkCmdDrawIndexed(commandBuffer, static_cast<uint32_t>(indices.size()), 1, 0, 0, 0);
}

StreetNode::StreetNode(VkDevice device, VkPhysicalDevice physicalDevice, VkDescriptorPool descriptorPool,
                       VkDescriptorSetLayout descriptorSetLayout, VkQueue queue, PhysicsManager& physicsManager,
                       const glm::vec3& position, const glm::vec3& halfExtents, const float& mass)
    : SceneObject(device, physicalDevice, descriptorPool, descriptorSetLayout, queue, streetVertices(),
                  streetIndices(), physicsManager, position, halfExtents, mass) {}

void StreetNode::draw(VkCommandBuffer commandBuffer, VkPipelineLayout pipelineLayout, VkPipeline pipeline) {
  // Draws only the street itself; any children it has are not visited.
  recordIndexedDraw(commandBuffer, pipelineLayout, pipeline);
}

HouseObject::HouseObject(VkDevice device, VkPhysicalDevice physicalDevice, VkDescriptorPool descriptorPool,
                         VkDescriptorSetLayout descriptorSetLayout, VkQueue queue, PhysicsManager& physicsManager,
                         const glm::vec3& position, const glm::vec3& halfExtents, const float& mass)
    : SceneObject(device, physicalDevice, descriptorPool, descriptorSetLayout, queue, houseVertices(),
                  houseIndices(), physicsManager, position, halfExtents, mass) {}

void HouseObject::draw(VkCommandBuffer commandBuffer, VkPipelineLayout pipelineLayout, VkPipeline pipeline) {
  // Draws only the house itself; any children it has are not visited.
  recordIndexedDraw(commandBuffer, pipelineLayout, pipeline);
}
