/*
 * Creates a buffer, gives it memory of its own that the host can map without flushing, and binds
 * the two, so that write and read can reach the contents by mapping. The constructor picks the
 * memory type from the device's list; write and read each map the whole memory, copy, and unmap
 * again. The buffer and memory stay with the object until release runs from the destructor, or
 * from the constructor when allocating or binding fails.
 */
#include "HostVisibleBuffer.h"

#include "VulkanCheck.h"

#include <cstring>

namespace {

// Returns the first memory type that is both allowed and has both wanted flags. For example, with
// allowedTypes 0b0110 only types 1 and 2 are looked at, and type 1 wins if it has both flags. It
// throws when no type qualifies.
uint32_t hostVisibleMemoryType(VkPhysicalDevice physicalDevice, uint32_t allowedTypes) {
  VkPhysicalDeviceMemoryProperties properties{};
  vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
  const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
    if ((allowedTypes & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & wanted) == wanted) {
      return i;
    }
  }
  throw std::runtime_error("no host-visible memory type");
}

}  // namespace

HostVisibleBuffer::HostVisibleBuffer(const VulkanTestContext& context, VkDeviceSize size, VkBufferUsageFlags usage)
    : device_(context.device), size_(size) {
  VkBufferCreateInfo bufferInfo{};
  bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  bufferInfo.size = size;
  bufferInfo.usage = usage;
  bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  checkVk(vkCreateBuffer(device_, &bufferInfo, nullptr, &buffer_), "vkCreateBuffer");

  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(device_, buffer_, &requirements);
  VkMemoryAllocateInfo allocateInfo{};
  allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  // The allocation takes the size the driver asks for, which may be larger than size_; read and
  // write still use only size_ bytes.
  allocateInfo.allocationSize = requirements.size;
  allocateInfo.memoryTypeIndex = hostVisibleMemoryType(context.physicalDevice, requirements.memoryTypeBits);
  try {
    checkVk(vkAllocateMemory(device_, &allocateInfo, nullptr, &memory_), "vkAllocateMemory");
    checkVk(vkBindBufferMemory(device_, buffer_, memory_, 0), "vkBindBufferMemory");
  } catch (...) {
    // The buffer already exists when allocating or binding fails, so it is destroyed before the
    // exception goes on.
    release();
    throw;
  }
}

HostVisibleBuffer::~HostVisibleBuffer() { release(); }

void HostVisibleBuffer::release() {
  vkDestroyBuffer(device_, buffer_, nullptr);
  vkFreeMemory(device_, memory_, nullptr);
}

void HostVisibleBuffer::write(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > size_) {
    throw std::length_error("more bytes than the host-visible buffer holds");
  }
  void* mapped = nullptr;
  // The memory is coherent, so the copy needs no flush to reach the device. Bytes past
  // bytes.size() keep what they held before.
  checkVk(vkMapMemory(device_, memory_, 0, VK_WHOLE_SIZE, 0, &mapped), "vkMapMemory");
  std::memcpy(mapped, bytes.data(), bytes.size());
  vkUnmapMemory(device_, memory_);
}

std::vector<uint8_t> HostVisibleBuffer::read() const {
  void* mapped = nullptr;
  checkVk(vkMapMemory(device_, memory_, 0, VK_WHOLE_SIZE, 0, &mapped), "vkMapMemory");
  const auto* bytes = static_cast<const uint8_t*>(mapped);
  // Only the requested size_ bytes are copied, not any padding the allocation may have.
  std::vector<uint8_t> contents(bytes, bytes + size_);
  vkUnmapMemory(device_, memory_);
  return contents;
}
