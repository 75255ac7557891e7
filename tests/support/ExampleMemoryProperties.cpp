/*
 * Starts from a zeroed struct, so heaps and types past the counts stay zero; each type pairs its
 * flags with a heap index.
 */
#include "ExampleMemoryProperties.h"

VkPhysicalDeviceMemoryProperties exampleMemoryProperties() {
  VkPhysicalDeviceMemoryProperties properties{};
  properties.memoryHeapCount = 2;
  // 8ull << 30 is 8 GiB.
  properties.memoryHeaps[0].size = 8ull << 30;
  properties.memoryHeaps[1].size = 16ull << 30;
  properties.memoryTypeCount = 4;
  properties.memoryTypes[0] = {kDeviceLocal, 0};
  properties.memoryTypes[1] = {kHostVisible | kHostCached, 1};
  properties.memoryTypes[2] = {kHostVisible | kHostCoherent, 1};
  properties.memoryTypes[3] = {kDeviceLocal | kHostVisible | kHostCoherent, 0};
  return properties;
}
