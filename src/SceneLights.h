// The scene's lights: one directional and one point light, each in a host-coherent uniform
// buffer at which bindings 1 and 2 of every scene object's descriptor set point.
#pragma once

#include "Zelvane.h"

#include <glm/glm.hpp>

#include <cstddef>

// Binding 1 of a scene object's set, laid out as the shaders' std140 block.
struct DirectionalLightData {
  glm::vec4 direction;  // towards the light
  glm::vec4 color;
};

static_assert(sizeof(DirectionalLightData) == 32, "the directional light's buffer is 32 bytes");
static_assert(offsetof(DirectionalLightData, color) == 16, "uniform layout");

// Binding 2 of a scene object's set, laid out as the shaders' std140 block.
struct PointLightData {
  glm::vec4 position;
  glm::vec4 color;
  glm::vec4 attenuation;  // constant, linear and quadratic factors in x, y, z
};

static_assert(sizeof(PointLightData) == 48, "the point light's buffer is 48 bytes");
static_assert(offsetof(PointLightData, color) == 16, "uniform layout");
static_assert(offsetof(PointLightData, attenuation) == 32, "uniform layout");

class SceneLights {
 public:
  // Creates both buffers; needs the running framework. They hold the lights from the first
  // refill on.
  SceneLights();
  // Releases both buffers through the framework, which must still be running.
  ~SceneLights();
  SceneLights(const SceneLights&) = delete;
  SceneLights& operator=(const SceneLights&) = delete;

  // Copies the lights into their buffers. The GPU must not be reading them: call it after the
  // frame's image wait, when the previous frame's work has finished.
  void refill() const;

  VkBuffer directionalLightBuffer() const { return directionalLightBuffer_; }
  VkBuffer pointLightBuffer() const { return pointLightBuffer_; }

 private:
  DirectionalLightData directionalLight;
  PointLightData pointLight;
  VkBuffer directionalLightBuffer_ = VK_NULL_HANDLE;
  VkBuffer pointLightBuffer_ = VK_NULL_HANDLE;
};
