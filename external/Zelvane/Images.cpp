// Two-dimensional device-local images whose backing memory the framework owns.
#include "ZelvaneMemoryState.h"
#include "ZelvaneState.h"

#include <algorithm>
#include <cmath>

// The count of levels in a full mip chain, halving down to 1x1: floor(log2 of the larger side) +
// 1. For 1920 x 1080, log2(1920) is about 10.9, so 10 + 1 = 11 levels; a 1 x 1 image gets 1.
uint32_t zelFullMipLevelCount(uint32_t width, uint32_t height) {
  return static_cast<uint32_t>(std::floor(std::log2(static_cast<double>(std::max(width, height))))) + 1;
}

// Makes a 2D, single-sample, optimally tiled image with a full mip chain and exclusive sharing,
// and gives it its own allocation of device-local memory. The allocation is recorded under the
// image so that zelDestroyImageAndItsBackingMemory can find and free it later.
VkImage zelCreateDeviceLocalImageWithBackingMemory(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t width,
                                                   uint32_t height, VkFormat format, VkImageUsageFlags usage,
                                                   uint32_t arrayLayers, VkImageCreateFlags flags) {
  // An empty image has no mip levels and Vulkan accepts none.
  if (width == 0 || height == 0) {
    ZEL_REPORT_FATAL("Cannot create an image of " << width << " x " << height
                                                  << " texels: both width and height must be at least 1");
  }
  const vk::Device vkDevice(device);
  vk::ImageCreateInfo createInfo;
  createInfo.setFlags(vk::ImageCreateFlags(flags))
      .setImageType(vk::ImageType::e2D)
      .setFormat(vk::Format(format))
      .setExtent(vk::Extent3D(width, height, 1))
      .setMipLevels(zelFullMipLevelCount(width, height))
      .setArrayLayers(arrayLayers)
      .setSamples(vk::SampleCountFlagBits::e1)
      .setTiling(vk::ImageTiling::eOptimal)
      .setUsage(vk::ImageUsageFlags(usage))
      .setSharingMode(vk::SharingMode::eExclusive)
      .setInitialLayout(vk::ImageLayout::eUndefined);
  // The image must exist before its memory requirements can be queried, so creation comes before
  // allocation.
  const vk::Image image = vkDevice.createImage(createInfo);
  const vk::MemoryRequirements memoryRequirements = vkDevice.getImageMemoryRequirements(image);
  const vk::MemoryAllocateInfo memoryAllocInfo(
      memoryRequirements.size,
      zelChooseMemoryTypeIndex(physicalDevice, static_cast<VkMemoryRequirements>(memoryRequirements)));
  vk::UniqueDeviceMemory memory = vkDevice.allocateMemoryUnique(memoryAllocInfo);
  // The allocation is sized from this image's own requirements and belongs to it alone, so it is
  // bound at offset 0.
  vkDevice.bindImageMemory(image, *memory, 0);
  // The map takes ownership of the allocation; it stays alive until the entry is erased.
  mImageMemories[static_cast<VkImage>(image)] = std::move(memory);
  return image;
}

// One array layer and no create flags.
VkImage zelCreateDeviceLocalImageWithBackingMemory(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t width,
                                                   uint32_t height, VkFormat format, VkImageUsageFlags usage) {
  return zelCreateDeviceLocalImageWithBackingMemory(physicalDevice, device, width, height, format, usage, 1, 0);
}

// Uses the framework's own physical and logical device, so it may only run between initialization
// and destruction.
VkImage zelCreateDeviceLocalImageWithBackingMemory(uint32_t width, uint32_t height, VkFormat format,
                                                   VkImageUsageFlags usage) {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedBeforeUse);
  return zelCreateDeviceLocalImageWithBackingMemory(mPhysicalDevice, mDevice, width, height, format, usage);
}

VkImage zelCreateDeviceLocalImageWithBackingMemory(uint32_t width, uint32_t height, VkFormat format,
                                                   VkImageUsageFlags usage, uint32_t arrayLayers,
                                                   VkImageCreateFlags flags) {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedBeforeUse);
  return zelCreateDeviceLocalImageWithBackingMemory(mPhysicalDevice, mDevice, width, height, format, usage,
                                                    arrayLayers, flags);
}

// Erasing the map entry frees the image's memory through its owner, and then the image itself is
// destroyed. An image that has no entry is still destroyed after the warning, and its memory is
// left alone.
void zelDestroyImageAndItsBackingMemory(VkImage image) {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedAfterDestroy);
  if (image == VK_NULL_HANDLE) {
    ZEL_REPORT_FATAL("Invalid image handle passed to zelDestroyImageAndItsBackingMemory(...)");
  }
  const auto entry = mImageMemories.find(image);
  if (entry != mImageMemories.end()) {
    mImageMemories.erase(entry);
  } else {
    ZEL_REPORT_WARNING(
        "VkDeviceMemory for the given VkImage not found. Are you sure that you have created this buffer with "
        "zelCreateDeviceLocalImageWithBackingMemory(...)? Are you sure that you haven't already destroyed this "
        "VkImage?");
  }
  vkDestroyImage(mDevice, image, nullptr);
}
