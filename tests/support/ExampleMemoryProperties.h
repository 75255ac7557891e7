// Made-up memory heaps and types for the tests of memory-type searches, which a test program
// shows in place of the device's own.
#pragma once

#include <vulkan/vulkan.h>

constexpr VkMemoryPropertyFlags kDeviceLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kHostVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags kHostCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kHostCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

// Heap 0 of 8 GiB and heap 1 of 16 GiB; type 0 device-local on heap 0, types 1 (cached) and 2
// (coherent) host-visible on heap 1, type 3 device-local and host-coherent on heap 0.
VkPhysicalDeviceMemoryProperties exampleMemoryProperties();
