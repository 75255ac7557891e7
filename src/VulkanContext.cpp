// Window and Vulkan start-up of the game, each step tested before the next.
#include "VulkanContext.h"

#include "WindowSize.h"
#include "vulkanInitialization.h"

#include <iostream>

namespace {

// Creates a Vulkan 1.1 instance with the extensions GLFW needs for window surfaces and those the
// framework asks for, each passed through addInstanceExtensionIfSupported, plus the validation
// layer where it is present.
VkInstance createInstance() {
  VkApplicationInfo application_info{};
  application_info.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  application_info.pNext = nullptr;
  application_info.pApplicationName = "Quillfrost";
  application_info.applicationVersion = VK_MAKE_VERSION(2023, 9, 19);
  application_info.pEngineName = "TOV_VK_Library";
  application_info.engineVersion = VK_MAKE_VERSION(2023, 9, 1);
  application_info.apiVersion = VK_API_VERSION_1_1;

  std::vector<const char*> instance_extensions;
  uint32_t glfw_instance_extensions_count = 0;
  // GLFW returns no list and a count of 0 when it finds no Vulkan support, so this loop then adds
  // nothing.
  const char** glfw_instance_extensions = glfwGetRequiredInstanceExtensions(&glfw_instance_extensions_count);
  for (uint32_t i = 0; i < glfw_instance_extensions_count; ++i) {
    addInstanceExtensionIfSupported(glfw_instance_extensions[i], instance_extensions);
  }
  uint32_t framework_instance_extensions_count = 0;
  const char** framework_instance_extensions = zelGetRequiredInstanceExtensions(&framework_instance_extensions_count);
  for (uint32_t i = 0; i < framework_instance_extensions_count; ++i) {
    addInstanceExtensionIfSupported(framework_instance_extensions[i], instance_extensions);
  }
  std::vector<const char*> enabled_layer_names;
  addInstanceLayerIfSupported("VK_LAYER_KHRONOS_validation", enabled_layer_names);

  VkInstanceCreateInfo instance_create_info{};
  instance_create_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  instance_create_info.flags = 0;
  instance_create_info.pApplicationInfo = &application_info;
  instance_create_info.enabledExtensionCount = static_cast<uint32_t>(instance_extensions.size());
  instance_create_info.ppEnabledExtensionNames = instance_extensions.data();
  instance_create_info.enabledLayerCount = static_cast<uint32_t>(enabled_layer_names.size());
  instance_create_info.ppEnabledLayerNames = enabled_layer_names.data();

  VkInstance vk_instance = VK_NULL_HANDLE;
  ZEL_REPORT_VK_STATUS(vkCreateInstance(&instance_create_info, nullptr, &vk_instance));
  // Success is judged by the handle: the result goes to ZEL_REPORT_VK_STATUS, and the run ends
  // here when no instance handle was written.
  if (vk_instance == VK_NULL_HANDLE) {
    ZEL_REPORT_FATAL("No VkInstance created or handle not assigned.");
  }
  return vk_instance;
}

// The surface is made from the GLFW window, which must have been created with no client API.
VkSurfaceKHR createSurface(VkInstance vk_instance, GLFWwindow* window) {
  VkSurfaceKHR vk_surface = VK_NULL_HANDLE;
  ZEL_REPORT_VK_STATUS(glfwCreateWindowSurface(vk_instance, window, nullptr, &vk_surface));
  if (vk_surface == VK_NULL_HANDLE) {
    ZEL_REPORT_FATAL("No VkSurfaceKHR created or handle not assigned.");
  }
  return vk_surface;
}

VkPhysicalDevice choosePhysicalDevice(VkInstance vk_instance, VkSurfaceKHR vk_surface) {
  uint32_t physical_devices_count = 0;
  // The usual two calls: the first gives the count, the second fills a vector of that size; with
  // no device at all the run ends before any indexing.
  vkEnumeratePhysicalDevices(vk_instance, &physical_devices_count, nullptr);
  if (physical_devices_count == 0) {
    ZEL_REPORT_FATAL("Vulkan does not recognize any physical devices.");
  }
  std::vector<VkPhysicalDevice> physical_devices(physical_devices_count);
  vkEnumeratePhysicalDevices(vk_instance, &physical_devices_count, physical_devices.data());
  // The index from selectPhysicalDeviceIndex is used as it is, so it must be below
  // physical_devices_count.
  VkPhysicalDevice vk_physical_device = physical_devices[selectPhysicalDeviceIndex(physical_devices, vk_surface)];
  if (vk_physical_device == VK_NULL_HANDLE) {
    ZEL_REPORT_FATAL("No VkPhysicalDevice selected or handle not assigned.");
  }
  return vk_physical_device;
}

VkDevice createDevice(VkPhysicalDevice vk_physical_device, uint32_t selected_queue_family_index) {
  // One queue from the chosen family, at full priority; getQueue later fetches index 0 of that
  // family.
  const float queue_priorities = 1.0f;
  VkDeviceQueueCreateInfo device_queue_create_info{};
  device_queue_create_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  device_queue_create_info.flags = 0;
  device_queue_create_info.queueFamilyIndex = selected_queue_family_index;
  device_queue_create_info.queueCount = 1;
  device_queue_create_info.pQueuePriorities = &queue_priorities;

  // The wireframe pipelines draw with line polygon mode.
  VkPhysicalDeviceFeatures device_features{};
  // Every other feature stays off from the value-initialized record.
  device_features.fillModeNonSolid = VK_TRUE;

  uint32_t queue_family_count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(vk_physical_device, &queue_family_count, nullptr);
  // The index from selectQueueFamilyIndex must name one of the device's families; otherwise the
  // device is never created.
  if (selected_queue_family_index >= queue_family_count) {
    ZEL_REPORT_FATAL("Invalid queue family index selected.");
  }
  std::vector<const char*> device_extensions;
  // The swapchain extension is the only device extension requested.
  addDeviceExtensionIfSupported("VK_KHR_swapchain", vk_physical_device, device_extensions);

  VkDeviceCreateInfo device_create_info{};
  device_create_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  device_create_info.flags = 0;
  device_create_info.queueCreateInfoCount = 1;
  device_create_info.pQueueCreateInfos = &device_queue_create_info;
  // Device layers are ignored by current Vulkan loaders; the instance layer covers validation.
  device_create_info.enabledLayerCount = 0;
  device_create_info.ppEnabledLayerNames = nullptr;
  device_create_info.enabledExtensionCount = static_cast<uint32_t>(device_extensions.size());
  device_create_info.ppEnabledExtensionNames = device_extensions.data();
  device_create_info.pEnabledFeatures = &device_features;

  VkDevice vk_device = VK_NULL_HANDLE;
  ZEL_REPORT_VK_STATUS(vkCreateDevice(vk_physical_device, &device_create_info, nullptr, &vk_device));
  if (vk_device == VK_NULL_HANDLE) {
    ZEL_REPORT_FATAL("No VkDevice created or handle not assigned.");
  }
  // The framework refuses shaders that need a feature the device was created without, draw
  // parameters among them: the device has neither shaderDrawParameters nor its extension.
  // Told before the framework starts, this covers every pipeline it builds and reloads.
  zelSetEnabledDeviceFeatures(device_features, VK_FALSE);
  return vk_device;
}

VkQueue getQueue(VkDevice vk_device, uint32_t selected_queue_family_index) {
  VkQueue vk_queue = VK_NULL_HANDLE;
  // Queue 0 is the one queue that createDevice asked for in this family.
  vkGetDeviceQueue(vk_device, selected_queue_family_index, 0, &vk_queue);
  if (vk_queue == VK_NULL_HANDLE) {
    ZEL_REPORT_FATAL("No VkQueue selected or handle not assigned.");
  }
  return vk_queue;
}

// Colour attachment usage, plus transfer source where the surface allows it (screenshots copy
// from the swapchain image).
VkImageUsageFlags swapchainImageUsage(const VkSurfaceCapabilitiesKHR& surface_capabilities) {
  VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if ((surface_capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0) {
    usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  } else {
    // Without the bit the swapchain still serves for drawing; only screenshots are lost, and a
    // headless run then ends in main.
    std::cout << "Warning:  VK_IMAGE_USAGE_TRANSFER_SRC_BIT image usage is not supported" << std::endl;
  }
  return usage;
}

// Fills vulkan.swapchain_create_info in place, so the format, usage and extent chosen here stay
// readable after creation by makeSwapchainConfig, the depth image and the screenshot.
void createSwapchain(VulkanContext& vulkan, const WindowSettings& settings) {
  vulkan.surface_format = selectSurfaceFormat(vulkan.vk_physical_device, vulkan.vk_surface);
  const std::vector<uint32_t> queueFamilyIndices = {vulkan.selected_queue_family_index};
  const VkSurfaceCapabilitiesKHR surface_capabilities =
      getSurfaceCapabilities(vulkan.vk_physical_device, vulkan.vk_surface);
  VkPhysicalDeviceProperties device_properties{};
  vkGetPhysicalDeviceProperties(vulkan.vk_physical_device, &device_properties);

  VkSwapchainCreateInfoKHR& info = vulkan.swapchain_create_info;
  info = VkSwapchainCreateInfoKHR{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.pNext = nullptr;
  info.flags = 0;
  info.surface = vulkan.vk_surface;
  // The surface's minimum image count; the driver may still create more, which swapchainImages
  // reads back.
  info.minImageCount = surface_capabilities.minImageCount;
  info.imageFormat = vulkan.surface_format.format;
  info.imageColorSpace = vulkan.surface_format.colorSpace;
  // chooseSwapchainExtent weighs the window settings against the device limits and the surface
  // capabilities.
  info.imageExtent = chooseSwapchainExtent(settings, device_properties.limits, surface_capabilities);
  info.imageArrayLayers = 1;
  info.imageUsage = swapchainImageUsage(surface_capabilities);
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.queueFamilyIndexCount = 1;
  info.pQueueFamilyIndices = queueFamilyIndices.data();
  info.preTransform = surface_capabilities.currentTransform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // FIFO is the one present mode every Vulkan implementation must support; presents wait for the
  // display's vertical blank, capping the frame rate to it.
  info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
  // Clipping lets the driver skip pixels covered by other windows.
  info.clipped = VK_TRUE;
  info.oldSwapchain = VK_NULL_HANDLE;

  ZEL_REPORT_VK_STATUS(vkCreateSwapchainKHR(vulkan.vk_device, &info, nullptr, &vulkan.vk_swapchain));
  // The index list is local; later readers of the record use its format, usage and extent only.
  info.pQueueFamilyIndices = nullptr;
  if (vulkan.vk_swapchain == VK_NULL_HANDLE) {
    ZEL_REPORT_FATAL("No VkSwapchainKHR created or handle not assigned.");
  }
}

std::vector<VkImage> swapchainImages(VkDevice vk_device, VkSwapchainKHR vk_swapchain) {
  uint32_t swapchain_image_count = 0;
  // Two calls again; the image count may exceed minImageCount, and makeSwapchainConfig builds one
  // composition per image.
  vkGetSwapchainImagesKHR(vk_device, vk_swapchain, &swapchain_image_count, nullptr);
  std::vector<VkImage> swapchain_image_handles(swapchain_image_count);
  vkGetSwapchainImagesKHR(vk_device, vk_swapchain, &swapchain_image_count, swapchain_image_handles.data());
  return swapchain_image_handles;
}

}  // namespace

void printGlfwError(int error, const char* description) {
  std::cout << "GLFW error " << error << ": " << description << std::endl;
}

GLFWwindow* createGameWindow(const WindowSettings& settings) {
  // Installed before glfwInit, so initialization failures are printed too.
  glfwSetErrorCallback(printGlfwError);
  if (glfwInit() == GLFW_FALSE) {
    ZEL_REPORT_FATAL("Failed to init GLFW");
  }
  // No OpenGL context: glfwCreateWindowSurface fails on a window that has one.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  // A fixed-size window: the swapchain is created once and never rebuilt for a new extent.
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  // A monitor makes the window fullscreen on the primary display at the settings size; null makes
  // a windowed one.
  GLFWmonitor* monitor = settings.fullscreen ? glfwGetPrimaryMonitor() : nullptr;
  // The long values are narrowed to int here; main checks the size against the window system range
  // first.
  GLFWwindow* window = glfwCreateWindow(static_cast<int>(settings.width), static_cast<int>(settings.height),
                                        settings.title.c_str(), monitor, nullptr);
  if (window == nullptr) {
    ZEL_REPORT_FATAL("Failed to create a window of " << settings.width << " x " << settings.height
                                                     << " pixels. Check the width and height in the window settings.");
  }
  return window;
}

// Each step takes the handles of the steps before it, so the order cannot change: instance,
// surface, physical device, queue family, device, queue, swapchain and its images.
VulkanContext startVulkan(GLFWwindow* window, const WindowSettings& settings) {
  VulkanContext vulkan;
  vulkan.vk_instance = createInstance();
  vulkan.vk_surface = createSurface(vulkan.vk_instance, window);
  vulkan.vk_physical_device = choosePhysicalDevice(vulkan.vk_instance, vulkan.vk_surface);
  vulkan.selected_queue_family_index = selectQueueFamilyIndex(vulkan.vk_physical_device, vulkan.vk_surface);
  vulkan.vk_device = createDevice(vulkan.vk_physical_device, vulkan.selected_queue_family_index);
  vulkan.vk_queue = getQueue(vulkan.vk_device, vulkan.selected_queue_family_index);
  createSwapchain(vulkan, settings);
  vulkan.swapchain_image_handles = swapchainImages(vulkan.vk_device, vulkan.vk_swapchain);
  return vulkan;
}

// Destroys in reverse creation order: swapchain before device, surface before instance, and the
// window only after the surface made from it; glfwTerminate comes last.
void tearDownVulkan(const VulkanContext& vulkan, GLFWwindow* window) {
  vkDestroySwapchainKHR(vulkan.vk_device, vulkan.vk_swapchain, nullptr);
  vkDestroyDevice(vulkan.vk_device, nullptr);
  vkDestroySurfaceKHR(vulkan.vk_instance, vulkan.vk_surface, nullptr);
  vkDestroyInstance(vulkan.vk_instance, nullptr);
  glfwDestroyWindow(window);
  glfwTerminate();
}
