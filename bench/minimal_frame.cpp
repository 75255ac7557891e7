// The floor for the headless run: the least a Vulkan program on GLFW does to show one frame.
// Opens an 800 x 800 window, creates an instance, a device on the first GPU's queue family 0 and a
// swapchain, clears one image in a render pass, presents it and exits. No layers, no checks beyond
// the result codes: any failure ends the program with status 1 naming the call.
#include <vulkan/vulkan.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Any VkResult other than VK_SUCCESS prints the call's name and numeric code to stderr and exits
// with status 1, so no caller needs its own error path. Positive codes such as VK_SUBOPTIMAL_KHR
// end the program too.
void check(VkResult result, const char* call) {
  if (result != VK_SUCCESS) {
    std::fprintf(stderr, "%s failed: %d\n", call, static_cast<int>(result));
    std::exit(1);
  }
}

VkInstance createInstance() {
  uint32_t extensionCount = 0;
  // GLFW reports the instance extensions that glfwCreateWindowSurface will need later; they are
  // enabled exactly as returned.
  const char** extensions = glfwGetRequiredInstanceExtensions(&extensionCount);
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &app;
  info.enabledExtensionCount = extensionCount;
  info.ppEnabledExtensionNames = extensions;
  VkInstance instance = VK_NULL_HANDLE;
  check(vkCreateInstance(&info, nullptr, &instance), "vkCreateInstance");
  return instance;
}

VkPhysicalDevice firstPhysicalDevice(VkInstance instance) {
  // The count starts at 1 with a one-slot array, so the call fills in at most the first device.
  // With several GPUs it returns VK_INCOMPLETE, which is accepted here as success.
  uint32_t count = 1;
  VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
  const VkResult result = vkEnumeratePhysicalDevices(instance, &count, &physicalDevice);
  if (result != VK_INCOMPLETE) check(result, "vkEnumeratePhysicalDevices");
  return physicalDevice;
}

VkDevice createDevice(VkPhysicalDevice physicalDevice) {
  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queue{};
  queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  // Family 0 is used both for clearing and for presenting. vkGetDeviceQueue and the command pool
  // in main use the same index, so all three must agree.
  queue.queueFamilyIndex = 0;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  // The swapchain extension is the only device extension; vkCreateSwapchainKHR and
  // vkQueuePresentKHR need it.
  const char* extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
  VkDeviceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue;
  info.enabledExtensionCount = 1;
  info.ppEnabledExtensionNames = &extension;
  VkDevice device = VK_NULL_HANDLE;
  check(vkCreateDevice(physicalDevice, &info, nullptr, &device), "vkCreateDevice");
  return device;
}

VkSurfaceFormatKHR firstSurfaceFormat(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface) {
  uint32_t count = 0;
  // This is the usual two-call pattern: the first call gets the count and the second fills the
  // sized vector. If the list is empty, at(0) throws instead of reading past the end.
  check(vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, nullptr), "surface formats");
  std::vector<VkSurfaceFormatKHR> formats(count);
  check(vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, formats.data()), "surface formats");
  return formats.at(0);
}

VkSwapchainKHR createSwapchain(VkPhysicalDevice physicalDevice, VkDevice device, VkSurfaceKHR surface,
                               VkSurfaceFormatKHR format, VkExtent2D extent) {
  // The extent is the caller's fixed 800 x 800, not capabilities.currentExtent. The window is
  // created non-resizable at that same size.
  VkSurfaceCapabilitiesKHR capabilities;
  check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &capabilities), "surface capabilities");
  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = surface;
  info.minImageCount = capabilities.minImageCount;
  info.imageFormat = format.format;
  info.imageColorSpace = format.colorSpace;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // currentTransform keeps the surface's own orientation. FIFO is the one present mode every
  // Vulkan implementation must support.
  info.preTransform = capabilities.currentTransform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
  info.clipped = VK_TRUE;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  check(vkCreateSwapchainKHR(device, &info, nullptr, &swapchain), "vkCreateSwapchainKHR");
  return swapchain;
}

VkRenderPass createClearingRenderPass(VkDevice device, VkFormat format) {
  VkAttachmentDescription attachment{};
  attachment.format = format;
  attachment.samples = VK_SAMPLE_COUNT_1_BIT;
  // With initialLayout UNDEFINED, the old contents are discarded. The pass clears at load and ends
  // in PRESENT_SRC, so no explicit layout barrier is recorded.
  attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  attachment.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  VkSubpassDescription subpass{};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.colorAttachmentCount = 1;
  subpass.pColorAttachments = &reference;
  VkSubpassDependency dependency{};
  // The submit waits on the acquire semaphore at this same stage, so this dependency keeps the
  // layout change and clear from starting before the image has been acquired.
  dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
  dependency.dstSubpass = 0;
  dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  VkRenderPassCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
  info.attachmentCount = 1;
  info.pAttachments = &attachment;
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  info.dependencyCount = 1;
  info.pDependencies = &dependency;
  VkRenderPass renderPass = VK_NULL_HANDLE;
  check(vkCreateRenderPass(device, &info, nullptr, &renderPass), "vkCreateRenderPass");
  return renderPass;
}

VkImageView createView(VkDevice device, VkImage image, VkFormat format) {
  VkImageViewCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  info.image = image;
  info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  info.format = format;
  // Color aspect only, with one mip level and one layer starting at 0 each, matching the
  // single-layer swapchain images.
  info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkImageView view = VK_NULL_HANDLE;
  check(vkCreateImageView(device, &info, nullptr, &view), "vkCreateImageView");
  return view;
}

VkFramebuffer createFramebuffer(VkDevice device, VkRenderPass renderPass, VkImageView view, VkExtent2D extent) {
  VkFramebufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  info.renderPass = renderPass;
  info.attachmentCount = 1;
  info.pAttachments = &view;
  // The size must match the extent given to the render area in recordClear; both come from the
  // same 800 x 800 value.
  info.width = extent.width;
  info.height = extent.height;
  info.layers = 1;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  check(vkCreateFramebuffer(device, &info, nullptr, &framebuffer), "vkCreateFramebuffer");
  return framebuffer;
}

// Records the clearing render pass into a fresh command buffer from the pool.
VkCommandBuffer recordClear(VkDevice device, VkCommandPool pool, VkRenderPass renderPass, VkFramebuffer framebuffer,
                            VkExtent2D extent) {
  VkCommandBufferAllocateInfo allocation{};
  allocation.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  allocation.commandPool = pool;
  allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  allocation.commandBufferCount = 1;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  check(vkAllocateCommandBuffers(device, &allocation, &commands), "vkAllocateCommandBuffers");
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  // The buffer is submitted exactly once and freed with the pool.
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  check(vkBeginCommandBuffer(commands, &begin), "vkBeginCommandBuffer");
  VkClearValue clear{};
  // RGBA in the attachment's format: full green, blue and alpha, with red at 0.8.
  clear.color = {{0.8f, 1.0f, 1.0f, 1.0f}};
  VkRenderPassBeginInfo pass{};
  pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  pass.renderPass = renderPass;
  pass.framebuffer = framebuffer;
  pass.renderArea = {{0, 0}, extent};
  pass.clearValueCount = 1;
  pass.pClearValues = &clear;
  // No draws are recorded: the load-op clear and the store are the frame's whole work.
  vkCmdBeginRenderPass(commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
  vkCmdEndRenderPass(commands);
  check(vkEndCommandBuffer(commands), "vkEndCommandBuffer");
  return commands;
}

}  // namespace

int main() {
  // Failure here returns 1 with no message, unlike check.
  if (!glfwInit()) return 1;
  // GLFW_NO_API stops GLFW from creating an OpenGL context. A window with a context cannot get a
  // Vulkan surface.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(800, 800, "minimal frame", nullptr, nullptr);
  if (window == nullptr) return 1;
  // Same size as the window; used for the swapchain, the framebuffer and the render area.
  const VkExtent2D extent{800, 800};

  const VkInstance instance = createInstance();
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  check(glfwCreateWindowSurface(instance, window, nullptr, &surface), "glfwCreateWindowSurface");
  const VkPhysicalDevice physicalDevice = firstPhysicalDevice(instance);
  const VkDevice device = createDevice(physicalDevice);
  VkQueue queue = VK_NULL_HANDLE;
  vkGetDeviceQueue(device, 0, 0, &queue);
  const VkSurfaceFormatKHR format = firstSurfaceFormat(physicalDevice, surface);
  const VkSwapchainKHR swapchain = createSwapchain(physicalDevice, device, surface, format, extent);

  VkSemaphoreCreateInfo semaphoreInfo{};

  semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  VkSemaphore acquired = VK_NULL_HANDLE;
  VkSemaphore rendered = VK_NULL_HANDLE;
  // acquired is signalled by vkAcquireNextImageKHR and waited on by the submit. rendered is
  // signalled by the submit and waited on by the present, which orders acquire, clear and present
  // without any fence.
  check(vkCreateSemaphore(device, &semaphoreInfo, nullptr, &acquired), "vkCreateSemaphore");
  check(vkCreateSemaphore(device, &semaphoreInfo, nullptr, &rendered), "vkCreateSemaphore");
  uint32_t imageCount = 0;
  check(vkGetSwapchainImagesKHR(device, swapchain, &imageCount, nullptr), "vkGetSwapchainImagesKHR");
  std::vector<VkImage> images(imageCount);
  check(vkGetSwapchainImagesKHR(device, swapchain, &imageCount, images.data()), "vkGetSwapchainImagesKHR");
  uint32_t imageIndex = 0;
  // A timeout of UINT64_MAX waits without limit. Only imageIndex decides which image gets a view
  // and a framebuffer.
  check(vkAcquireNextImageKHR(device, swapchain, UINT64_MAX, acquired, VK_NULL_HANDLE, &imageIndex),
        "vkAcquireNextImageKHR");

  const VkRenderPass renderPass = createClearingRenderPass(device, format.format);
  // Only the acquired image gets a view and a framebuffer, since a single frame is drawn.
  const VkImageView view = createView(device, images[imageIndex], format.format);
  const VkFramebuffer framebuffer = createFramebuffer(device, renderPass, view, extent);
  VkCommandPoolCreateInfo poolInfo{};
  poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // The pool's flags are zero. The command buffer is never reset or freed alone; destroying the
  // pool releases it.
  poolInfo.queueFamilyIndex = 0;
  VkCommandPool pool = VK_NULL_HANDLE;
  check(vkCreateCommandPool(device, &poolInfo, nullptr, &pool), "vkCreateCommandPool");
  const VkCommandBuffer commands = recordClear(device, pool, renderPass, framebuffer, extent);

  const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.waitSemaphoreCount = 1;
  submit.pWaitSemaphores = &acquired;
  submit.pWaitDstStageMask = &waitStage;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commands;
  submit.signalSemaphoreCount = 1;
  submit.pSignalSemaphores = &rendered;
  check(vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit");
  VkPresentInfoKHR present{};
  present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  present.waitSemaphoreCount = 1;
  present.pWaitSemaphores = &rendered;
  present.swapchainCount = 1;
  present.pSwapchains = &swapchain;
  present.pImageIndices = &imageIndex;
  check(vkQueuePresentKHR(queue, &present), "vkQueuePresentKHR");
  // Waiting for idle before any destroy keeps the command buffer, semaphores and framebuffer from
  // being released while the queue may still use them.
  check(vkDeviceWaitIdle(device), "vkDeviceWaitIdle");

  // Objects are destroyed in roughly reverse order of creation. Swapchain and surface go before
  // device and instance, and the window before glfwTerminate.
  vkDestroyCommandPool(device, pool, nullptr);
  vkDestroyFramebuffer(device, framebuffer, nullptr);
  vkDestroyImageView(device, view, nullptr);
  vkDestroyRenderPass(device, renderPass, nullptr);
  vkDestroySemaphore(device, rendered, nullptr);
  vkDestroySemaphore(device, acquired, nullptr);
  vkDestroySwapchainKHR(device, swapchain, nullptr);
  vkDestroyDevice(device, nullptr);
  vkDestroySurfaceKHR(instance, surface, nullptr);
  vkDestroyInstance(instance, nullptr);
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
