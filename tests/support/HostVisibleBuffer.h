// A buffer with host-visible, host-coherent memory of its own, for tests that stage data for a
// copy on the device or read back what such a copy wrote.
#pragma once

#include "VulkanTestContext.h"

#include <cstdint>
#include <vector>

class HostVisibleBuffer {
 public:
  HostVisibleBuffer(const VulkanTestContext& context, VkDeviceSize size, VkBufferUsageFlags usage);
  ~HostVisibleBuffer();
  HostVisibleBuffer(const HostVisibleBuffer&) = delete;
  HostVisibleBuffer& operator=(const HostVisibleBuffer&) = delete;

  VkBuffer handle() const { return buffer_; }
  // Fills the buffer from its start; bytes must not be larger than the buffer.
  void write(const std::vector<uint8_t>& bytes);
  // The whole buffer as it is now; call it once the device is done writing.
  std::vector<uint8_t> read() const;

 private:
  void release();

  VkDevice device_;
  VkDeviceSize size_;
  VkBuffer buffer_ = VK_NULL_HANDLE;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;
};
