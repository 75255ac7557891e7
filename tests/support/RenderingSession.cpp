#include "RenderingSession.h"

#include <cstring>
#include <stdexcept>

namespace {

void check(VkResult result, const char* what) {
  if (result != VK_SUCCESS) {
    throw std::runtime_error(std::string(what) + " failed: " + zelResultToString(result));
  }
}

uint32_t hostVisibleMemoryType(VkPhysicalDevice physicalDevice, uint32_t allowedTypes) {
  VkPhysicalDeviceMemoryProperties properties;
  vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
  const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
    if ((allowedTypes & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & wanted) == wanted) {
      return i;
    }
  }
  throw std::runtime_error("no host-visible memory type");
}

VkImageMemoryBarrier layoutChange(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
                                  VkAccessFlags dstAccess) {
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  barrier.srcAccessMask = srcAccess;
  barrier.dstAccessMask = dstAccess;
  barrier.oldLayout = from;
  barrier.newLayout = to;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  return barrier;
}

}  // namespace

RenderingSession::RenderingSession(const RenderingSessionOptions& options)
    : context_(std::make_unique<VulkanTestContext>()) {
  VulkanTestContext& ctx = *context_;
  ZelSwapchainConfig config = ctx.colorOnlyConfig(options.clearColor);
  if (options.withDepthAttachment) {
    depthImage_ = zelCreateDeviceLocalImageWithBackingMemory(ctx.physicalDevice, ctx.device, ctx.extent.width,
                                                             ctx.extent.height, VK_FORMAT_D32_SFLOAT,
                                                             VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    for (ZelSwapchainFramebufferComposition& composition : config.swapchainImages) {
      ZelSwapchainImageDetails& depth = composition.depthAttachmentImageDetails;
      depth.imageHandle = depthImage_;
      depth.imageFormat = VK_FORMAT_D32_SFLOAT;
      depth.imageUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
      depth.clearValue.depthStencil = {1.0f, 0};
    }
  }
  zelInitFramework(ctx.instance, ctx.surface, ctx.physicalDevice, ctx.device, ctx.queue, config);
}

RenderingSession::~RenderingSession() {
  if (!finished_ && zelIsInitialized()) {
    finish();
  }
}

std::vector<std::string> RenderingSession::finish() {
  finished_ = true;
  VulkanTestContext& ctx = *context_;
  if (depthImage_ != VK_NULL_HANDLE) {
    zelDestroyImageAndItsBackingMemory(depthImage_);
    depthImage_ = VK_NULL_HANDLE;
  }
  zelDestroyFramework();
  vkDeviceWaitIdle(ctx.device);
  vkDestroySwapchainKHR(ctx.device, ctx.swapchain, nullptr);
  ctx.swapchain = VK_NULL_HANDLE;
  vkDestroyDevice(ctx.device, nullptr);
  ctx.device = VK_NULL_HANDLE;
  return ctx.validationMessages();
}

Bgra RenderingSession::renderFrame(const std::function<void(VkCommandBuffer)>& record) {
  zelWaitForSwapchainImage();
  zelStartRecordingCommands();
  record(zelGetCurrentCommandBuffer());
  zelEndRecordingCommands();
  const Bgra pixel = readCentrePixel(context_->swapchainImages.at(zelGetCurrentSwapchainImageIndex()));
  zelPresentSwapchainImage();
  return pixel;
}

Bgra RenderingSession::readCentrePixel(VkImage image) {
  const VkDevice device = context_->device;
  check(vkQueueWaitIdle(context_->queue), "vkQueueWaitIdle");

  VkBufferCreateInfo bufferInfo{};
  bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  bufferInfo.size = 4;
  bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  VkBuffer buffer;
  check(vkCreateBuffer(device, &bufferInfo, nullptr, &buffer), "vkCreateBuffer");
  VkMemoryRequirements requirements;
  vkGetBufferMemoryRequirements(device, buffer, &requirements);
  VkMemoryAllocateInfo allocateInfo{};
  allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocateInfo.allocationSize = requirements.size;
  allocateInfo.memoryTypeIndex = hostVisibleMemoryType(context_->physicalDevice, requirements.memoryTypeBits);
  VkDeviceMemory memory;
  check(vkAllocateMemory(device, &allocateInfo, nullptr, &memory), "vkAllocateMemory");
  check(vkBindBufferMemory(device, buffer, memory, 0), "vkBindBufferMemory");

  VkCommandPoolCreateInfo poolInfo{};
  poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  poolInfo.queueFamilyIndex = 0;
  VkCommandPool pool;
  check(vkCreateCommandPool(device, &poolInfo, nullptr, &pool), "vkCreateCommandPool");
  VkCommandBufferAllocateInfo commandInfo{};
  commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  commandInfo.commandPool = pool;
  commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  commandInfo.commandBufferCount = 1;
  VkCommandBuffer commands;
  check(vkAllocateCommandBuffers(device, &commandInfo, &commands), "vkAllocateCommandBuffers");

  VkCommandBufferBeginInfo beginInfo{};
  beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  check(vkBeginCommandBuffer(commands, &beginInfo), "vkBeginCommandBuffer");
  const VkImageMemoryBarrier toTransfer =
      layoutChange(image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                   VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                       nullptr, 0, nullptr, 1, &toTransfer);
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageOffset = {static_cast<int32_t>(context_->extent.width / 2),
                        static_cast<int32_t>(context_->extent.height / 2), 0};
  region.imageExtent = {1, 1, 1};
  vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
  const VkImageMemoryBarrier backToPresent =
      layoutChange(image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                   VK_ACCESS_TRANSFER_READ_BIT, 0);
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr,
                       0, nullptr, 1, &backToPresent);
  check(vkEndCommandBuffer(commands), "vkEndCommandBuffer");

  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commands;
  check(vkQueueSubmit(context_->queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit");
  check(vkQueueWaitIdle(context_->queue), "vkQueueWaitIdle");

  Bgra pixel{};
  void* mapped = nullptr;
  check(vkMapMemory(device, memory, 0, 4, 0, &mapped), "vkMapMemory");
  std::memcpy(&pixel, mapped, 4);
  vkUnmapMemory(device, memory);
  vkDestroyCommandPool(device, pool, nullptr);
  vkDestroyBuffer(device, buffer, nullptr);
  vkFreeMemory(device, memory, nullptr);
  return pixel;
}

std::string fullScreenVertexShader(float z) {
  return "#version 450\n"
         "void main() {\n"
         "  vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
         "  gl_Position = vec4(corners[gl_VertexIndex], " +
         std::to_string(z) + ", 1.0);\n}\n";
}

std::string constantColorFragmentShader(float r, float g, float b, float a) {
  return "#version 450\n"
         "layout(location = 0) out vec4 outColor;\n"
         "void main() { outColor = vec4(" +
         std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ", " + std::to_string(a) +
         "); }\n";
}

ZelPipelineConfig plainPipelineConfig(const char* vertexShader, const char* fragmentShader) {
  ZelPipelineConfig config;
  config.vertexShaderPath = vertexShader;
  config.fragmentShaderPath = fragmentShader;
  config.polygonMode = VK_POLYGON_MODE_FILL;
  config.cullMode = VK_CULL_MODE_NONE;
  return config;
}
