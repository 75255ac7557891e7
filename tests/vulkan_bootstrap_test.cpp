// The game's Vulkan support queries, on the real device and surface and on constructed lists,
// and the features of the game's device. The test program defines vkCreateDevice, so that the
// features a device is created with are seen as the loader gets them.
#include "FatalReport.h"
#include "LoaderFunction.h"
#include "OutputCapture.h"
#include "VulkanContext.h"
#include "VulkanTestContext.h"
#include "ZelvaneState.h"
#include "vulkanInitialization.h"

#include <gtest/gtest.h>

#include <vulkan/vulkan.hpp>

#include <cstring>

namespace {

// The features of the latest device created, and whether its create info chained anything
// (such as a features structure beyond the core features).
VkPhysicalDeviceFeatures createdDeviceFeatures{};
// Set from the pNext of the latest create info, whatever structure it chains.
bool createdDeviceChained = false;

}  // namespace

// This definition takes the place of the loader's vkCreateDevice; it records the create info and
// then hands the call on to the loader unchanged.
extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkCreateDevice(VkPhysicalDevice physicalDevice,
                                                         const VkDeviceCreateInfo* info,
                                                         const VkAllocationCallbacks* allocator, VkDevice* device) {
  static const auto next = loaderFunction<PFN_vkCreateDevice>("vkCreateDevice");
  // A null pEnabledFeatures is recorded as all-false features, so a device made without features
  // compares equal to an empty structure.
  createdDeviceFeatures = info->pEnabledFeatures != nullptr ? *info->pEnabledFeatures : VkPhysicalDeviceFeatures{};
  createdDeviceChained = info->pNext != nullptr;
  return next(physicalDevice, info, allocator, device);
}

namespace {

// Compares byte for byte; VkPhysicalDeviceFeatures holds only VkBool32 members, so every field is
// compared.
bool sameFeatures(const VkPhysicalDeviceFeatures& a, const VkPhysicalDeviceFeatures& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The game's device draws lines (its wireframe pipelines) and has no other optional feature,
// draw parameters included, and the framework is told exactly that, so that it refuses shaders
// that need more.
TEST(GameDevice, DrawsLinesAloneAndTellsTheFramework) {
  OutputCapture capture;
  const WindowSettings settings;
  GLFWwindow* window = createGameWindow(settings);
  const VulkanContext vulkan = startVulkan(window, settings);
  VkPhysicalDeviceFeatures lineDrawing{};
  lineDrawing.fillModeNonSolid = VK_TRUE;
  EXPECT_TRUE(sameFeatures(createdDeviceFeatures, lineDrawing));
  // No chained structure means the device was created without a shader draw parameters request.
  EXPECT_FALSE(createdDeviceChained);
  ASSERT_TRUE(mEnabledDeviceFeatures.has_value());
  EXPECT_TRUE(sameFeatures(*mEnabledDeviceFeatures, lineDrawing));
  EXPECT_EQ(mShaderDrawParametersEnabled, std::optional<bool>(false));
  tearDownVulkan(vulkan, window);
  // These framework globals are reset so that later tests do not see this device's features.
  mEnabledDeviceFeatures.reset();
  mShaderDrawParametersEnabled.reset();
}

TEST(InstanceSupport, AddsOnlyListedNamesExactlyAsAsked) {
  OutputCapture capture;
  std::vector<const char*> names;
  const char* debugUtils = "VK_EXT_debug_utils";
  addInstanceExtensionIfSupported(debugUtils, names);
  // The second call with the same name adds it again, so names holds two identical pointers.
  addInstanceExtensionIfSupported(debugUtils, names);
  // Matching is case-sensitive, so this name and the made-up one are not added.
  addInstanceExtensionIfSupported("VK_EXT_debug_UTILS", names);
  addInstanceExtensionIfSupported("VK_QUILLFROST_no_such_extension", names);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], debugUtils);  // the caller's pointer, not a copy
  EXPECT_EQ(names[1], debugUtils);

  std::vector<const char*> layers;
  addInstanceLayerIfSupported("VK_LAYER_KHRONOS_validation", layers);
  addInstanceLayerIfSupported("VK_LAYER_KHRONOS_VALIDATION", layers);
  addInstanceLayerIfSupported("VK_LAYER_quillfrost_missing", layers);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_STREQ(layers[0], "VK_LAYER_KHRONOS_validation");
  // None of these calls print anything.
  EXPECT_EQ(capture.text(), "");
}

TEST(DeviceSupport, SelectsTheGraphicsAndPresentFamilyOfTheRealDevice) {
  VulkanTestContext context({800, 800, false});
  OutputCapture capture;
  std::vector<const char*> names;
  addDeviceExtensionIfSupported("VK_KHR_swapchain", context.physicalDevice, names);
  addDeviceExtensionIfSupported("VK_KHR_SWAPCHAIN", context.physicalDevice, names);
  addDeviceExtensionIfSupported("VK_QUILLFROST_missing", context.physicalDevice, names);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_STREQ(names[0], "VK_KHR_swapchain");

  const std::vector<VkPhysicalDevice> devices = {context.physicalDevice};
  // Each selector returns 0 here: the only device in a one-device list, and family 0 on this
  // device.
  EXPECT_EQ(selectPhysicalDeviceIndex(devices, context.surface), 0u);
  EXPECT_EQ(selectQueueFamilyIndex(context.physicalDevice, context.surface), 0u);

  const VkSurfaceFormatKHR format = selectSurfaceFormat(context.physicalDevice, context.surface);
  EXPECT_EQ(format.format, VK_FORMAT_B8G8R8A8_SRGB);
  EXPECT_EQ(format.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);

  const VkSurfaceCapabilitiesKHR capabilities = getSurfaceCapabilities(context.physicalDevice, context.surface);
  // The current extent equals the 800 by 800 window the context made.
  EXPECT_EQ(capabilities.currentExtent.width, 800u);
  EXPECT_EQ(capabilities.currentExtent.height, 800u);
  EXPECT_NE(capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT, 0u);
  EXPECT_EQ(capture.text(), "");
  EXPECT_TRUE(context.validationMessages().empty());
}

TEST(DeviceSupport, NoDeviceEndsTheProgram) {
  VulkanTestContext context({800, 800, false});
  // An empty list (null pointer and count 0) ends the program with this message.
  EXPECT_EQ(fatalReportOf([&] { selectPhysicalDeviceIndex(nullptr, 0, context.surface); }).message,
            "Unable to find a suitable physical device that supports graphics and presentation on the same queue.");
}

TEST(DeviceSupport, FamilyMustDrawAndPresentOnOneQueue) {
  // Each family has a queue count of 1, 0 timestamp bits and a 1 by 1 by 1 transfer granularity.
  const VkQueueFamilyProperties graphics{VK_QUEUE_GRAPHICS_BIT, 1, 0, {1, 1, 1}};
  const VkQueueFamilyProperties compute{VK_QUEUE_COMPUTE_BIT, 1, 0, {1, 1, 1}};
  const struct {
    const char* name;
    std::vector<VkQueueFamilyProperties> families;
    std::vector<bool> presents;
    int64_t expected;
  } cases[] = {
      {"graphics on 0, presentation only on 1", {graphics, compute}, {false, true}, -1},
      {"both on family 1", {compute, graphics}, {true, true}, 1},
      {"first of two qualifying", {graphics, graphics}, {true, true}, 0},
      {"presenting family without graphics", {compute}, {true}, -1},
      {"no families", {}, {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> asked;
    // The callback records each family it is asked about, so the check below can confirm that
    // presentation is only asked of graphics families.
    const int64_t family = firstDrawingAndPresentingFamily(c.families, [&](uint32_t j) {
      asked.push_back(j);
      return c.presents[j];
    });
    EXPECT_EQ(family, c.expected);
    for (uint32_t j : asked) {
      EXPECT_NE(c.families[j].queueFlags & VK_QUEUE_GRAPHICS_BIT, 0u) << "presentation asked of a non-graphics family";
    }
  }
}

TEST(SurfaceFormat, PrefersSrgbBgraOrRgbaInSrgbSpaceElseTheFirst) {
  const VkColorSpaceKHR srgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  const VkColorSpaceKHR other = VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT;
  const struct {
    std::vector<VkSurfaceFormatKHR> formats;
    VkSurfaceFormatKHR expected;
  } cases[] = {
      {{{VK_FORMAT_B8G8R8A8_UNORM, srgb}, {VK_FORMAT_R8G8B8A8_SRGB, srgb}, {VK_FORMAT_B8G8R8A8_SRGB, srgb}},
       {VK_FORMAT_R8G8B8A8_SRGB, srgb}},
      {{{VK_FORMAT_B8G8R8A8_SRGB, other}}, {VK_FORMAT_B8G8R8A8_SRGB, other}},
      {{{VK_FORMAT_R5G6B5_UNORM_PACK16, other}, {VK_FORMAT_B8G8R8A8_SRGB, other}},
       {VK_FORMAT_R5G6B5_UNORM_PACK16, other}},
      {{{VK_FORMAT_B8G8R8A8_SRGB, other}, {VK_FORMAT_B8G8R8A8_SRGB, srgb}}, {VK_FORMAT_B8G8R8A8_SRGB, srgb}},
  };
  for (const auto& c : cases) {
    const VkSurfaceFormatKHR chosen = chooseSurfaceFormat(c.formats);
    EXPECT_EQ(chosen.format, c.expected.format);
    EXPECT_EQ(chosen.colorSpace, c.expected.colorSpace);
  }
}

}  // namespace
