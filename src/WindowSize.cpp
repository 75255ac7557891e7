// Window size checks and the swapchain extent.
#include "WindowSize.h"

#include <algorithm>

namespace {

// The window system's range; renderableSizeRange only lowers the largest sides, so the smallest
// side stays 1 in every range this file hands out.
constexpr uint32_t kSmallestWindowSide = 1;
constexpr uint32_t kLargestXWindowSide = 65535;
// A surface whose current extent has this width leaves the extent to the swapchain.
constexpr uint32_t kExtentSetBySwapchain = 0xFFFFFFFF;

// Compares as long, so a negative or oversized setting fails here instead of wrapping into the
// unsigned range; for example, a width of -5 against 1 to 65535 fails the first test. The fatal
// report ends the program, so the function returns only when the value is in range.
void requireSideInRange(const char* key, long value, uint32_t smallest, uint32_t largest) {
  if (value < static_cast<long>(smallest) || value > static_cast<long>(largest)) {
    ZEL_REPORT_FATAL("Window setting '" << key << " = " << value << "' in " << windowSettingsPath
                                        << " is outside the accepted range " << smallest << " to " << largest
                                        << "; set it within that range.");
  }
}

// True only when the surface dictates an extent and it differs from the settings. Current 1920 x
// 1080 with settings 1280 x 720 gives true; a current width of kExtentSetBySwapchain gives false
// whatever the height.
bool surfaceFixesAnotherExtent(const WindowSettings& settings, const VkSurfaceCapabilitiesKHR& surface) {
  const VkExtent2D current = surface.currentExtent;
  return current.width != kExtentSetBySwapchain &&
         (static_cast<long>(current.width) != settings.width || static_cast<long>(current.height) != settings.height);
}

}  // namespace

WindowSizeRange windowSystemSizeRange() {
  return {{kSmallestWindowSide, kSmallestWindowSide}, {kLargestXWindowSide, kLargestXWindowSide}};
}

// Each largest side becomes the minimum of 65535 and the listed limits; for example,
// maxImageDimension2D 16384 and a surface maxImageExtent width of 4096 give a largest width of
// 4096.
WindowSizeRange renderableSizeRange(const VkPhysicalDeviceLimits& limits, const VkSurfaceCapabilitiesKHR& surface) {
  WindowSizeRange range = windowSystemSizeRange();
  range.largest.width = std::min({range.largest.width, limits.maxImageDimension2D, limits.maxFramebufferWidth,
                                  limits.maxViewportDimensions[0], surface.maxImageExtent.width});
  range.largest.height = std::min({range.largest.height, limits.maxImageDimension2D, limits.maxFramebufferHeight,
                                   limits.maxViewportDimensions[1], surface.maxImageExtent.height});
  return range;
}

void requireWindowSizeInRange(const WindowSettings& settings, const WindowSizeRange& range) {
  requireSideInRange("width", settings.width, range.smallest.width, range.largest.width);
  requireSideInRange("height", settings.height, range.smallest.height, range.largest.height);
}

VkExtent2D chooseSwapchainExtent(const WindowSettings& settings, const VkPhysicalDeviceLimits& limits,
                                 const VkSurfaceCapabilitiesKHR& surface) {
  // A fixed surface extent wins and skips the range check, so settings outside the renderable
  // range are not reported on this path.
  if (surfaceFixesAnotherExtent(settings, surface)) {
    ZEL_REPORT_LOG("The surface fixes the swapchain extent at " << surface.currentExtent.width << " x "
                                                                << surface.currentExtent.height << " instead of "
                                                                << settings.width << " x " << settings.height
                                                                << " from " << windowSettingsPath
                                                                << "; rendering at the surface's extent.");
    return surface.currentExtent;
  }
  // Reached when the surface leaves the extent free or already fixes exactly the settings' size.
  requireWindowSizeInRange(settings, renderableSizeRange(limits, surface));
  // The casts keep the values because the check has put both sides between 1 and at most 65535.
  return {static_cast<uint32_t>(settings.width), static_cast<uint32_t>(settings.height)};
}
