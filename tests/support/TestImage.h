// A 2D image with its own device memory, made with plain Vulkan calls, for tests that need
// attachment images of their own (depth images, colour images outside a swapchain).
#pragma once

#include "VulkanTestContext.h"

#include <deque>

class TestImage {
 public:
  TestImage(const VulkanTestContext& context, VkFormat format, VkImageUsageFlags usage, VkExtent2D extent);
  ~TestImage();
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  VkImage image = VK_NULL_HANDLE;
  VkFormat format;
  VkImageUsageFlags usage;

 private:
  VkDevice device_;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;
};

// A made-up swapchain handle for tests whose fatal reports terminate GLFW: that closes the
// display connection which a real swapchain still needs when it is destroyed. Set-up only
// stores the handle, so it serves tests that never acquire or present.
extern const VkSwapchainKHR kStandInSwapchain;

// One colour-only composition per image, over the stand-in swapchain.
ZelSwapchainConfig standInSwapchainConfig(const std::deque<TestImage>& colorImages, VkExtent2D extent);
