// The real Quillfrost executable driven with real key events under the virtual X server.
#include "GameProcess.h"
#include "PrivateDisplay.h"

#include <gtest/gtest.h>

namespace {

TEST(InteractiveRun, KeysMoveSwitchReloadAndQuit) {
  PrivateDisplay display;
  SandboxProject project;
  project.writeFile("assets/settings/window.ini", "[window]\ntitle = QuillfrostInteractive\n");
  ChildProcess game({project.executable().string()}, project.root());
  ASSERT_TRUE(game.waitForOutput("bufferINIT", 60)) << game.output();
  xdotool({"search", "--sync", "--name", "QuillfrostInteractive", "windowfocus", "--sync"}, project.root());
  pauseSeconds(2.0);  // the player falls onto the street and comes to rest

  const std::string resting = captureScreen(project.root());
  xdotool({"keydown", "Up"}, project.root());
  pauseSeconds(1.0);
  xdotool({"keyup", "Up"}, project.root());
  pauseSeconds(0.5);
  const std::string walked = captureScreen(project.root());
  EXPECT_NE(resting, walked) << "holding the up arrow moves the view";

  xdotool({"key", "F1"}, project.root());
  pauseSeconds(0.5);
  const std::string wireframe = captureScreen(project.root());
  EXPECT_NE(walked, wireframe) << "F1 switches to wireframe";

  xdotool({"key", "F5"}, project.root());
  EXPECT_TRUE(game.waitForOutput("About to hot-reload 8 known graphics pipelines...", 30)) << game.output();
  xdotool({"key", "N"}, project.root());
  pauseSeconds(0.5);
  EXPECT_NE(wireframe, captureScreen(project.root())) << "rendering goes on after the reload";

  xdotool({"key", "Escape"}, project.root());
  const ProcessResult result = game.wait(60);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  EXPECT_TRUE(validationProblems(result.output).empty()) << result.output;
}

}  // namespace
