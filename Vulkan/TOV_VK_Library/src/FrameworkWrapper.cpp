// Starting and stopping the framework on the program's behalf, with the teapot alongside.
#include "Teapot.h"
#include "Utils.h"

bool tovInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, const ZelSwapchainConfig& swapchainConfig) {
  const bool initialized = zelInitFramework(instance, surface, physicalDevice, device, queue, swapchainConfig);
  tovCreateTeapot();
  return initialized;
}

void tovDestroyFramework() {
  tovDestroyTeapot();
  zelDestroyFramework();
}
