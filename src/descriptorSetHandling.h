// Descriptor sets of the game's uniform buffers: allocation from a pool and pointing a binding
// at a whole buffer. Sets are never freed one by one; they go with their pool.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

// One new set of the layout from the pool; a refused allocation ends the program with a fatal
// report.
VkDescriptorSet allocateDescriptorSet(VkDevice device, VkDescriptorPool descriptorPool,
                                      VkDescriptorSetLayout descriptorSetLayout);

// Points array element 0 of the binding at the whole buffer as a uniform buffer. The binding
// must be a uniform-buffer binding of the set's layout; nothing is checked.
void writeUniformBufferDescriptor(VkDevice device, VkDescriptorSet descriptorSet, VkBuffer buffer, uint32_t binding);
