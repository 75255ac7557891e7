// Quillfrost: a first-person walk down a street of six houses.
#include "GameWorld.h"
#include "ProcessStart.h"
#include "RenderingSetUp.h"
#include "SceneLights.h"
#include "Settings.h"
#include "VulkanContext.h"
#include "WindowSize.h"

#include <memory>

namespace {

// A headless run copies its screenshot out of the swapchain image, which needs transfer-source
// usage; without it the run ends before anything is rendered.
void requireScreenshotSupport(const TovCommandLineArgs& cmdline_args, const VulkanContext& vulkan) {
  // Only a headless run ends here; a windowed run goes on with swapchain images that lack
  // transfer-source usage, since swapchainImageUsage adds that bit only where the surface supports
  // it.
  if (cmdline_args.runHeadless && (vulkan.swapchain_create_info.imageUsage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) == 0) {
    ZEL_REPORT_FATAL("A headless run cannot save its screenshot: the surface does not allow "
                     "VK_IMAGE_USAGE_TRANSFER_SRC_BIT for swapchain images.");
  }
}

// Writes the framework's current swapchain image, read just after present, to the command line's
// file name or else to "screenshot"; returns tovSaveScreenshot's result, which main turns into the
// exit code.
bool saveHeadlessScreenshot(const TovCommandLineArgs& cmdline_args, const VulkanContext& vulkan,
                            VkExtent2D extent) {
  const uint32_t imageIndex = zelGetCurrentSwapchainImageIndex();
  std::string screenshot_filename = "screenshot";
  if (cmdline_args.fileNameGiven) {
    screenshot_filename = cmdline_args.fileName;
  }
  return tovSaveScreenshot(screenshot_filename, vulkan.swapchain_image_handles[imageIndex], extent.width,
                           extent.height, vulkan.surface_format.format, vulkan.vk_device, vulkan.vk_physical_device,
                           vulkan.vk_queue, vulkan.selected_queue_family_index);
}

}  // namespace

int main(int argc, char** argv) {
  // Both run before any settings file, window or connection is opened, so that no new descriptor
  // can take the numbers 0 to 2.
  openClosedStandardDescriptors();
  ignoreBrokenPipeSignal();
  TovCommandLineArgs cmdline_args;
  tovParseCommandLineArguments(cmdline_args, argc, argv);

  SettingsReader window_reader(windowSettingsPath);
  const WindowSettings window_settings = readWindowSettings(window_reader);
  // The size is checked before the window is created, since createGameWindow narrows both values
  // to int.
  requireWindowSizeInRange(window_settings, windowSystemSizeRange());
  if (cmdline_args.initRendererGiven) {
    rendererSettingsPath = cmdline_args.initRendererPath;
  }
  // Reading the renderer file also sets wireframeEnabled, cullModeSelection and normalsEnabled,
  // which the first pipeline selection below uses.
  SettingsReader renderer_reader(rendererSettingsPath);
  const bool depthtest = readRendererSettings(renderer_reader);

  GLFWwindow* window = createGameWindow(window_settings);
  const VulkanContext vulkan = startVulkan(window, window_settings);
  requireScreenshotSupport(cmdline_args, vulkan);
  // The settings' size, or the surface's where the surface fixes another one.
  const VkExtent2D extent = vulkan.swapchain_create_info.imageExtent;

  // The depth image is made at the swapchain extent even when depth testing is off;
  // makeSwapchainConfig then leaves it unattached, and shutdown still destroys it.
  const VkImage depthImage = zelCreateDeviceLocalImageWithBackingMemory(
      vulkan.vk_physical_device, vulkan.vk_device, extent.width, extent.height, VK_FORMAT_D32_SFLOAT,
      VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
  const ZelSwapchainConfig swapchain_config = makeSwapchainConfig(vulkan, depthImage, depthtest);
  // The framework must be running before the pipelines and the lights are made, since both are
  // created through it.
  if (!tovInitFramework(vulkan.vk_instance, vulkan.vk_surface, vulkan.vk_physical_device, vulkan.vk_device,
                        vulkan.vk_queue, swapchain_config)) {
    ZEL_REPORT_FATAL("Failed to init TOV framework");
  }

  // One binding list feeds both the pipelines and the descriptor set layout, so the two agree.
  const std::vector<VkDescriptorSetLayoutBinding> descriptor_set_layout_bindings = sceneDescriptorSetLayoutBindings();
  const GamePipelines game_pipelines = createGamePipelines(descriptor_set_layout_bindings);
  const VkDescriptorPool vk_descriptor_pool = createSceneDescriptorPool(vulkan.vk_device);
  const VkDescriptorSetLayout vk_descriptor_set_layout =
      createSceneDescriptorSetLayout(vulkan.vk_device, descriptor_set_layout_bindings);
  std::vector<VkPipeline> pipelines = pipelinesInDestructionOrder(game_pipelines);
  auto lights = std::make_unique<SceneLights>();
  // The fill, no-culling pipeline is the fallback that is kept while cullModeSelection is 2.
  VkPipeline selectedPipeline = selectCornellPipeline(game_pipelines, game_pipelines.custom_cornell_pipeline_no_culling,
                                                      wireframeEnabled, cullModeSelection);

  bool screenshotFailed = false;
  GameWorld gameWorld(vulkan, window, static_cast<int>(extent.width), static_cast<int>(extent.height),
                      vk_descriptor_pool, vk_descriptor_set_layout, *lights);

  while (!glfwWindowShouldClose(window)) {
    glfwPollEvents();
    gameWorld.updateBeforeFrame();
    zelWaitForSwapchainImage();
    // Only now has the previous frame, which reads the lights, finished on the GPU.
    lights->refill();
    zelStartRecordingCommands();
    const VkCommandBuffer commandBuffer = zelGetCurrentCommandBuffer();
    const VkPipelineLayout layout = zelGetPipelineLayout(selectedPipeline);
    gameWorld.updateAndDrawScene(commandBuffer, layout, scenePipelineFor(game_pipelines, selectedPipeline),
                                 normalsEnabled);
    // Flags changed by this frame's glfwPollEvents take effect only here, so a key press shows
    // from the next frame on.
    selectedPipeline = selectCornellPipeline(game_pipelines, selectedPipeline, wireframeEnabled, cullModeSelection);
    zelEndRecordingCommands();
    zelPresentSwapchainImage();
    // A headless run draws and presents exactly one frame, saves it and leaves the loop.
    if (cmdline_args.runHeadless) {
      screenshotFailed = !saveHeadlessScreenshot(cmdline_args, vulkan, extent);
      break;
    }
  }

  // Nothing is destroyed until the GPU has finished all submitted work.
  vkDeviceWaitIdle(vulkan.vk_device);
  zelDestroyImageAndItsBackingMemory(depthImage);
  vkDestroyDescriptorSetLayout(vulkan.vk_device, vk_descriptor_set_layout, nullptr);
  vkDestroyDescriptorPool(vulkan.vk_device, vk_descriptor_pool, nullptr);
  // The lights and pipelines are released through the framework, so they go before
  // tovDestroyFramework; tearDownVulkan then destroys the swapchain and device beneath it.
  lights.reset();
  for (VkPipeline pipeline : pipelines) {
    zelDestroyGraphicsPipeline(pipeline);
  }
  pipelines.clear();
  gameWorld.destroyScene();
  tovDestroyFramework();
  tearDownVulkan(vulkan, window);
  // A headless run whose screenshot was not written has failed its one job.
  return screenshotFailed ? 1 : 0;
}
