/*
 * Allocates one descriptor set per call and writes one uniform-buffer descriptor into a set, each
 * through a single Vulkan call filled from a local struct. allocateDescriptorSet comes first;
 * writeUniformBufferDescriptor then takes its set and a binding number.
 */
#include "descriptorSetHandling.h"

#include "Zelvane.h"

VkDescriptorSet allocateDescriptorSet(VkDevice device, VkDescriptorPool descriptorPool,
                                      VkDescriptorSetLayout descriptorSetLayout) {
  VkDescriptorSetAllocateInfo descriptor_set_allocate_info{};
  descriptor_set_allocate_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  descriptor_set_allocate_info.pNext = nullptr;
  descriptor_set_allocate_info.descriptorPool = descriptorPool;
  descriptor_set_allocate_info.descriptorSetCount = 1;
  // Points at the parameter, which lives through the allocation call, so the count of 1 matches
  // exactly one layout.
  descriptor_set_allocate_info.pSetLayouts = &descriptorSetLayout;

  VkDescriptorSet descriptor_set = VK_NULL_HANDLE;
  const VkResult result = vkAllocateDescriptorSets(device, &descriptor_set_allocate_info, &descriptor_set);
  ZEL_REPORT_VK_STATUS(result);
  // Vulkan error codes are negative, so positive status codes still return the set.
  if (result < 0) {
    ZEL_REPORT_FATAL("Allocating a new descriptor set from the given pool and of the given layout failed.");
  }
  return descriptor_set;
}

void writeUniformBufferDescriptor(VkDevice device, VkDescriptorSet descriptorSet, VkBuffer buffer, uint32_t binding) {
  VkDescriptorBufferInfo descriptor_buffer_info{};
  descriptor_buffer_info.buffer = buffer;
  descriptor_buffer_info.offset = 0;
  // VK_WHOLE_SIZE covers offset 0 to the buffer's end, so the buffer's size need not be passed.
  descriptor_buffer_info.range = VK_WHOLE_SIZE;

  VkWriteDescriptorSet write_descriptor_set{};
  write_descriptor_set.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write_descriptor_set.pNext = nullptr;
  write_descriptor_set.dstSet = descriptorSet;
  write_descriptor_set.dstBinding = binding;
  write_descriptor_set.dstArrayElement = 0;
  write_descriptor_set.descriptorCount = 1;
  write_descriptor_set.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  write_descriptor_set.pImageInfo = nullptr;
  write_descriptor_set.pBufferInfo = &descriptor_buffer_info;
  write_descriptor_set.pTexelBufferView = nullptr;

  // The write takes effect at once, so the set must not be in use by command buffers still
  // pending.
  vkUpdateDescriptorSets(device, 1, &write_descriptor_set, 0, nullptr);
}
