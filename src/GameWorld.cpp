// Set-up, per-frame update and shutdown of the game world.
#include "GameWorld.h"

#include "KeyCallback.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {

// A height of 0 gives an infinite ratio, or NaN when width is 0 too.
float aspectRatioOf(int width, int height) { return static_cast<float>(width) / static_cast<float>(height); }

}  // namespace

// physicsManager is declared before player, so the world exists when the player's body is made.
// The player starts at y 3; its cylinder's half height of 1 puts its foot at 2, above the street
// top at y 0, so it falls and lands.
GameWorld::GameWorld(const VulkanContext& vulkan, GLFWwindow* window, int width, int height,
                     VkDescriptorPool vk_descriptor_pool, VkDescriptorSetLayout vk_descriptor_set_layout,
                     const SceneLights& lights)
    : physicsManager(glm::vec3(0.0f, -10.0f, 0.0f)),
      player(physicsManager, glm::vec3(0.0f, 3.0f, 0.0f), glm::vec3(0.25f, 1.0f, 0.25f), 1.0f,
             glm::vec3(0.0f, 1.0f, 0.0f), 5.0f, 50.0f, window, aspectRatioOf(width, height),
             glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f)) {
  // The framework's hot-reload callback keeps the callback installed before it and forwards
  // every key event to it, so the game's callback goes first.
  glfwSetKeyCallback(window, keyCallback);
  buildScene(vulkan, vk_descriptor_pool, vk_descriptor_set_layout, lights);
  zelEnableHotReloadKey(window, GLFW_KEY_F5, 0);
}

void GameWorld::addObject(std::unique_ptr<SceneObject> object) {
  // The raw pointer is taken before the move and stays valid while root holds the child.
  sceneObjects.push_back(object.get());
  root->addChild(std::move(object));
}

void GameWorld::buildScene(const VulkanContext& vulkan, VkDescriptorPool vk_descriptor_pool,
                           VkDescriptorSetLayout vk_descriptor_set_layout, const SceneLights& lights) {
  root = std::make_unique<SceneNode>();
  addObject(std::make_unique<StreetNode>(vulkan.vk_device, vulkan.vk_physical_device, vk_descriptor_pool,
                                         vk_descriptor_set_layout, vulkan.vk_queue, physicsManager));
  const glm::vec3 collisionBoxHouseHalfSideLengths(1.0f, 1.0f, 1.0f);
  // Houses stand at x -10 and 10, z -15, -5 and 5.
  for (const float x : {-10.0f, 10.0f}) {
    for (int j = 0; j < 3; ++j) {
      const glm::vec3 translationVector(x, 0.0f, 10.0f * static_cast<float>(j) - 15.0f);
      // Raised by 1 so the box with half extents 1 spans y 0 to 2, like the mesh.
      const glm::vec3 collisionBoxPosition = glm::vec3(0.0f, 1.0f, 0.0f) + translationVector;
      auto house = std::make_unique<HouseObject>(vulkan.vk_device, vulkan.vk_physical_device, vk_descriptor_pool,
                                                 vk_descriptor_set_layout, vulkan.vk_queue, physicsManager,
                                                 collisionBoxPosition, collisionBoxHouseHalfSideLengths);
      // The mesh already starts at y 0, so it is only translated, not raised.
      house->model = glm::translate(glm::mat4(1.0f), translationVector);
      addObject(std::move(house));
    }
  }
  // Lights are bound once every object exists.
  for (SceneObject* object : sceneObjects) {
    object->useLights(lights.directionalLightBuffer(), lights.pointLightBuffer());
  }
}

void GameWorld::updateBeforeFrame() {
  // Input sets the velocity before the step, and the camera follows the body after it.
  player.update();
  physicsManager.step(player.camera.deltaTime);
  player.updateCameraPosition();
}

void GameWorld::updateAndDrawScene(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkPipeline pipeline,
                                   bool showNormals) {
  for (SceneObject* object : sceneObjects) {
    // Set before root->update, which copies the flags into each uniform buffer.
    object->uniformData.renderFlags.x = showNormals ? 1 : 0;
  }
  root->update(player.camera);
  root->draw(commandBuffer, layout, pipeline);
}

void GameWorld::destroyScene() {
  // The raw pointers are dropped before root frees the objects they point to.
  sceneObjects.clear();
  root.reset();
}
