// Destroys a test context's swapchain and device ahead of the context itself, so that objects
// still alive on the device show up as validation messages the test can examine.
#pragma once

#include "VulkanTestContext.h"

#include <string>
#include <vector>

inline std::vector<std::string> destroyDeviceAndCollectValidationMessages(VulkanTestContext& context) {
  if (context.device != VK_NULL_HANDLE) {
    vkDeviceWaitIdle(context.device);
    if (context.swapchain != VK_NULL_HANDLE) {
      vkDestroySwapchainKHR(context.device, context.swapchain, nullptr);
      context.swapchain = VK_NULL_HANDLE;
    }
    vkDestroyDevice(context.device, nullptr);
    context.device = VK_NULL_HANDLE;
  }
  return context.validationMessages();
}
