// The checks zelInitFramework makes on its arguments and on the swapchain configuration.
// Internal to the framework: callers include Zelvane.h only.
#pragma once

#include "Zelvane.h"

#include <cstddef>
#include <vector>

// Fatal unless every handle is set, the extent is at least 128 by 128 and every composition
// names a colour image and a format and usage for each image it names.
void zelCheckInitArguments(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice,
                           VkDevice device, VkQueue queue, const ZelSwapchainConfig& config);

// The attachments of a composition in framebuffer order: the colour details, then the depth
// details, each only when its image handle is set.
std::vector<ZelSwapchainImageDetails> zelAttachmentList(const ZelSwapchainFramebufferComposition& composition);

// Fatal unless composition index has a depth image exactly when composition 0 has one.
void zelCheckDepthPresenceMatchesFirst(const ZelSwapchainConfig& config, size_t index);

// Fatal unless the attachment at position of composition index has the format and the usage
// of the attachment at the same position of composition 0.
void zelCheckAttachmentMatchesFirst(const ZelSwapchainImageDetails& first, const ZelSwapchainImageDetails& other,
                                    size_t index, size_t position);
