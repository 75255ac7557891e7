// The game's window and Vulkan start-up (instance, surface, device, queue, swapchain) and
// their teardown. Every failed step ends the program through a fatal report.
#pragma once

#include "Settings.h"

#include <vector>

// GLFW's error callback: one unprefixed line per error; the program goes on.
void printGlfwError(int error, const char* description);

// Initialises GLFW (with printGlfwError registered first) and opens the game's window; the
// settings' width and height must lie in windowSystemSizeRange().
GLFWwindow* createGameWindow(const WindowSettings& settings);

struct VulkanContext {
  VkInstance vk_instance = VK_NULL_HANDLE;
  VkSurfaceKHR vk_surface = VK_NULL_HANDLE;
  VkPhysicalDevice vk_physical_device = VK_NULL_HANDLE;
  VkDevice vk_device = VK_NULL_HANDLE;
  VkQueue vk_queue = VK_NULL_HANDLE;
  VkSwapchainKHR vk_swapchain = VK_NULL_HANDLE;
  uint32_t selected_queue_family_index = 0;
  VkSurfaceFormatKHR surface_format = {};
  VkSwapchainCreateInfoKHR swapchain_create_info = {};
  std::vector<VkImage> swapchain_image_handles;
};

// Creates instance, surface, device, queue and a FIFO swapchain whose extent
// chooseSwapchainExtent gives for the settings, the device and the surface.
VulkanContext startVulkan(GLFWwindow* window, const WindowSettings& settings);

// Destroys what startVulkan made, then the window, and terminates GLFW.
void tearDownVulkan(const VulkanContext& vulkan, GLFWwindow* window);
