// The real Quillfrost executable with window sizes it cannot use, with windows that are not
// square, and on a surface that fixes another extent (full screen), under a private 1280 x 1024
// X server.
#include "GameProcess.h"
#include "OutputCapture.h"
#include "PrivateDisplay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;

namespace {

class WindowSizeRun : public ::testing::Test {
 protected:
  PrivateDisplay display;
  SandboxProject project;
  ProcessResult runWithWindowSettings(const std::string& settings) {
    project.writeFile("assets/settings/window.ini", settings);
    return project.runGame({"--run_headless"}, 60);
  }
};

// Each refusal is the run's one error line. A size the window system cannot take, or one beyond
// the device, is refused before any window (X) or swapchain (validation) could fail on it. A side
// too small for the framework is no setting of the game's to refuse: the window, the device and
// the swapchain are made, and the framework's own check of the extent ends the run.
TEST_F(WindowSizeRun, UnusableSizesEndWithOneErrorLine) {
  const std::string outsideRange = "ERROR:   Window setting '";
  const std::string tooSmall =
      "ERROR:   VkExtent2D passed to zelInitFramework through ZelSwapchainConfig::imageExtent are too small (less "
      "than 128) (in ConfigChecks.cpp at line #";
  const struct {
    const char* width;
    const char* height;
    std::string expected;
    size_t startUpChecks;  // the status lines of instance, surface, device and swapchain before it
  } cases[] = {
      {"-5", "-800",
       outsideRange + "width = -5' in assets/settings/window.ini is outside the accepted range 1 to 65535; set it "
                      "within that range. (in WindowSize.cpp at line #",
       0},
      {"800", "65536",
       outsideRange + "height = 65536' in assets/settings/window.ini is outside the accepted range 1 to 65535; set "
                      "it within that range. (in WindowSize.cpp at line #",
       0},
      // lavapipe's largest image, framebuffer and viewport side
      {"20000", "200",
       outsideRange + "width = 20000' in assets/settings/window.ini is outside the accepted range 1 to 16384; set "
                      "it within that range. (in WindowSize.cpp at line #",
       3},
      {"100", "100", tooSmall, 4},
      {"800", "127", tooSmall, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    fs::remove(project.root() / "screenshot.ppm");
    const ProcessResult result =
        runWithWindowSettings(std::string("[window]\nwidth = ") + c.width + "\nheight = " + c.height + "\n");
    EXPECT_NE(result.exitCode, 0) << result.output;
    const size_t error = result.output.find(c.expected);
    ASSERT_NE(error, std::string::npos) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "ERROR"), 1u) << result.output;
    EXPECT_EQ(countOccurrences(result.output.substr(0, error), "CHECK:   Vulkan operation returned status code: "
                                                                "VK_SUCCESS (in VulkanContext.cpp"),
              c.startUpChecks)
        << result.output;
    EXPECT_EQ(result.output.find("X Error"), std::string::npos) << result.output;
    EXPECT_TRUE(validationProblems(result.output).empty()) << result.output;
    EXPECT_FALSE(fs::exists(project.root() / "screenshot.ppm"));
  }
}

// Sky, street or house: what a pixel of the street scene shows.
int shownAt(const PpmImage& image, uint32_t x, uint32_t y) {
  const uint8_t* pixel = image.pixel(x, y);
  return isSky(pixel) ? 0 : isStreet(pixel) ? 1 : 2;
}

// The share of the 800 x 800 view's pixels that show something else in another view, among
// those the other view covers too. The vertical field of view is the same at every size, so a
// view of height h shows the square view scaled by h / 800 about its centre, cut or widened at
// the sides.
double shareShownDifferently(const PpmImage& square, const PpmImage& other) {
  const double scale = other.height / 800.0;
  size_t covered = 0;
  size_t different = 0;
  for (uint32_t y = 0; y < 800; ++y) {
    for (uint32_t x = 0; x < 800; ++x) {
      const double otherX = std::floor(other.width / 2.0 + (x + 0.5 - 400.0) * scale);
      const double otherY = std::floor(other.height / 2.0 + (y + 0.5 - 400.0) * scale);
      if (otherX < 0 || otherX >= other.width || otherY < 0 || otherY >= other.height) {
        continue;
      }
      ++covered;
      different += shownAt(square, x, y) != shownAt(other, static_cast<uint32_t>(otherX), static_cast<uint32_t>(otherY));
    }
  }
  return covered == 0 ? 1.0 : static_cast<double>(different) / static_cast<double>(covered);
}

// The camera takes the window's aspect ratio: a window wider or taller than square shows the same
// scene about its centre, with more or less of it at the sides.
TEST_F(WindowSizeRun, WindowsThatAreNotSquareShowTheSquareViewScaled) {
  ASSERT_EQ(runWithWindowSettings("[window]\nwidth = 800\nheight = 800\n").exitCode, 0);
  const PpmImage square = readPpm(project.root() / "screenshot.ppm");
  const struct {
    uint32_t width;
    uint32_t height;
  } cases[] = {{400, 800}, {800, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const ProcessResult result = runWithWindowSettings("[window]\nwidth = " + std::to_string(c.width) +
                                                       "\nheight = " + std::to_string(c.height) + "\n");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const PpmImage image = readPpm(project.root() / "screenshot.ppm");
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    // Only pixels on the edges between sky, street and houses may land on the other side.
    EXPECT_LT(shareShownDifferently(square, image), 0.005);
  }
}

TEST_F(WindowSizeRun, FullScreenRendersAtTheSurfacesExtent) {
  const ProcessResult result = runWithWindowSettings("[window]\nwidth = 800\nheight = 800\nfullscreen = true\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  EXPECT_TRUE(validationProblems(result.output).empty()) << result.output;
  EXPECT_EQ(result.output.find("do not match the surface capabilities' extents"), std::string::npos) << result.output;
  EXPECT_EQ(countOccurrences(result.output,
                             "LOG:     The surface fixes the swapchain extent at 1280 x 1024 instead of 800 x 800 from "
                             "assets/settings/window.ini; rendering at the surface's extent. (in WindowSize.cpp"),
            1u)
      << result.output;
  const PpmImage image = readPpm(project.root() / "screenshot.ppm");
  ASSERT_EQ(image.width, 1280u);
  ASSERT_EQ(image.height, 1024u);
  // The sky fills the top rows and the street reaches the bottom middle of the whole frame.
  const uint8_t* sky = image.pixel(640, 10);
  EXPECT_EQ(sky[0], 231);
  EXPECT_EQ(sky[1], 255);
  EXPECT_EQ(sky[2], 255);
  EXPECT_TRUE(isStreet(image.pixel(640, 1010)));
}

}  // namespace
