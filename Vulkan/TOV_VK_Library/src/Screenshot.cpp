// Reading a swapchain image back from the GPU and saving it as a PPM file.
#include "FileWriting.h"
#include "PpmWriter.h"
#include "Utils.h"

#include <vulkan/vulkan.hpp>

#include <optional>
#include <sstream>

// Returns the lowest index whose bit is set in memoryTypeBits and whose flags include every
// required flag; ends the program when none does.
uint32_t tovFindMemoryTypeIndex(uint32_t memoryTypeBits, VkPhysicalDevice physicalDevice,
                                VkMemoryPropertyFlags requiredFlags) {
  VkPhysicalDeviceMemoryProperties memoryProperties{};
  vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memoryProperties);
  for (uint32_t i = 0; i < memoryProperties.memoryTypeCount; ++i) {
    // Bit i marks type i as usable: with memoryTypeBits 0b0110 only types 1 and 2 are tested.
    if ((memoryTypeBits & (1u << i)) != 0 &&
        (memoryProperties.memoryTypes[i].propertyFlags & requiredFlags) == requiredFlags) {
      return i;
    }
  }
  ZEL_REPORT_FATAL("ERROR: Couldn't find suitable memory.");
}

namespace {

// Everything one screenshot makes, released in a fixed order however far the screenshot got.
struct ScreenshotObjects {
  // Every handle starts null, so the destructor releases only what a step has made.
  explicit ScreenshotObjects(VkDevice device) : device(device) {}
  ScreenshotObjects(const ScreenshotObjects&) = delete;
  ScreenshotObjects& operator=(const ScreenshotObjects&) = delete;

  // The command buffer is freed before its pool is destroyed, and the memory is unmapped before it
  // is freed; each null handle is skipped.
  ~ScreenshotObjects() {
    if (fence != VK_NULL_HANDLE) {
      vkDestroyFence(device, fence, nullptr);
    }
    if (commandBuffer != VK_NULL_HANDLE) {
      vkFreeCommandBuffers(device, commandPool, 1, &commandBuffer);
    }
    if (mapped != nullptr) {
      vkUnmapMemory(device, memory);
    }
    if (memory != VK_NULL_HANDLE) {
      vkFreeMemory(device, memory, nullptr);
    }
    if (image != VK_NULL_HANDLE) {
      vkDestroyImage(device, image, nullptr);
    }
    if (commandPool != VK_NULL_HANDLE) {
      vkDestroyCommandPool(device, commandPool, nullptr);
    }
  }

  VkDevice device;
  VkCommandPool commandPool = VK_NULL_HANDLE;
  VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkFence fence = VK_NULL_HANDLE;
  // Non-null only after mapping has succeeded, which tells the destructor to unmap.
  void* mapped = nullptr;
};

// Both overloads return false, so a step can return the warning and stop the chain of steps.
bool screenshotFailed(const std::string& step) {
  ZEL_REPORT_WARNING("Screenshot not saved: " << step << " failed");
  return false;
}

bool screenshotFailed(const TovFileFailure& failure) {
  ZEL_REPORT_WARNING("Screenshot not saved: " << failure.step << " failed: " << failure.reason);
  return false;
}

// The format's name as Vulkan-Hpp gives it; a value the headers do not know, by its number.
std::string formatName(VkFormat format) {
  const std::string name = vk::to_string(static_cast<vk::Format>(format));
  // A prefix test: the name counts as unknown when it begins with "invalid"; an unknown value 1234
  // then reads "VkFormat 1234".
  return name.rfind("invalid", 0) == 0 ? "VkFormat " + std::to_string(format) : name;
}

// Refused before anything is made: the copy into the destination image is valid only for
// formats of its texel size, and only the known layouts can be turned into 8-bit RGB.
bool screenshotOfUnsupportedFormat(VkFormat format) {
  ZEL_REPORT_WARNING("Screenshot not saved: the image format " << formatName(format)
                                                                << " has no conversion to 8-bit RGB");
  return false;
}

// Covers the color aspect of mip level 0 and layer 0 only, between transfer stages on both sides.
void recordColorImageBarrier(VkCommandBuffer commandBuffer, VkImage image, VkAccessFlags srcAccess,
                             VkAccessFlags dstAccess, VkImageLayout oldLayout, VkImageLayout newLayout) {
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  barrier.srcAccessMask = srcAccess;
  barrier.dstAccessMask = dstAccess;
  barrier.oldLayout = oldLayout;
  barrier.newLayout = newLayout;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                       0, nullptr, 1, &barrier);
}

// Linear tiling lets the host read the rows through the layout vkGetImageSubresourceLayout
// reports; R8G8B8A8_UNORM gives four bytes per texel.
VkResult createLinearImage(VkDevice device, uint32_t width, uint32_t height, VkImage& image) {
  VkImageCreateInfo createInfo{};
  createInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  createInfo.imageType = VK_IMAGE_TYPE_2D;
  createInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
  createInfo.extent = {width, height, 1};
  createInfo.mipLevels = 1;
  createInfo.arrayLayers = 1;
  createInfo.samples = VK_SAMPLE_COUNT_1_BIT;
  createInfo.tiling = VK_IMAGE_TILING_LINEAR;
  createInfo.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  createInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  createInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  return vkCreateImage(device, &createInfo, nullptr, &image);
}

void recordImageCopy(VkCommandBuffer commandBuffer, VkImage source, VkImage destination, uint32_t width,
                     uint32_t height) {
  VkImageCopy region{};
  // Mip level 0 and one layer at offset zero, so the whole width by height area is copied.
  region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.extent = {width, height, 1};
  // The layouts named here must match what the barriers recorded before the copy set.
  vkCmdCopyImage(commandBuffer, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

// The steps of a screenshot, in order. Each makes or records one part of the read-back and, when
// that fails, warns which step failed and returns false; what was made stays in made.

bool createCommandPool(ScreenshotObjects& made, uint32_t queueFamilyIndex) {
  VkCommandPoolCreateInfo poolInfo{};
  poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  poolInfo.queueFamilyIndex = queueFamilyIndex;
  const VkResult result = vkCreateCommandPool(made.device, &poolInfo, nullptr, &made.commandPool);
  ZEL_REPORT_VK_FAILURE(result);
  if (result != VK_SUCCESS) {
    // The handle is reset so the destructor never destroys what a failed call may have left in it.
    made.commandPool = VK_NULL_HANDLE;
    return screenshotFailed("creating the command pool");
  }
  return true;
}

bool allocateCommandBuffer(ScreenshotObjects& made) {
  VkCommandBufferAllocateInfo allocateInfo{};
  allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  allocateInfo.commandPool = made.commandPool;
  allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  allocateInfo.commandBufferCount = 1;
  const VkResult result = vkAllocateCommandBuffers(made.device, &allocateInfo, &made.commandBuffer);
  ZEL_REPORT_VK_STATUS(result);
  if (result != VK_SUCCESS) {
    // Reset so the destructor does not free a buffer that was never allocated.
    made.commandBuffer = VK_NULL_HANDLE;
    return screenshotFailed("allocating the command buffer");
  }
  return true;
}

// Begins the commands with the given image leaving the presentation layout for the copy.
bool beginCopyCommands(ScreenshotObjects& made, VkImage image) {
  VkCommandBufferBeginInfo beginInfo{};
  beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  const VkResult result = vkBeginCommandBuffer(made.commandBuffer, &beginInfo);
  ZEL_REPORT_VK_FAILURE(result);
  if (result != VK_SUCCESS) {
    return screenshotFailed("beginning the command buffer");
  }
  // The image is taken to be in the presentation layout when the commands run; the barrier makes
  // it a copy source.
  recordColorImageBarrier(made.commandBuffer, image, VK_ACCESS_MEMORY_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                          VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  return true;
}

bool createDestinationImage(ScreenshotObjects& made, uint32_t width, uint32_t height) {
  // Only the handle is needed while recording, so the destination may be made after recording has
  // begun.
  const VkResult result = createLinearImage(made.device, width, height, made.image);
  ZEL_REPORT_VK_STATUS(result);
  if (result != VK_SUCCESS) {
    made.image = VK_NULL_HANDLE;
    return screenshotFailed("creating the destination image");
  }
  return true;
}

bool allocateAndBindDestinationMemory(ScreenshotObjects& made, VkPhysicalDevice physicalDevice) {
  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(made.device, made.image, &requirements);
  VkMemoryAllocateInfo memoryInfo{};
  memoryInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  memoryInfo.allocationSize = requirements.size;
  // Host-visible and coherent memory is read through the mapping with no flush or invalidate; no
  // such type ends the program.
  memoryInfo.memoryTypeIndex =
      tovFindMemoryTypeIndex(requirements.memoryTypeBits, physicalDevice,
                             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  VkResult result = vkAllocateMemory(made.device, &memoryInfo, nullptr, &made.memory);
  ZEL_REPORT_VK_STATUS(result);
  if (result != VK_SUCCESS) {
    made.memory = VK_NULL_HANDLE;
    return screenshotFailed("allocating the destination memory");
  }
  result = vkBindImageMemory(made.device, made.image, made.memory, 0);
  ZEL_REPORT_VK_STATUS(result);
  if (result != VK_SUCCESS) {
    // The memory stays set, and the destructor frees it.
    return screenshotFailed("binding the destination memory");
  }
  return true;
}

// Records the copy into the destination image, which then becomes readable by the host, and
// the given image's return to the presentation layout; then ends the commands.
bool endCopyCommands(ScreenshotObjects& made, VkImage image, uint32_t width, uint32_t height) {
  // UNDEFINED drops the new image's contents, which the copy overwrites; nothing has touched it
  // before, so the source access is 0.
  recordColorImageBarrier(made.commandBuffer, made.image, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                          VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  recordImageCopy(made.commandBuffer, image, made.image, width, height);
  // GENERAL with memory read access leaves the linear image ready for the host to read after the
  // wait.
  recordColorImageBarrier(made.commandBuffer, made.image, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_MEMORY_READ_BIT,
                          VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL);
  // Returns the given image to the presentation layout.
  recordColorImageBarrier(made.commandBuffer, image, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_MEMORY_READ_BIT,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  const VkResult result = vkEndCommandBuffer(made.commandBuffer);
  ZEL_REPORT_VK_FAILURE(result);
  if (result != VK_SUCCESS) {
    return screenshotFailed("ending the command buffer");
  }
  return true;
}

bool createFence(ScreenshotObjects& made) {
  VkFenceCreateInfo fenceInfo{};
  fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  // Created unsignaled; the submit signals it once the copy has run.
  const VkResult result = vkCreateFence(made.device, &fenceInfo, nullptr, &made.fence);
  ZEL_REPORT_VK_STATUS(result);
  if (result != VK_SUCCESS) {
    made.fence = VK_NULL_HANDLE;
    return screenshotFailed("creating the fence");
  }
  return true;
}

bool submitCopyAndWait(ScreenshotObjects& made, VkQueue queue) {
  VkSubmitInfo submitInfo{};
  submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submitInfo.commandBufferCount = 1;
  submitInfo.pCommandBuffers = &made.commandBuffer;
  const VkResult result = vkQueueSubmit(queue, 1, &submitInfo, made.fence);
  ZEL_REPORT_VK_STATUS(result);
  if (result != VK_SUCCESS) {
    return screenshotFailed("submitting the copy");
  }
  // A failed wait leaves every object valid; the copy is read as far as the device got.
  ZEL_REPORT_VK_STATUS(vkWaitForFences(made.device, 1, &made.fence, VK_TRUE, UINT64_MAX));
  return true;
}

bool mapDestinationMemory(ScreenshotObjects& made) {
  // VK_WHOLE_SIZE maps the allocation from offset 0 to its end.
  const VkResult result = vkMapMemory(made.device, made.memory, 0, VK_WHOLE_SIZE, 0, &made.mapped);
  ZEL_REPORT_VK_STATUS(result);
  if (result != VK_SUCCESS) {
    made.mapped = nullptr;
    return screenshotFailed("mapping the destination memory");
  }
  return true;
}

// Writes the mapped texels as the PPM file at path.
bool writePpmFile(const std::string& path, const ScreenshotObjects& made, uint32_t width, uint32_t height,
                  TovTexelLayout texelLayout) {
  const VkImageSubresource subresource{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
  VkSubresourceLayout layout{};
  // The offset and rowPitch of the linear image; rowPitch may exceed width * 4.
  vkGetImageSubresourceLayout(made.device, made.image, &subresource, &layout);
  std::ostringstream ppm;
  tovWritePpm(ppm, static_cast<const uint8_t*>(made.mapped) + layout.offset, width, height, layout.rowPitch,
              texelLayout);
  // The whole PPM is built in memory first and handed to tovWriteFile at once; a failure there
  // warns and reports false.
  if (const std::optional<TovFileFailure> failure = tovWriteFile(path, ppm.str())) {
    return screenshotFailed(*failure);
  }
  std::cout << "Screenshot saved to disk" << std::endl;
  return true;
}

// An empty base name, as an option without its value gives, falls back to the default name
// rather than making the hidden file ".ppm".
std::string screenshotPath(const std::string& fileName) {
  // "shot" gives "shot.ppm", and "" gives "screenshot.ppm".
  return (fileName.empty() ? std::string("screenshot") : fileName) + ".ppm";
}

}  // namespace

bool tovSaveScreenshot(std::string fileName, VkImage image, uint32_t width, uint32_t height, VkFormat imageFormat,
                       VkDevice device, VkPhysicalDevice physicalDevice, VkQueue queue, uint32_t queueFamilyIndex) {
  // An unsupported format is refused before any Vulkan object is made.
  const std::optional<TovTexelLayout> texelLayout = tovTexelLayoutOf(imageFormat);
  if (!texelLayout) {
    return screenshotOfUnsupportedFormat(imageFormat);
  }
  // Destroyed when the function returns, however far the chain got, and after the wait has
  // finished any submitted copy.
  ScreenshotObjects made(device);
  // && stops at the first false, and the order matters: pool before buffer, begin before
  // recording, memory bound before the copy is ended, fence before submit, wait before map. True
  // only once the file is written.
  return createCommandPool(made, queueFamilyIndex) && allocateCommandBuffer(made) && beginCopyCommands(made, image) &&
         createDestinationImage(made, width, height) && allocateAndBindDestinationMemory(made, physicalDevice) &&
         endCopyCommands(made, image, width, height) && createFence(made) && submitCopyAndWait(made, queue) &&
         mapDestinationMemory(made) && writePpmFile(screenshotPath(fileName), made, width, height, *texelLayout);
}
