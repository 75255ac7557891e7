/*
 * Owns the two light records and the host-coherent buffers that hold them. The constructor sets a
 * grey directional light whose direction is -normalize(0, -1, -1), about (0, 0.707, 0.707), and a
 * white point light at the origin with attenuation 1, 0.4, 0.1, and creates one buffer per record,
 * sized to it. Each refill copies both records whole; the destructor releases both buffers.
 */
#include "SceneLights.h"

namespace {

constexpr VkBufferUsageFlags LIGHT_BUFFER_USAGE = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                                                  VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                                                  VK_BUFFER_USAGE_TRANSFER_DST_BIT;

}  // namespace

SceneLights::SceneLights()
    : directionalLight{-glm::normalize(glm::vec4(0.0f, -1.0f, -1.0f, 0.0f)), glm::vec4(0.8f, 0.8f, 0.8f, 1.0f)},
      pointLight{glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), glm::vec4(1.0f), glm::vec4(1.0f, 0.4f, 0.1f, 1.0f)},
      directionalLightBuffer_(
          zelCreateHostCoherentBufferWithBackingMemory(sizeof(DirectionalLightData), LIGHT_BUFFER_USAGE)),
      pointLightBuffer_(zelCreateHostCoherentBufferWithBackingMemory(sizeof(PointLightData), LIGHT_BUFFER_USAGE)) {}

SceneLights::~SceneLights() {
  zelDestroyHostCoherentBufferAndItsBackingMemory(directionalLightBuffer_);
  zelDestroyHostCoherentBufferAndItsBackingMemory(pointLightBuffer_);
}

void SceneLights::refill() const {
  zelCopyDataIntoHostCoherentBuffer(directionalLightBuffer_, &directionalLight, sizeof(DirectionalLightData));
  zelCopyDataIntoHostCoherentBuffer(pointLightBuffer_, &pointLight, sizeof(PointLightData));
}
