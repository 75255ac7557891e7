/*
 * Sets up a GLFW window, a Vulkan instance with the validation layer, a surface, a device with one
 * queue and optionally a swapchain, and tears them down in reverse. The constructor runs
 * createInstance, createDevice and createSwapchain in that order, since each needs the handles the
 * one before stored. Validation warnings and errors are collected through collectValidationMessage
 * into validationMessages_ for the whole instance lifetime, and colorOnlyConfig turns the
 * swapchain images into a framework configuration.
 */
#include "VulkanTestContext.h"

#include "GlfwStart.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Throws with the call's name and result, so construction stops at the first failed call.
void check(VkResult result, const char* what) {
  if (result != VK_SUCCESS) {
    throw std::runtime_error(std::string(what) + " failed: " + zelResultToString(result));
  }
}

VkDebugUtilsMessengerCreateInfoEXT messengerCreateInfo(PFN_vkDebugUtilsMessengerCallbackEXT callback,
                                                       void* userData) {
  VkDebugUtilsMessengerCreateInfoEXT info{};
  info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
  // Only warnings and errors reach the callback; info and verbose messages are filtered out here.
  info.messageSeverity =
      VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  info.pfnUserCallback = callback;
  info.pUserData = userData;
  return info;
}

}  // namespace

VulkanTestContext::VulkanTestContext(const VulkanTestContextOptions& options) {
  startGlfwOrThrow();
  // No client API means the window gets a Vulkan surface rather than an OpenGL context, and a
  // fixed size keeps extent valid for the swapchain.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  window = glfwCreateWindow(static_cast<int>(options.width), static_cast<int>(options.height),
                            "Quillfrost test", nullptr, nullptr);
  if (window == nullptr) {
    throw std::runtime_error("glfwCreateWindow failed");
  }
  extent = {options.width, options.height};
  createInstance();
  check(glfwCreateWindowSurface(instance, window, nullptr, &surface), "glfwCreateWindowSurface");
  createDevice(options.features, options.shaderDrawParameters);
  if (options.createSwapchain) {
    createSwapchain(options.extraSwapchainImages);
  }
}

VulkanTestContext::~VulkanTestContext() {
  // Waits for the device to go idle so that nothing in flight still uses the swapchain or device;
  // children go before parents: the swapchain before the device, and the surface and messenger
  // before the instance.
  if (device != VK_NULL_HANDLE) {
    vkDeviceWaitIdle(device);
    if (swapchain != VK_NULL_HANDLE) {
      vkDestroySwapchainKHR(device, swapchain, nullptr);
    }
    vkDestroyDevice(device, nullptr);
  }
  if (surface != VK_NULL_HANDLE) {
    vkDestroySurfaceKHR(instance, surface, nullptr);
  }
  // The messenger outlives the device, so validation messages about objects still alive when the
  // device is destroyed are still collected.
  if (messenger_ != VK_NULL_HANDLE) {
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    destroy(instance, messenger_, nullptr);
  }
  if (instance != VK_NULL_HANDLE) {
    vkDestroyInstance(instance, nullptr);
  }
  if (window != nullptr) {
    glfwDestroyWindow(window);
  }
  glfwTerminate();
}

VKAPI_ATTR VkBool32 VKAPI_CALL VulkanTestContext::collectValidationMessage(
    VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
    const VkDebugUtilsMessengerCallbackDataEXT* data, void* userData) {
  auto* context = static_cast<VulkanTestContext*>(userData);
  // A message without text is stored as an empty string, so every message is still counted.
  context->validationMessages_.emplace_back(data->pMessage != nullptr ? data->pMessage : "");
  // VK_FALSE lets the Vulkan call that produced the message continue.
  return VK_FALSE;
}

void VulkanTestContext::createInstance() {
  uint32_t glfwExtensionCount = 0;
  const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwExtensionCount);
  std::vector<const char*> extensions(glfwExtensions, glfwExtensions + glfwExtensionCount);
  uint32_t frameworkExtensionCount = 0;
  const char** frameworkExtensions = zelGetRequiredInstanceExtensions(&frameworkExtensionCount);
  // GLFW's surface extensions come first, then the framework's; the validation layer below must be
  // installed or vkCreateInstance fails.
  extensions.insert(extensions.end(), frameworkExtensions, frameworkExtensions + frameworkExtensionCount);
  const char* layers[] = {"VK_LAYER_KHRONOS_validation"};

  VkApplicationInfo application{};
  application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  application.pApplicationName = "Quillfrost tests";
  application.apiVersion = VK_API_VERSION_1_1;

  VkDebugUtilsMessengerCreateInfoEXT messengerInfo = messengerCreateInfo(collectValidationMessage, this);
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  // Chaining the messenger info into the instance info collects messages raised during
  // vkCreateInstance and vkDestroyInstance, which the separate messenger created below cannot see.
  info.pNext = &messengerInfo;
  info.pApplicationInfo = &application;
  info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  info.enabledLayerCount = 1;
  info.ppEnabledLayerNames = layers;
  check(vkCreateInstance(&info, nullptr, &instance), "vkCreateInstance");

  auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
      vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
  check(create(instance, &messengerInfo, nullptr, &messenger_), "vkCreateDebugUtilsMessengerEXT");
}

void VulkanTestContext::createDevice(const VkPhysicalDeviceFeatures& features, VkBool32 shaderDrawParameters) {
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  if (count == 0) {
    throw std::runtime_error("no Vulkan physical device");
  }
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  // Takes the first physical device the instance lists, and below uses queue family 0 with one
  // queue.
  physicalDevice = devices[0];

  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queueInfo{};
  queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queueInfo.queueFamilyIndex = 0;
  queueInfo.queueCount = 1;
  queueInfo.pQueuePriorities = &priority;

  VkPhysicalDeviceShaderDrawParametersFeatures drawParameters{};
  drawParameters.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_DRAW_PARAMETERS_FEATURES;
  drawParameters.shaderDrawParameters = VK_TRUE;

  const char* extensions[] = {"VK_KHR_swapchain"};
  VkDeviceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  // The draw-parameters feature struct is chained only when requested; its own flag is already set
  // to VK_TRUE.
  info.pNext = shaderDrawParameters == VK_TRUE ? &drawParameters : nullptr;
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queueInfo;
  info.enabledExtensionCount = 1;
  info.ppEnabledExtensionNames = extensions;
  info.pEnabledFeatures = &features;
  check(vkCreateDevice(physicalDevice, &info, nullptr, &device), "vkCreateDevice");
  // Records what was enabled so that the framework can be told the device's features.
  enabledFeatures = features;
  enabledShaderDrawParameters = shaderDrawParameters;
  vkGetDeviceQueue(device, 0, 0, &queue);
}

void VulkanTestContext::createSwapchain(uint32_t extraImages) {
  VkSurfaceCapabilitiesKHR capabilities{};
  check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &capabilities),
        "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
  uint32_t formatCount = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &formatCount, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(formatCount);
  vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &formatCount, formats.data());
  if (formats.empty()) {
    throw std::runtime_error("the surface offers no formats");
  }
  swapchainFormat = formats[0].format;
  // Transfer source lets a rendered image be copied out for pixel readback.
  swapchainUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;

  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = surface;
  // Asks for extraImages more than the surface minimum, clamped to the maximum: with minimum 2,
  // extra 2 and maximum 3 the request is 3.
  info.minImageCount = capabilities.minImageCount + extraImages;
  if (capabilities.maxImageCount != 0) {  // 0: no upper limit
    info.minImageCount = std::min(info.minImageCount, capabilities.maxImageCount);
  }
  info.imageFormat = formats[0].format;
  info.imageColorSpace = formats[0].colorSpace;
  // The extent is the window size given in the options, not taken from the surface capabilities.
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  info.imageUsage = swapchainUsage;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = capabilities.currentTransform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // FIFO is the present mode every Vulkan implementation must support.
  info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
  info.clipped = VK_TRUE;
  check(vkCreateSwapchainKHR(device, &info, nullptr, &swapchain), "vkCreateSwapchainKHR");

  uint32_t imageCount = 0;
  vkGetSwapchainImagesKHR(device, swapchain, &imageCount, nullptr);
  swapchainImages.resize(imageCount);
  vkGetSwapchainImagesKHR(device, swapchain, &imageCount, swapchainImages.data());
}

// Builds one composition per swapchain image, in the order vkGetSwapchainImagesKHR returned them,
// each with the swapchain's format, usage and clearColor; the list is empty when no swapchain was
// created.
ZelSwapchainConfig VulkanTestContext::colorOnlyConfig(VkClearColorValue clearColor) const {
  ZelSwapchainConfig config;
  config.swapchainHandle = swapchain;
  config.imageExtent = extent;
  for (VkImage image : swapchainImages) {
    ZelSwapchainFramebufferComposition composition;
    composition.colorAttachmentImageDetails.imageHandle = image;
    composition.colorAttachmentImageDetails.imageFormat = swapchainFormat;
    composition.colorAttachmentImageDetails.imageUsage = swapchainUsage;
    composition.colorAttachmentImageDetails.clearValue.color = clearColor;
    config.swapchainImages.push_back(composition);
  }
  return config;
}
