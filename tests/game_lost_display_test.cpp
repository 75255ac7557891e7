// The real Quillfrost executable losing its X connection while it runs: its window killed from
// outside, as xkill does, or its X server ended.
#include "GameProcess.h"
#include "PrivateDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Loss { WindowKilled, ServerEnded };

// The command that runs the game with leak checking off (in a sanitizer build) for this process
// alone: Xlib ends it while the framework, the window surface and the Vulkan instance are alive.
// The loader's record of the surface is then held only through the validation layer's table of
// the handles it hands out, which the layer's exit-time destructors free before the check.
std::vector<std::string> withoutLeakChecking(const std::string& executable) {
  const char* const options = std::getenv("ASAN_OPTIONS");
  const std::string earlier = options != nullptr && *options != '\0' ? std::string(options) + ":" : "";
  return {"env", "ASAN_OPTIONS=" + earlier + "detect_leaks=0", executable};
}

// Runs the game until its window shows, then takes the display away from it as loss says.
ProcessResult runAndLoseTheDisplay(Loss loss, std::string& displayName) {
  PrivateDisplay display;
  displayName = display.name();
  SandboxProject project;
  ChildProcess game(withoutLeakChecking(project.executable().string()), project.root());
  if (!game.waitForOutput("bufferINIT", 60)) {
    return game.wait(0);
  }
  const std::string windowId = focusWindow("Quillfrost", project.root());
  pauseSeconds(1);  // frames in flight
  if (loss == Loss::WindowKilled) {
    xdotool({"windowkill", windowId}, project.root());
  } else {
    display.endServer();
  }
  return game.wait(60);
}

// Xlib's report of the lost connection names the display, in one of its two forms.
bool namesTheDisplay(const std::string& output, const std::string& displayName) {
  return output.find("X connection to " + displayName + " broken") != std::string::npos ||
         output.find("on X server \"" + displayName + "\"") != std::string::npos;
}

// Whether the output holds a sanitizer's report (in a sanitizer build). The exit status cannot
// tell: a report ends the process with status 1 as well.
bool holdsSanitizerReport(const std::string& output) {
  return output.find("Sanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos;
}

// Which of the two notices the loss first is a race. Mostly Xlib does, while the frame loop polls
// for events, and ends the process. Sometimes the swapchain does: acquire or present fail with
// VK_ERROR_SURFACE_LOST_KHR, and the framework's exception ends the program as for every failed
// frame call. Either way nothing crashes on the way out; the runs are repeated until Xlib's way
// has been seen, since that is where the process ends with the framework still running.
TEST(LostDisplay, TheGameEndsNamingTheDisplayWithoutCrashing) {
  constexpr int kAttempts = 5;
  const struct {
    const char* name;
    Loss loss;
  } cases[] = {{"window killed", Loss::WindowKilled}, {"server ended", Loss::ServerEnded}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool endedByXlib = false;
    for (int attempt = 0; attempt < kAttempts && !endedByXlib; ++attempt) {
      std::string displayName;
      const ProcessResult result = runAndLoseTheDisplay(c.loss, displayName);
      EXPECT_TRUE(validationProblems(result.output).empty()) << result.output;
      EXPECT_FALSE(holdsSanitizerReport(result.output)) << result.output;
      if (result.output.find("ErrorSurfaceLostKHR") != std::string::npos) {
        continue;
      }
      endedByXlib = true;
      EXPECT_EQ(result.exitCode, 1) << "an exit, not a signal or a hang: " << result.output;
      EXPECT_TRUE(namesTheDisplay(result.output, displayName)) << displayName << "\n" << result.output;
    }
    EXPECT_TRUE(endedByXlib) << "the swapchain noticed the loss first in all " << kAttempts << " runs";
  }
}

}  // namespace
