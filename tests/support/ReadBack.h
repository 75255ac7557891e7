// Reading rendered pixels back to the host, for tests that check what a frame drew.
#pragma once

#include "VulkanTestContext.h"

#include <array>
#include <cstdint>

// Waits for the queue, then copies the pixel (x, y) of a colour image in the presentation
// layout (as a swapchain image is once its frame was submitted) to the host, leaving the image
// in that layout. The bytes are in the image's own channel order.
std::array<uint8_t, 4> readPresentedPixel(const VulkanTestContext& context, VkImage image, int32_t x, int32_t y);
