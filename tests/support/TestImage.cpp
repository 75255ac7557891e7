/*
 * Creates a 2D single-mip image in device-local memory for tests, and builds a swapchain
 * configuration over a set of such images without acquiring from a real swapchain. TestImage owns
 * its image and memory and frees both when destroyed.
 */
#include "TestImage.h"

#include "VulkanCheck.h"

namespace {

// Returns the lowest memory type index whose bit is set in allowedTypes and that is device-local;
// for allowedTypes 0b0110 only types 1 and 2 are tried. Throws when none qualifies, which ends the
// constructor.
uint32_t deviceLocalMemoryType(VkPhysicalDevice physicalDevice, uint32_t allowedTypes) {
  VkPhysicalDeviceMemoryProperties properties{};
  vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
  for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
    const bool allowed = (allowedTypes & (1u << i)) != 0;
    if (allowed && (properties.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0) {
      return i;
    }
  }
  throw std::runtime_error("no device-local memory type for a test image");
}

}  // namespace

TestImage::TestImage(const VulkanTestContext& context, VkFormat imageFormat, VkImageUsageFlags imageUsage,
                     VkExtent2D extent)
    : format(imageFormat), usage(imageUsage), device_(context.device) {
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {extent.width, extent.height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // With an undefined initial layout the contents are undefined until the first use transitions
  // the image.
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  checkVk(vkCreateImage(device_, &info, nullptr, &image), "vkCreateImage");

  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(device_, image, &requirements);
  VkMemoryAllocateInfo allocation{};
  allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocation.allocationSize = requirements.size;
  allocation.memoryTypeIndex = deviceLocalMemoryType(context.physicalDevice, requirements.memoryTypeBits);
  checkVk(vkAllocateMemory(device_, &allocation, nullptr, &memory_), "vkAllocateMemory");
  // The image takes the whole allocation from offset 0, sized by the driver's requirements.
  checkVk(vkBindImageMemory(device_, image, memory_, 0), "vkBindImageMemory");
}

TestImage::~TestImage() {
  // The image goes before the memory it is bound to.
  vkDestroyImage(device_, image, nullptr);
  vkFreeMemory(device_, memory_, nullptr);
}

const VkSwapchainKHR kStandInSwapchain = reinterpret_cast<VkSwapchainKHR>(uintptr_t{0x5a5a});

// Copies each image's handle, format and usage into a colour-only composition, in deque order;
// unlike colorOnlyConfig it sets no clear value.
ZelSwapchainConfig standInSwapchainConfig(const std::deque<TestImage>& colorImages, VkExtent2D extent) {
  ZelSwapchainConfig config;
  config.swapchainHandle = kStandInSwapchain;
  config.imageExtent = extent;
  for (const TestImage& image : colorImages) {
    ZelSwapchainFramebufferComposition composition;
    composition.colorAttachmentImageDetails.imageHandle = image.image;
    composition.colorAttachmentImageDetails.imageFormat = image.format;
    composition.colorAttachmentImageDetails.imageUsage = image.usage;
    config.swapchainImages.push_back(composition);
  }
  return config;
}
