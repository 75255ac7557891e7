// Recording helpers for tests that move data on the device outside the framework's frame cycle.
#pragma once

#include "VulkanTestContext.h"

#include <functional>

// Records commands into a command buffer of its own (queue family 0), submits it to the
// context's queue and waits until the queue is idle; the command pool is destroyed again.
void runOneTimeCommands(const VulkanTestContext& context, const std::function<void(VkCommandBuffer)>& record);

// Records a barrier that moves the first level and layer of a colour image from one layout to
// another, ordering the earlier stage and access before the later ones.
void recordColorLayoutChange(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to,
                             VkPipelineStageFlags srcStage, VkAccessFlags srcAccess, VkPipelineStageFlags dstStage,
                             VkAccessFlags dstAccess);
