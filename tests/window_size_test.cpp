// Window sizes the game accepts and the swapchain extent it chooses.
#include "FatalReport.h"
#include "OutputCapture.h"
#include "WindowSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

constexpr uint32_t kAnyExtent = 0xFFFFFFFF;

// Builds settings carrying only a width and height; every other field keeps its default, so each
// case varies the size alone.
WindowSettings sized(long width, long height) {
  WindowSettings settings;
  settings.width = width;
  settings.height = height;
  return settings;
}

// Produces the exact refusal message the tests expect, e.g. refusal("height = 0", "1 to 65535")
// names the key, its value and the accepted range.
std::string refusal(const std::string& keyAndValue, const std::string& range) {
  return "Window setting '" + keyAndValue + "' in assets/settings/window.ini is outside the accepted range " + range +
         "; set it within that range.";
}

// Checks a call against a table's expectation: with expected "" it returns and writes nothing;
// otherwise it ends in the fatal report with that message, whose line is the one line written.
void expectRefusal(const std::function<void()>& call, const std::string& expected) {
  if (expected.empty()) {
    OutputCapture capture;
    call();
    EXPECT_EQ(capture.text(), "");
    return;
  }
  const FatalReport fatal = fatalReportOf(call);
  EXPECT_EQ(fatal.message, expected);
  // rfind at position 0 returns 0 only when the output starts with the fatal line built for this
  // message and file, so this is a prefix check.
  EXPECT_EQ(fatal.output.rfind(fatalLineStart(expected, "WindowSize.cpp"), 0), 0u) << fatal.output;
  // Exactly one newline means the fatal line is the only thing written before the program ends.
  EXPECT_EQ(std::count(fatal.output.begin(), fatal.output.end(), '\n'), 1) << fatal.output;
}

// Device limits and a surface that, as X11 surfaces do, takes exactly the window's extent.
VkPhysicalDeviceLimits deviceLimits(uint32_t side) {
  // Every other limit stays zero, so a test that reads one of them would see zero rather than a
  // generous value.
  VkPhysicalDeviceLimits limits{};
  limits.maxImageDimension2D = side;
  limits.maxFramebufferWidth = side;
  limits.maxFramebufferHeight = side;
  limits.maxViewportDimensions[0] = side;
  limits.maxViewportDimensions[1] = side;
  return limits;
}

// The current extent doubles as the smallest image extent when it is fixed; with kAnyExtent the
// smallest falls back to 1 x 1, matching the case where the surface leaves the size to the
// swapchain.
VkSurfaceCapabilitiesKHR surfaceOf(VkExtent2D current, VkExtent2D largest) {
  VkSurfaceCapabilitiesKHR surface{};
  surface.currentExtent = current;
  surface.minImageExtent = current.width == kAnyExtent ? VkExtent2D{1, 1} : current;
  surface.maxImageExtent = largest;
  return surface;
}

TEST(WindowSize, SidesOutsideTheRangeEndTheProgramNamingKeyValueAndRange) {
  const WindowSizeRange beforeWindow = windowSystemSizeRange();
  // Width and height are bounded separately here, so 20000 fails on width against 16384 while 8193
  // fails on height against 8192.
  const WindowSizeRange device = {{1, 1}, {16384, 8192}};
  const struct {
    long width;
    long height;
    WindowSizeRange range;
    std::string expected;  // "" when the size is accepted
  } cases[] = {
      {-5, -800, beforeWindow, refusal("width = -5", "1 to 65535")},
      {800, 65536, beforeWindow, refusal("height = 65536", "1 to 65535")},
      {0, 800, beforeWindow, refusal("width = 0", "1 to 65535")},
      {800, 0, beforeWindow, refusal("height = 0", "1 to 65535")},
      {4294967424, 800, beforeWindow, refusal("width = 4294967424", "1 to 65535")},
      // Too small for the framework, which says so itself once it is handed the extent.
      {1, 1, beforeWindow, ""},
      {100, 127, beforeWindow, ""},
      {65535, 65535, beforeWindow, ""},
      {20000, 200, device, refusal("width = 20000", "1 to 16384")},
      {200, 8193, device, refusal("height = 8193", "1 to 8192")},
      {16384, 8192, device, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // The lambda captures the case by reference and runs only inside expectRefusal, which either
    // captures output or catches the fatal end.
    expectRefusal([&] { requireWindowSizeInRange(sized(c.width, c.height), c.range); }, c.expected);
  }
}

TEST(WindowSize, RenderableRangeIsBoundByEachDeviceAndSurfaceLimit) {
  const struct {
    const char* name;
    void (*narrow)(VkPhysicalDeviceLimits&, VkSurfaceCapabilitiesKHR&);
    VkExtent2D largest;
  } cases[] = {
      {"no limit below X's", [](VkPhysicalDeviceLimits&, VkSurfaceCapabilitiesKHR&) {}, {65535, 65535}},
      {"image dimension", [](VkPhysicalDeviceLimits& l, VkSurfaceCapabilitiesKHR&) { l.maxImageDimension2D = 4096; },
       {4096, 4096}},
      {"framebuffer width", [](VkPhysicalDeviceLimits& l, VkSurfaceCapabilitiesKHR&) { l.maxFramebufferWidth = 3000; },
       {3000, 65535}},
      {"framebuffer height",
       [](VkPhysicalDeviceLimits& l, VkSurfaceCapabilitiesKHR&) { l.maxFramebufferHeight = 2000; }, {65535, 2000}},
      {"viewport width",
       [](VkPhysicalDeviceLimits& l, VkSurfaceCapabilitiesKHR&) { l.maxViewportDimensions[0] = 1000; },
       {1000, 65535}},
      {"viewport height",
       [](VkPhysicalDeviceLimits& l, VkSurfaceCapabilitiesKHR&) { l.maxViewportDimensions[1] = 900; },
       {65535, 900}},
      {"surface", [](VkPhysicalDeviceLimits&, VkSurfaceCapabilitiesKHR& s) { s.maxImageExtent = {700, 600}; },
       {700, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All limits start at 100000 so that only the one each case narrows binds; in the first case
    // the largest size still comes out 65535, the same cap as the range before a window exists.
    VkPhysicalDeviceLimits limits = deviceLimits(100000);
    VkSurfaceCapabilitiesKHR surface = surfaceOf({kAnyExtent, kAnyExtent}, {100000, 100000});
    c.narrow(limits, surface);
    const WindowSizeRange range = renderableSizeRange(limits, surface);
    // Whatever is narrowed, the smallest accepted size stays 1 x 1.
    EXPECT_EQ(range.smallest.width, 1u);
    EXPECT_EQ(range.smallest.height, 1u);
    EXPECT_EQ(range.largest.width, c.largest.width);
    EXPECT_EQ(range.largest.height, c.largest.height);
  }
}

TEST(WindowSize, SwapchainTakesTheSurfacesExtentWhereTheSurfaceFixesAnother) {
  const std::string fixed =
      "LOG:     The surface fixes the swapchain extent at 1280 x 1024 instead of 800 x 600 from "
      "assets/settings/window.ini; rendering at the surface's extent. (in WindowSize.cpp at line #";
  const struct {
    const char* name;
    long width;
    long height;
    VkExtent2D current;
    VkExtent2D expected;
    std::string output;  // its beginning
  } cases[] = {
      {"surface leaves the extent to the swapchain", 800, 600, {kAnyExtent, kAnyExtent}, {800, 600}, ""},
      {"surface has the settings' extent", 800, 600, {800, 600}, {800, 600}, ""},
      {"full screen", 800, 600, {1280, 1024}, {1280, 1024}, fixed},
      {"another height alone", 800, 600, {800, 800}, {800, 800},
       "LOG:     The surface fixes the swapchain extent at 800 x 800 instead of 800 x 600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputCapture capture;
    // When the surface leaves the extent open its largest is 16384, matching the device; otherwise
    // its largest equals its fixed current extent.
    const VkExtent2D extent = chooseSwapchainExtent(sized(c.width, c.height), deviceLimits(16384),
                                                    surfaceOf(c.current, c.current.width == kAnyExtent
                                                                             ? VkExtent2D{16384, 16384}
                                                                             : c.current));
    EXPECT_EQ(extent.width, c.expected.width);
    EXPECT_EQ(extent.height, c.expected.height);
    // With an empty expected prefix this check always passes, so the next line is what demands
    // that nothing at all was written.
    EXPECT_EQ(capture.text().rfind(c.output, 0), 0u) << capture.text();
    // Output must be present exactly when a prefix is expected: a fixed extent that differs from
    // the settings logs, and a matching or open one stays silent.
    EXPECT_EQ(capture.text().empty(), c.output.empty()) << capture.text();
  }
}

// Where the settings' size is the one used, it is held against the device and the surface.
TEST(WindowSize, SettingsExtentBeyondTheDeviceOrSurfaceEndsTheProgram) {
  const struct {
    const char* name;
    long width;
    long height;
    VkExtent2D current;
    VkExtent2D largest;
    std::string expected;
  } cases[] = {
      {"device", 20000, 200, {20000, 200}, {20000, 200}, refusal("width = 20000", "1 to 16384")},
      {"device, any surface extent", 200, 16385, {kAnyExtent, kAnyExtent}, {65535, 65535},
       refusal("height = 16385", "1 to 16384")},
      {"surface", 800, 1100, {kAnyExtent, kAnyExtent}, {1280, 1024}, refusal("height = 1100", "1 to 1024")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefusal(
        [&] { chooseSwapchainExtent(sized(c.width, c.height), deviceLimits(16384), surfaceOf(c.current, c.largest)); },
        c.expected);
  }
}

}  // namespace
