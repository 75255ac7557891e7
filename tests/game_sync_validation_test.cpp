// The real game under the validation layer with synchronization validation switched on:
// a headless run and a key-driven run, each with and without a depth attachment, report no
// hazard but those the program's design forces.
#include "GameProcess.h"
#include "PrivateDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Messages forced by the program's design, each with the reason; everything else is a fault.
const char* const kAllowedMessages[] = {
    // The headless screenshot reads the swapchain image back after presenting it: the copy's
    // layout transition follows the present, which the presentation engine may still be using.
    "messageIdName[SYNC-HAZARD-WRITE-AFTER-PRESENT]",
};

std::vector<std::string> unexpectedProblems(const std::string& output) {
  std::vector<std::string> unexpected;
  for (const std::string& line : validationProblems(output)) {
    bool allowed = false;
    for (const char* message : kAllowedMessages) {
      allowed = allowed || line.find(message) != std::string::npos;
    }
    if (!allowed) {
      unexpected.push_back(line);
    }
  }
  return unexpected;
}

// The render pass has a depth attachment exactly when the renderer settings ask for depth
// testing; the parameter is the value of "depthtest".
class SyncValidation : public ::testing::TestWithParam<bool> {
 protected:
  PrivateDisplay display;
  // Both switches, ':'-separated: the layer ignores a comma-separated list.
  void SetUp() override {
    setenv("VK_LAYER_ENABLES",
           "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT:"
           "VALIDATION_CHECK_ENABLE_SYNCHRONIZATION_VALIDATION_QUEUE_SUBMIT",
           1);
    project.writeFile("assets/settings/renderer_standard.ini",
                      std::string("[renderer]\ndepthtest = ") + (GetParam() ? "true" : "false") + "\n");
  }
  void TearDown() override { unsetenv("VK_LAYER_ENABLES"); }
  SandboxProject project;
};

TEST_P(SyncValidation, HeadlessRunShowsOnlyTheScreenshotReadBack) {
  const ProcessResult result = project.runGame({"--run_headless"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(unexpectedProblems(result.output).empty()) << result.output;
  // The layer really ran with synchronization checks: the forced hazard is there.
  EXPECT_NE(result.output.find("SYNC-HAZARD-WRITE-AFTER-PRESENT"), std::string::npos) << result.output;
}

TEST_P(SyncValidation, KeyDrivenRunIsClean) {
  project.writeFile("assets/settings/window.ini", "[window]\ntitle = QuillfrostSync\n");
  ChildProcess game({project.executable().string()}, project.root());
  ASSERT_TRUE(game.waitForOutput("bufferINIT", 60)) << game.output();
  focusWindow("QuillfrostSync", project.root());
  pauseSeconds(1.0);
  for (const char* key : {"Up", "Left", "space", "F1", "F2", "F2", "N", "F5", "Down", "Right"}) {
    xdotool({"keydown", key}, project.root());
    pauseSeconds(0.3);
    xdotool({"keyup", key}, project.root());
  }
  EXPECT_TRUE(game.waitForOutput("About to hot-reload 8 known graphics pipelines...", 30)) << game.output();
  pauseSeconds(1.0);
  xdotool({"key", "Escape"}, project.root());
  const ProcessResult result = game.wait(60);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(validationProblems(result.output).empty()) << result.output;
}

INSTANTIATE_TEST_SUITE_P(DepthTest, SyncValidation, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithDepth" : "WithoutDepth";
                         });

}  // namespace
