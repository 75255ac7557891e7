// Argument and swapchain-configuration checks of zelInitFramework. The first failing check
// ends the call through a fatal report, so they run in a fixed order.
#include "ZelvaneConfigChecks.h"

#include <vulkan/vulkan.hpp>

namespace {

// Applies to width and height separately; both must be at least 128.
constexpr uint32_t kMinimumExtentSide = 128;

// An image counts as present only when its handle is non-null. This is how an absent depth
// attachment is recognised throughout this file.
bool hasImage(const ZelSwapchainImageDetails& details) { return details.imageHandle != VK_NULL_HANDLE; }

void checkHandles(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                  VkQueue queue, VkSwapchainKHR swapchain) {
  // The handles are checked in argument order, so only the first null one is reported.
  if (instance == VK_NULL_HANDLE) ZEL_REPORT_FATAL("Invalid VkInstance passed to zelInitFramework");
  if (surface == VK_NULL_HANDLE) ZEL_REPORT_FATAL("Invalid VkSurfaceKHR passed to zelInitFramework");
  if (physicalDevice == VK_NULL_HANDLE) ZEL_REPORT_FATAL("Invalid VkPhysicalDevice passed to zelInitFramework");
  if (device == VK_NULL_HANDLE) ZEL_REPORT_FATAL("Invalid VkDevice passed to zelInitFramework");
  if (queue == VK_NULL_HANDLE) ZEL_REPORT_FATAL("Invalid VkQueue passed to zelInitFramework");
  if (swapchain == VK_NULL_HANDLE) ZEL_REPORT_FATAL("Invalid VkSwapchainKHR passed to zelInitFramework");
}

void checkExtent(VkExtent2D extent) {
  // Zero is tested first so it gets its own message. Only after that does, say, 800 x 100 fail the
  // 128 minimum.
  if (extent.width == 0 || extent.height == 0) {
    ZEL_REPORT_FATAL("Invalid VkExtent2D passed to zelInitFramework through ZelSwapchainConfig::imageExtent");
  }
  if (extent.width < kMinimumExtentSide || extent.height < kMinimumExtentSide) {
    ZEL_REPORT_FATAL("VkExtent2D passed to zelInitFramework through ZelSwapchainConfig::imageExtent are too small "
                     "(less than 128)");
  }
}

// Every entry needs a color image. The depth image is optional and is not checked here.
void checkColorImagesPresent(const std::vector<ZelSwapchainFramebufferComposition>& compositions) {
  if (compositions.empty()) {
    ZEL_REPORT_FATAL("No data about swapchain images passed to zelInitFramework through "
                     "ZelSwapchainConfig::swapchainImages");
  }
  for (size_t i = 0; i < compositions.size(); ++i) {
    if (!hasImage(compositions[i].colorAttachmentImageDetails)) {
      ZEL_REPORT_FATAL("No/invalid color attachment image details passed to zelInitFramework through "
                       "ZelSwapchainConfig::swapchainImages["
                       << i << "]::colorAttachmentImageDetails");
    }
  }
}

void checkFormatAndUsage(const ZelSwapchainImageDetails& details, size_t i, size_t j) {
  // An absent image is skipped, so a missing depth attachment passes. Only present images must
  // have a defined format and non-zero usage.
  if (!hasImage(details)) return;
  if (details.imageFormat == VK_FORMAT_UNDEFINED) {
    ZEL_REPORT_FATAL("Invalid VkFormat passed to zelInitFramework through ZelSwapchainConfig::swapchainImages["
                     << i << "]::imageDetails[" << j << "]::imageFormat");
  }
  if (details.imageUsage == 0) {
    ZEL_REPORT_FATAL("Invalid VkImageUsageFlags passed to zelInitFramework through "
                     "ZelSwapchainConfig::swapchainImages["
                     << i << "]::imageDetails[" << j << "]::imageUsage");
  }
}

// These give readable names for the mismatch messages in zelCheckAttachmentMatchesFirst.
std::string formatName(VkFormat format) { return vk::to_string(static_cast<vk::Format>(format)); }

std::string usageNames(VkImageUsageFlags usage) { return vk::to_string(vk::ImageUsageFlags(usage)); }

}  // namespace

void zelCheckInitArguments(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice,
                           VkDevice device, VkQueue queue, const ZelSwapchainConfig& config) {
  // Order matters: handles, then extent, then color presence. The per-image format and usage
  // checks can then rely on every color image existing; j is 0 for color and 1 for depth in their
  // messages.
  checkHandles(instance, surface, physicalDevice, device, queue, config.swapchainHandle);
  checkExtent(config.imageExtent);
  checkColorImagesPresent(config.swapchainImages);
  for (size_t i = 0; i < config.swapchainImages.size(); ++i) {
    checkFormatAndUsage(config.swapchainImages[i].colorAttachmentImageDetails, i, 0);
    checkFormatAndUsage(config.swapchainImages[i].depthAttachmentImageDetails, i, 1);
  }
}

// Color always comes first and depth second when present. After zelCheckInitArguments has passed,
// the list therefore has one or two elements.
std::vector<ZelSwapchainImageDetails> zelAttachmentList(const ZelSwapchainFramebufferComposition& composition) {
  std::vector<ZelSwapchainImageDetails> attachments;
  if (hasImage(composition.colorAttachmentImageDetails)) attachments.push_back(composition.colorAttachmentImageDetails);
  if (hasImage(composition.depthAttachmentImageDetails)) attachments.push_back(composition.depthAttachmentImageDetails);
  return attachments;
}

void zelCheckDepthPresenceMatchesFirst(const ZelSwapchainConfig& config, size_t index) {
  // Entry 0 is the reference. Calling with index 0 compares the entry with itself and always
  // passes.
  const bool firstHasDepth = hasImage(config.swapchainImages[0].depthAttachmentImageDetails);
  const bool otherHasDepth = hasImage(config.swapchainImages[index].depthAttachmentImageDetails);
  if (firstHasDepth != otherHasDepth) {
    ZEL_REPORT_FATAL("If one ZelSwapchainFramebufferComposition entry has a valid depth image handle set, all other "
                     "ZelSwapchainFramebufferComposition entries must have valid depth image handles set, too. "
                     "However, swapchainImages[0] has a "
                     << (firstHasDepth ? "valid" : "invalid") << " handle, while swapchainImages[" << index
                     << "]  has a " << (otherHasDepth ? "valid handle" : "invalid handle"));
  }
}

void zelCheckAttachmentMatchesFirst(const ZelSwapchainImageDetails& first, const ZelSwapchainImageDetails& other,
                                    size_t index, size_t position) {
  // Format is compared before usage, so a pair differing in both reports only the format.
  if (other.imageFormat != first.imageFormat) {
    ZEL_REPORT_FATAL("Corresponding ZelSwapchainImageDetails::imageFormat entries must be set to the same formats! "
                     "However, element["
                     << index << ", " << position << "] is set to " << formatName(other.imageFormat)
                     << ", while element[0, " << position << "] is set to " << formatName(first.imageFormat));
  }
  if (other.imageUsage != first.imageUsage) {
    ZEL_REPORT_FATAL("Corresponding ZelSwapchainImageDetails::imageUsage entries must be set to the same values! "
                     "However, element["
                     << index << ", " << position << "] is set to " << usageNames(other.imageUsage)
                     << ", while element[0, " << position << "] is set to " << usageNames(first.imageUsage));
  }
}
