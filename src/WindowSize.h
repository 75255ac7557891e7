// The window sizes the game can use and the extent its swapchain takes. The settings' width and
// height are checked twice: against what the window system can take, before any window exists,
// and, once the device and the surface are known, against their limits, before the swapchain is
// made. A side too small for the framework (below 128) passes both and reaches the framework's
// own check of the swapchain extent.
#pragma once

#include "Settings.h"

// Smallest and largest accepted width and height, both inclusive.
struct WindowSizeRange {
  VkExtent2D smallest;
  VkExtent2D largest;
};

// Before the window is made: 1 up to 65535 (a window has at least one pixel a side, and X window
// sides are 16-bit numbers).
WindowSizeRange windowSystemSizeRange();

// The window system's range with its largest sides narrowed by the device's image, framebuffer
// and viewport limits and by the surface's largest image extent.
WindowSizeRange renderableSizeRange(const VkPhysicalDeviceLimits& limits, const VkSurfaceCapabilitiesKHR& surface);

// Ends the program through a fatal report that names the window settings file, the key, its
// value and the range when the width or else the height lies outside the range.
void requireWindowSizeInRange(const WindowSettings& settings, const WindowSizeRange& range);

// The swapchain's extent. A surface that fixes an extent other than the settings' (a full-screen
// mode, a scaled display) gets its own, announced in one log line; otherwise the settings' width
// and height, after they are checked against the renderable range.
VkExtent2D chooseSwapchainExtent(const WindowSettings& settings, const VkPhysicalDeviceLimits& limits,
                                 const VkSurfaceCapabilitiesKHR& surface);
