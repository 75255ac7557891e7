// The game world: the physics world, the player with its camera, the street and the six
// houses, the game's keys and the framework's hot-reload key.
#pragma once

#include "GameLogic/PhysicsManager.h"
#include "GameLogic/Player.h"
#include "GameLogic/SceneGraph/SceneObject.h"
#include "SceneLights.h"
#include "VulkanContext.h"

#include <memory>
#include <vector>

class GameWorld {
 public:
  // Needs the running framework and the scene's descriptor pool and layout. Every scene object's
  // set takes the lights' buffers at bindings 1 and 2.
  GameWorld(const VulkanContext& vulkan, GLFWwindow* window, int width, int height,
            VkDescriptorPool vk_descriptor_pool, VkDescriptorSetLayout vk_descriptor_set_layout,
            const SceneLights& lights);

  // Player input, one physics step, the camera to the body; before the frame's image wait.
  void updateBeforeFrame();

  // Uniform data of every object (with the normals view flag), then the draw of every object.
  void updateAndDrawScene(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkPipeline pipeline,
                          bool showNormals);

  // Releases the scene's buffers; must run while the framework is still initialised.
  void destroyScene();

  // The physics world, and the drawn objects: the street, then the six houses.
  const PhysicsManager& physics() const { return physicsManager; }
  const std::vector<SceneObject*>& objects() const { return sceneObjects; }

 private:
  void buildScene(const VulkanContext& vulkan, VkDescriptorPool vk_descriptor_pool,
                  VkDescriptorSetLayout vk_descriptor_set_layout, const SceneLights& lights);
  void addObject(std::unique_ptr<SceneObject> object);

  PhysicsManager physicsManager;
  Player player;
  std::unique_ptr<SceneNode> root;
  std::vector<SceneObject*> sceneObjects;
};
