// Device memory choice and the records of the memory behind framework buffers and images.
// Internal to the framework: callers include Zelvane.h only.
#pragma once

#include "Zelvane.h"

#include <vulkan/vulkan.hpp>

#include <optional>
#include <unordered_map>

// Memory behind buffers and images made by the framework, keyed by the resource it backs.
// Entries still recorded when the process exits are abandoned, not freed: by then the device
// they came from has normally been destroyed (see FrameworkState.cpp).
extern std::unordered_map<VkBuffer, vk::UniqueDeviceMemory> mHostCoherentBufferMemories;
extern std::unordered_map<VkBuffer, vk::UniqueDeviceMemory> mDeviceLocalBufferMemories;
extern std::unordered_map<VkImage, vk::UniqueDeviceMemory> mImageMemories;

// The allowed memory type having at least one wanted flag whose heap is largest; the lowest
// index wins among equally large heaps. Empty when no type qualifies.
std::optional<uint32_t> zelFindMemoryTypeOnLargestHeap(const VkPhysicalDeviceMemoryProperties& memoryProperties,
                                                       uint32_t memoryTypeBits, VkMemoryPropertyFlags wanted);

// The range of a memory object of memorySize bytes to flush after the host wrote
// [offset, offset + size) of it, widened outwards to whole atoms of atomSize bytes and cut at
// the end of the memory; empty when the memory type's flags include HOST_COHERENT, whose writes
// reach the device without a flush. The range's memory handle is left for the caller to set.
std::optional<VkMappedMemoryRange> zelRangeToFlushAfterHostWrite(VkMemoryPropertyFlags typeFlags, VkDeviceSize offset,
                                                                 VkDeviceSize size, VkDeviceSize memorySize,
                                                                 VkDeviceSize atomSize);

// The memory type for buffers and zelAllocateMemory, on the framework's physical device; size
// only serves the fatal report when no type qualifies.
uint32_t zelChooseMemoryTypeIndex(VkDeviceSize size, const VkMemoryRequirements& requirements,
                                  VkMemoryPropertyFlags wanted);

// The property flags of the memory type that zelChooseMemoryTypeIndex picks for these
// requirements and wanted flags.
VkMemoryPropertyFlags zelChosenMemoryTypeFlags(const VkMemoryRequirements& requirements,
                                               VkMemoryPropertyFlags wanted);

// The device-local memory type for an image on the given physical device.
uint32_t zelChooseMemoryTypeIndex(VkPhysicalDevice physicalDevice, const VkMemoryRequirements& requirements);

// The allocation request: max(size, requirements.size) bytes of the chosen memory type.
vk::MemoryAllocateInfo zelMakeMemoryAllocateInfo(vk::DeviceSize size, const vk::MemoryRequirements& requirements,
                                                 vk::MemoryPropertyFlags wanted);
VkMemoryAllocateInfo zelMakeMemoryAllocateInfo(VkDeviceSize size, VkMemoryRequirements requirements,
                                               VkMemoryPropertyFlags wanted);

// Memory on the framework's device that frees itself when its owner goes.
vk::UniqueDeviceMemory zelAllocateUniqueMemory(vk::DeviceSize size, const vk::MemoryRequirements& requirements,
                                               vk::MemoryPropertyFlags wanted);

// 1 + floor(log2(max(width, height))): the levels of a full mip chain down to 1 x 1.
uint32_t zelFullMipLevelCount(uint32_t width, uint32_t height);
