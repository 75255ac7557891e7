// Memory-type choice and device-memory allocation for the framework's buffers and images and
// for callers that manage memory themselves.
#include "ZelvaneMemoryState.h"
#include "ZelvaneState.h"

#include <algorithm>

// Looks only at the memory types that memoryTypeBits allows (bit i stands for type i) and that
// have at least one of the wanted flags. Among those it takes the one on the largest heap; because
// the test is strict, the earliest index wins a tie. Example: with bits 0b110, type 1 device-local
// on an 8 GiB heap and type 2 device-local on a 256 MiB heap, the result is 1. With no match, or
// with wanted set to 0, the result is empty.
std::optional<uint32_t> zelFindMemoryTypeOnLargestHeap(const VkPhysicalDeviceMemoryProperties& memoryProperties,
                                                       uint32_t memoryTypeBits, VkMemoryPropertyFlags wanted) {
  std::optional<uint32_t> chosen;
  uint64_t largestHeap = 0;
  // The cap of 32 matches the width of memoryTypeBits, so the shift never overflows.
  for (uint32_t i = 0; i < memoryProperties.memoryTypeCount && i < 32; ++i) {
    if ((memoryTypeBits & (1u << i)) == 0) {
      continue;
    }
    const VkMemoryType& type = memoryProperties.memoryTypes[i];
    if ((type.propertyFlags & wanted) == 0) {
      continue;
    }
    const uint64_t heapSize = memoryProperties.memoryHeaps[type.heapIndex].size;
    if (heapSize > largestHeap) {
      chosen = i;
      largestHeap = heapSize;
    }
  }
  return chosen;
}

// Host-coherent memory needs no flush, so the result is empty. Otherwise the written span is
// widened outward to whole atoms and clipped to the end of the memory. Example: offset 100, size
// 50 and atom 64 give start 64 and end 192, so size 128; with a memorySize of 160 the end is 160
// and the size 96. atomSize must not be 0. The range's memory handle is left null for the caller
// to fill in.
std::optional<VkMappedMemoryRange> zelRangeToFlushAfterHostWrite(VkMemoryPropertyFlags typeFlags, VkDeviceSize offset,
                                                                 VkDeviceSize size, VkDeviceSize memorySize,
                                                                 VkDeviceSize atomSize) {
  if ((typeFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0) {
    return std::nullopt;
  }
  const VkDeviceSize start = offset - offset % atomSize;
  const VkDeviceSize end = std::min(memorySize, (offset + size + atomSize - 1) / atomSize * atomSize);
  VkMappedMemoryRange range{};
  range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
  range.offset = start;
  range.size = end - start;
  return range;
}

namespace {

VkPhysicalDeviceMemoryProperties queryMemoryProperties(VkPhysicalDevice physicalDevice) {
  VkPhysicalDeviceMemoryProperties memoryProperties{};
  vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memoryProperties);
  return memoryProperties;
}

}  // namespace

// Picks from the framework's physical device and is fatal when nothing fits. size is used only in
// the error message.
uint32_t zelChooseMemoryTypeIndex(VkDeviceSize size, const VkMemoryRequirements& requirements,
                                  VkMemoryPropertyFlags wanted) {
  const std::optional<uint32_t> chosen =
      zelFindMemoryTypeOnLargestHeap(queryMemoryProperties(mPhysicalDevice), requirements.memoryTypeBits, wanted);
  if (!chosen) {
    ZEL_REPORT_FATAL("ERROR: Couldn't find suitable memory of size[" << size << "] and requirements["
                                                                      << requirements.alignment << ", "
                                                                      << requirements.memoryTypeBits << ", "
                                                                      << requirements.size << "]");
  }
  return *chosen;
}

// Gives the property flags of the type that zelChooseMemoryTypeIndex would pick for these
// requirements, for example the typeFlags that zelRangeToFlushAfterHostWrite expects.
VkMemoryPropertyFlags zelChosenMemoryTypeFlags(const VkMemoryRequirements& requirements,
                                               VkMemoryPropertyFlags wanted) {
  const uint32_t chosen = zelChooseMemoryTypeIndex(requirements.size, requirements, wanted);
  return queryMemoryProperties(mPhysicalDevice).memoryTypes[chosen].propertyFlags;
}

// The image variant: it always asks for device-local memory and uses the physical device it is
// given, not the framework's.
uint32_t zelChooseMemoryTypeIndex(VkPhysicalDevice physicalDevice, const VkMemoryRequirements& requirements) {
  const std::optional<uint32_t> chosen = zelFindMemoryTypeOnLargestHeap(
      queryMemoryProperties(physicalDevice), requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  if (!chosen) {
    ZEL_REPORT_FATAL("ERROR: Couldn't find suitable memory for image, requirements["
                     << requirements.alignment << ", " << requirements.memoryTypeBits << ", " << requirements.size
                     << "]");
  }
  return *chosen;
}

// Allocates whichever is larger, the size asked for or the size the resource requires. Example:
// asking for 100 bytes when the requirement is 256 allocates 256.
VkMemoryAllocateInfo zelMakeMemoryAllocateInfo(VkDeviceSize size, VkMemoryRequirements requirements,
                                               VkMemoryPropertyFlags wanted) {
  VkMemoryAllocateInfo memoryAllocInfo{};
  memoryAllocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  memoryAllocInfo.pNext = nullptr;
  memoryAllocInfo.allocationSize = std::max(size, requirements.size);
  memoryAllocInfo.memoryTypeIndex = zelChooseMemoryTypeIndex(size, requirements, wanted);
  return memoryAllocInfo;
}

vk::MemoryAllocateInfo zelMakeMemoryAllocateInfo(vk::DeviceSize size, const vk::MemoryRequirements& requirements,
                                                 vk::MemoryPropertyFlags wanted) {
  return vk::MemoryAllocateInfo(zelMakeMemoryAllocateInfo(
      size, static_cast<VkMemoryRequirements>(requirements), static_cast<VkMemoryPropertyFlags>(wanted)));
}

// The returned owner frees the memory on mDevice when it is destroyed.
vk::UniqueDeviceMemory zelAllocateUniqueMemory(vk::DeviceSize size, const vk::MemoryRequirements& requirements,
                                               vk::MemoryPropertyFlags wanted) {
  return vk::Device(mDevice).allocateMemoryUnique(zelMakeMemoryAllocateInfo(size, requirements, wanted));
}

// Returns a raw allocation that is recorded nowhere; freeing it is up to the caller. An allocation
// failure is reported together with its result code.
VkDeviceMemory zelAllocateMemory(VkDeviceSize size, const VkMemoryRequirements& requirements,
                                 VkMemoryPropertyFlags properties) {
  // Without a framework there is no device to allocate on; say so instead of crashing in Vulkan.
  if (mDevice == VK_NULL_HANDLE || mPhysicalDevice == VK_NULL_HANDLE) {
    ZEL_REPORT_FATAL(kNotInitializedBeforeUse);
  }
  const VkMemoryAllocateInfo memoryAllocInfo = zelMakeMemoryAllocateInfo(size, requirements, properties);
  VkDeviceMemory memory = VK_NULL_HANDLE;
  const VkResult result = vkAllocateMemory(mDevice, &memoryAllocInfo, nullptr, &memory);
  if (result != VK_SUCCESS) {
    ZEL_REPORT_FATAL("Error allocating memory of size [" << size << "] and requirements[" << requirements.alignment
                                                         << ", " << requirements.memoryTypeBits << ", "
                                                         << requirements.size << "]\n    Error Code: "
                                                         << zelResultToString(result));
  }
  return memory;
}
