// A real window, Vulkan instance (with the validation layer), device, queue and swapchain
// on whatever device the machine has (lavapipe here), for tests that need real Vulkan.
#pragma once

#include "Zelvane.h"

#include <string>
#include <vector>

struct VulkanTestContextOptions {
  uint32_t width = 800;
  uint32_t height = 800;
  bool createSwapchain = true;
  // Images asked for beyond the surface's minImageCount.
  uint32_t extraSwapchainImages = 0;
  // The features the device is created with.
  VkPhysicalDeviceFeatures features = defaultFeatures();
  // Whether it is also created with shaderDrawParameters (through
  // VkPhysicalDeviceShaderDrawParametersFeatures).
  VkBool32 shaderDrawParameters = VK_FALSE;

  // Line drawing and BC-compressed images.
  static VkPhysicalDeviceFeatures defaultFeatures() {
    VkPhysicalDeviceFeatures features{};
    features.fillModeNonSolid = VK_TRUE;
    features.textureCompressionBC = VK_TRUE;
    return features;
  }
};

class VulkanTestContext {
 public:
  explicit VulkanTestContext(const VulkanTestContextOptions& options = {});
  ~VulkanTestContext();
  VulkanTestContext(const VulkanTestContext&) = delete;
  VulkanTestContext& operator=(const VulkanTestContext&) = delete;

  GLFWwindow* window = nullptr;
  VkInstance instance = VK_NULL_HANDLE;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  VkFormat swapchainFormat = VK_FORMAT_UNDEFINED;
  VkImageUsageFlags swapchainUsage = 0;
  VkExtent2D extent = {0, 0};
  std::vector<VkImage> swapchainImages;
  VkPhysicalDeviceFeatures enabledFeatures = {};  // what the device was created with
  VkBool32 enabledShaderDrawParameters = VK_FALSE;

  // A configuration with the swapchain images as colour attachments cleared to clearColor.
  ZelSwapchainConfig colorOnlyConfig(VkClearColorValue clearColor = {{0.8f, 1.0f, 1.0f, 1.0f}}) const;

  // Validation-layer warnings and errors seen since the context was made.
  const std::vector<std::string>& validationMessages() const { return validationMessages_; }

 private:
  static VKAPI_ATTR VkBool32 VKAPI_CALL collectValidationMessage(
      VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types,
      const VkDebugUtilsMessengerCallbackDataEXT* data, void* userData);

  void createInstance();
  void createDevice(const VkPhysicalDeviceFeatures& features, VkBool32 shaderDrawParameters);
  void createSwapchain(uint32_t extraImages);

  VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
  std::vector<std::string> validationMessages_;
};
