// The game's rendering set-up around the framework: depth image, swapchain configuration,
// the eight pipelines, the descriptor pool and layout, and the pipeline selection.
#pragma once

#include "VulkanContext.h"

#include <vector>

// The swapchain images as colour attachments and, with depth testing, the one depth image as
// every composition's depth attachment.
ZelSwapchainConfig makeSwapchainConfig(const VulkanContext& vulkan, VkImage depthImage, bool depthtest);

// The three uniform-buffer bindings of every pipeline's and every scene object's set 0.
std::vector<VkDescriptorSetLayoutBinding> sceneDescriptorSetLayoutBindings();

// Pipelines of the scene's shader pair ("teapot") and of the Cornell pair, by polygon mode and
// cull mode.
struct GamePipelines {
  VkPipeline custom_teapot_pipeline_wireframe_back = VK_NULL_HANDLE;
  VkPipeline custom_teapot_pipeline_wireframe_no_culling = VK_NULL_HANDLE;
  VkPipeline custom_teapot_pipeline_no_culling = VK_NULL_HANDLE;
  VkPipeline custom_teapot_pipeline_back = VK_NULL_HANDLE;
  VkPipeline custom_cornell_pipeline_wireframe_back_cornell = VK_NULL_HANDLE;
  VkPipeline custom_cornell_pipeline_wireframe_no_culling = VK_NULL_HANDLE;
  VkPipeline custom_cornell_pipeline_no_culling = VK_NULL_HANDLE;
  VkPipeline custom_cornell_pipeline_back = VK_NULL_HANDLE;
};

// Finds the four shader files and builds the eight pipelines, scene pair first.
GamePipelines createGamePipelines(const std::vector<VkDescriptorSetLayoutBinding>& bindings);

// The eight pipelines in the order in which shutdown destroys them.
std::vector<VkPipeline> pipelinesInDestructionOrder(const GamePipelines& pipelines);

// The Cornell pipeline that the renderer flags choose; a culling choice of 2 keeps current.
VkPipeline selectCornellPipeline(const GamePipelines& pipelines, VkPipeline current, bool wireframe,
                                 int32_t cullMode);

// The scene pipeline with the same polygon and cull mode as the selected Cornell pipeline, so
// that F1 and F2 show on the drawn scene.
VkPipeline scenePipelineFor(const GamePipelines& pipelines, VkPipeline selectedCornell);

VkDescriptorPool createSceneDescriptorPool(VkDevice vk_device);
VkDescriptorSetLayout createSceneDescriptorSetLayout(VkDevice vk_device,
                                                     const std::vector<VkDescriptorSetLayoutBinding>& bindings);
