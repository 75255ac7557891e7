/*
 * Gives tests a way to run commands on the device outside the framework. runOneTimeCommands builds
 * a throw-away pool and primary buffer, lets the caller record into it, then submits and blocks
 * until the queue is idle before destroying the pool. recordColorLayoutChange supplies the image
 * barriers that such recordings use around copies.
 */
#include "OneTimeCommands.h"

#include "VulkanCheck.h"

void runOneTimeCommands(const VulkanTestContext& context, const std::function<void(VkCommandBuffer)>& record) {
  VkCommandPoolCreateInfo poolInfo{};
  poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // Family 0 is assumed to be the family of context.queue.
  poolInfo.queueFamilyIndex = 0;
  VkCommandPool pool = VK_NULL_HANDLE;
  checkVk(vkCreateCommandPool(context.device, &poolInfo, nullptr, &pool), "vkCreateCommandPool");
  try {
    VkCommandBufferAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = pool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    // The command buffer belongs to the pool, so destroying the pool frees it too.
    checkVk(vkAllocateCommandBuffers(context.device, &allocateInfo, &commands), "vkAllocateCommandBuffers");

    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    checkVk(vkBeginCommandBuffer(commands, &beginInfo), "vkBeginCommandBuffer");
    // Anything record throws reaches the catch below, so the pool is destroyed before the
    // exception goes on.
    record(commands);
    checkVk(vkEndCommandBuffer(commands), "vkEndCommandBuffer");

    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    checkVk(vkQueueSubmit(context.queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit");
    // Waiting for the queue to be idle ensures the command buffer is no longer in use when its
    // pool is destroyed. It also lets the caller read results right away.
    checkVk(vkQueueWaitIdle(context.queue), "vkQueueWaitIdle");
  } catch (...) {
    vkDestroyCommandPool(context.device, pool, nullptr);
    throw;
  }
  vkDestroyCommandPool(context.device, pool, nullptr);
}

void recordColorLayoutChange(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to,
                             VkPipelineStageFlags srcStage, VkAccessFlags srcAccess, VkPipelineStageFlags dstStage,
                             VkAccessFlags dstAccess) {
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  barrier.srcAccessMask = srcAccess;
  barrier.dstAccessMask = dstAccess;
  barrier.oldLayout = from;
  barrier.newLayout = to;
  // With both families ignored, the barrier only changes the layout and does not move the image
  // between queue families.
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  // Colour aspect, starting at level 0 with 1 level and at layer 0 with 1 layer.
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdPipelineBarrier(commands, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}
