/*
 * Reads back one pixel from an image that is waiting to be presented. It waits for the queue and
 * then, in a single submission, turns the image into a copy source, copies the pixel into a 4-byte
 * host-visible buffer, and returns the image to the presentation layout.
 */
#include "ReadBack.h"

#include "HostVisibleBuffer.h"
#include "OneTimeCommands.h"
#include "VulkanCheck.h"

#include <algorithm>

std::array<uint8_t, 4> readPresentedPixel(const VulkanTestContext& context, VkImage image, int32_t x, int32_t y) {
  // The wait ensures the frame's own writes to the image are finished before the copy is recorded
  // and submitted.
  checkVk(vkQueueWaitIdle(context.queue), "vkQueueWaitIdle");
  // The 4 bytes hold one pixel of a 4-byte colour format.
  HostVisibleBuffer readBack(context, 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  runOneTimeCommands(context, [&](VkCommandBuffer commands) {
    recordColorLayoutChange(commands, image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    VkBufferImageCopy region{};
    // Colour aspect, mip level 0, starting at layer 0, with 1 layer.
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {x, y, 0};
    region.imageExtent = {1, 1, 1};
    vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readBack.handle(), 1, &region);
    // The image goes back to the presentation layout, so the caller can still present it. Nothing
    // later in this submission waits on the barrier, so its destination access is 0.
    recordColorLayoutChange(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                            VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                            VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);
  });
  const std::vector<uint8_t> bytes = readBack.read();
  std::array<uint8_t, 4> pixel{};
  std::copy_n(bytes.begin(), pixel.size(), pixel.begin());
  return pixel;
}
