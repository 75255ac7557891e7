// The decisions the game's Vulkan start-up needs: extensions and layers to enable, the
// physical device and queue family, the surface format and the surface capabilities.
#pragma once

#include "Zelvane.h"

#include <functional>
#include <vector>

void addInstanceExtensionIfSupported(const char* name, std::vector<const char*>& names);
void addInstanceLayerIfSupported(const char* name, std::vector<const char*>& names);
void addDeviceExtensionIfSupported(const char* name, VkPhysicalDevice physicalDevice,
                                   std::vector<const char*>& names);

// The first device with a queue family that offers graphics and presentation to the surface.
uint32_t selectPhysicalDeviceIndex(const VkPhysicalDevice* devices, uint32_t count, VkSurfaceKHR surface);
uint32_t selectPhysicalDeviceIndex(const std::vector<VkPhysicalDevice>& devices, VkSurfaceKHR surface);

// The first queue family of the device that offers graphics and presentation to the surface.
uint32_t selectQueueFamilyIndex(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface);

// The first sRGB 8-bit BGRA or RGBA format in sRGB non-linear space, else the first listed.
VkSurfaceFormatKHR selectSurfaceFormat(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface);

// The surface's capabilities; all zero when the query fails.
VkSurfaceCapabilitiesKHR getSurfaceCapabilities(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface);

// The first entry of the list whose format is B8G8R8A8_SRGB or R8G8B8A8_SRGB in sRGB
// non-linear colour space, else the first entry. The list must not be empty.
VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& surface_formats);

// The first family with the graphics bit for which presents(j) holds, or -1. presents is asked
// only of graphics families.
int64_t firstDrawingAndPresentingFamily(const std::vector<VkQueueFamilyProperties>& queue_families,
                                        const std::function<bool(uint32_t)>& presents);
