// Host-coherent and device-local buffers whose backing memory the framework owns. The memory
// rule may give a "host-coherent" buffer a host-visible type without HOST_COHERENT; copies into
// such memory are flushed so that they reach the device.
#include "ZelvaneMemoryState.h"
#include "ZelvaneState.h"

#include <cstring>

namespace {

// These are the flags asked for by every "host-coherent" buffer. As the file header notes, the
// chosen type may still lack HOST_COHERENT.
const VkMemoryPropertyFlags kHostCoherentFlags =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// Creates the buffer, allocates memory from its requirements, and binds it at offset 0. The memory
// is then stored in the given map under the buffer's handle, which is how the copy and destroy
// functions find it later. The map owns the memory from then on.
VkBuffer createBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags wanted,
                                       std::unordered_map<VkBuffer, vk::UniqueDeviceMemory>& memories) {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedBeforeUse);
  // Vulkan has no empty buffers; refuse here rather than hand the driver an invalid request.
  if (size == 0) {
    ZEL_REPORT_FATAL("Cannot create a buffer of size 0");
  }
  const vk::Device device(mDevice);
  vk::BufferCreateInfo createInfo;
  createInfo.setSize(size).setUsage(vk::BufferUsageFlags(usage)).setSharingMode(vk::SharingMode::eExclusive);
  const vk::Buffer buffer = device.createBuffer(createInfo);
  const vk::MemoryRequirements requirements = device.getBufferMemoryRequirements(buffer);
  vk::UniqueDeviceMemory memory = zelAllocateUniqueMemory(size, requirements, vk::MemoryPropertyFlags(wanted));
  device.bindBufferMemory(buffer, *memory, 0);
  memories[static_cast<VkBuffer>(buffer)] = std::move(memory);
  return buffer;
}

// Erasing the map entry releases the memory through vk::UniqueDeviceMemory. The buffer is
// destroyed even when no entry is found; that case only warns.
void destroyBufferAndMemory(VkBuffer buffer, std::unordered_map<VkBuffer, vk::UniqueDeviceMemory>& memories,
                            const char* missingMemoryWarning) {
  const auto entry = memories.find(buffer);
  if (entry != memories.end()) {
    memories.erase(entry);
  } else {
    ZEL_REPORT_WARNING(missingMemoryWarning);
  }
  vkDestroyBuffer(mDevice, buffer, nullptr);
}

}  // namespace

VkBuffer zelCreateHostCoherentBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage) {
  // Host-coherent and device-local memories live in separate maps. Destroying a buffer through the
  // wrong kind's function finds no memory and warns.
  return createBufferWithBackingMemory(size, usage, kHostCoherentFlags, mHostCoherentBufferMemories);
}

VkBuffer zelCreateDeviceLocalBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage) {
  return createBufferWithBackingMemory(size, usage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, mDeviceLocalBufferMemories);
}

VkBuffer zelCreateHostCoherentBufferWithData(const void* data, VkDeviceSize size, VkBufferUsageFlags usage) {
  // TRANSFER_DST is always added to the caller's usage flags before the data is copied in.
  const VkBuffer buffer = zelCreateHostCoherentBufferWithBackingMemory(size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  zelCopyDataIntoHostCoherentBuffer(buffer, data, static_cast<size_t>(size));
  return buffer;
}

void zelDestroyHostCoherentBufferAndItsBackingMemory(VkBuffer buffer) {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedAfterDestroy);
  // A null handle is fatal here, while an unknown non-null handle only warns inside
  // destroyBufferAndMemory.
  if (buffer == VK_NULL_HANDLE) {
    ZEL_REPORT_FATAL("Invalid buffer handle passed to zelDestroyHostCoherentBufferAndItsBackingMemory(...)");
  }
  destroyBufferAndMemory(buffer, mHostCoherentBufferMemories,
                         "VkDeviceMemory for the given VkBuffer not found. Are you sure that you have created this "
                         "buffer with zelCreateHostCoherentBufferWithBackingMemory(...)? Are you sure that you "
                         "haven't already destroyed this VkBuffer?");
}

void zelDestroyDeviceLocalBufferAndItsBackingMemory(VkBuffer buffer) {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedAfterDestroy);
  if (buffer == VK_NULL_HANDLE) {
    ZEL_REPORT_FATAL("Invalid buffer handle passed to zelDestroyDeviceLocalBufferAndItsBackingMemory(...)");
  }
  destroyBufferAndMemory(buffer, mDeviceLocalBufferMemories,
                         "VkDeviceMemory for the given VkBuffer not found. Are you sure that you have created this "
                         "buffer with zelCreateDeviceLocalBufferWithBackingMemory(...)? Are you sure that you "
                         "haven't already destroyed this VkBuffer?");
}

void zelCopyDataIntoHostCoherentBuffer(VkBuffer buffer, const void* data, size_t size) {
  zelCopyDataIntoHostCoherentBuffer(buffer, 0, data, size);
}

void zelCopyDataIntoHostCoherentBuffer(VkBuffer buffer, size_t bufferOffset, const void* data, size_t size) {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedBeforeUse);
  if (buffer == VK_NULL_HANDLE) {
    ZEL_REPORT_FATAL("Invalid buffer handle passed to zelCopyDataIntoHostCoherentBuffer(...)");
  }
  const auto entry = mHostCoherentBufferMemories.find(buffer);
  if (entry == mHostCoherentBufferMemories.end()) {
    ZEL_REPORT_FATAL("Couldn't find backing memory for the given VkBuffer => Can't copy data. Have you created the "
                     "buffer via zelCreateHostCoherentBufferWithBackingMemory(...)?");
  }
  // Vulkan cannot map an empty range, and nothing is to be copied anyway.
  if (size == 0) {
    return;
  }
  // The buffer's memory is at least as large as its requirements say; never write beyond that.
  const vk::Device device(mDevice);
  const VkMemoryRequirements requirements = device.getBufferMemoryRequirements(buffer);
  const VkDeviceSize memorySize = requirements.size;
  // The test is split in two so that bufferOffset + size cannot wrap. Example: memorySize 256,
  // offset 200, size 100: 200 <= 256, but 100 > 256 - 200 = 56, so the copy is refused.
  if (bufferOffset > memorySize || size > memorySize - bufferOffset) {
    ZEL_REPORT_FATAL("Cannot copy " << size << " bytes at offset " << bufferOffset << " into a buffer whose memory holds "
                                    << memorySize << " bytes");
  }
  // Memory whose type is not host-coherent is mapped over the whole range that gets flushed.
  const vk::DeviceMemory memory = *entry->second;
  std::optional<VkMappedMemoryRange> flushRange = zelRangeToFlushAfterHostWrite(
      zelChosenMemoryTypeFlags(requirements, kHostCoherentFlags), bufferOffset, size, memorySize,
      vk::PhysicalDevice(mPhysicalDevice).getProperties().limits.nonCoherentAtomSize);
  // With a flush range, the mapping covers that whole range and the data lands at bufferOffset -
  // mapOffset inside it. For a range starting at 64 with bufferOffset 100, the copy starts 36
  // bytes into the mapping. Without a range, exactly the written bytes are mapped.
  const VkDeviceSize mapOffset = flushRange ? flushRange->offset : bufferOffset;
  const VkDeviceSize mapSize = flushRange ? flushRange->size : size;
  auto* mapped = static_cast<uint8_t*>(device.mapMemory(memory, mapOffset, mapSize));
  std::memcpy(mapped + (bufferOffset - mapOffset), data, size);
  if (flushRange) {
    flushRange->memory = memory;
    // The flush runs while the memory is still mapped, before unmapMemory.
    ZEL_REPORT_VK_FAILURE(vkFlushMappedMemoryRanges(mDevice, 1, &*flushRange));
  }
  device.unmapMemory(memory);
}
