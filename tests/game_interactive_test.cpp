// The real Quillfrost executable driven with real key events under the virtual X server; what
// each key does is read from the window's pixels.
#include "GameProcess.h"
#include "PrivateDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Longest wait for a key's effect to show (the game renders many frames a second even here).
constexpr double kViewDeadlineSeconds = 20;

// The game's window, captured until what it shows passes a test or the deadline passes.
class GameWindow {
 public:
  GameWindow(const std::string& title, const fs::path& directory)
      : directory_(directory), id_(focusWindow(title, directory)) {}

  // True when a capture within the deadline passed the test; latest() is the last capture.
  bool waitFor(const std::function<bool(const PpmImage&)>& test) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kViewDeadlineSeconds);
    do {
      latest_ = captureWindow(id_, directory_);
      if (test(latest_)) {
        return true;
      }
      pauseSeconds(0.05);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  // Waits for the view to stay the same for half a second: nothing moves any more.
  bool waitForRest() {
    PpmImage previous;
    auto unchangedSince = std::chrono::steady_clock::now();
    return waitFor([&](const PpmImage& image) {
      const auto now = std::chrono::steady_clock::now();
      if (image.rgb != previous.rgb) {
        previous = image;
        unchangedSince = now;
      }
      return now - unchangedSince >= std::chrono::milliseconds(500);
    });
  }

  const PpmImage& latest() const { return latest_; }

 private:
  fs::path directory_;
  std::string id_;
  PpmImage latest_;
};

// The street's shown normal (0, 1, 0) makes it green.
bool isGreen(const uint8_t* pixel) { return pixel[1] > pixel[0] + 30 && pixel[1] > pixel[2] + 30; }

// The first row from the top of the middle column where the street shows: its far end. Walking
// towards it moves it down the view.
uint32_t streetEndRow(const PpmImage& image) {
  const uint32_t middle = image.width / 2;
  for (uint32_t y = 0; y < image.height; ++y) {
    if (isStreet(image.pixel(middle, y))) {
      return y;
    }
  }
  return image.height;
}

TEST(InteractiveRun, KeysMoveSwitchReloadAndQuit) {
  PrivateDisplay display;
  SandboxProject project;
  project.writeFile("assets/settings/window.ini", "[window]\ntitle = QuillfrostInteractive\n");
  ChildProcess game({project.executable().string()}, project.root());
  ASSERT_TRUE(game.waitForOutput("bufferINIT", 60)) << game.output();
  GameWindow window("QuillfrostInteractive", project.root());

  ASSERT_TRUE(window.waitForRest()) << "the player falls onto the street and comes to rest";
  ASSERT_GT(shareInStreetArea(window.latest(), isStreet), 0.9);
  const uint32_t restingEnd = streetEndRow(window.latest());
  ASSERT_LT(restingEnd, 500u) << "the street's far end is in view";

  xdotool({"keydown", "Up"}, project.root());
  const bool walked = window.waitFor([&](const PpmImage& image) {
    return streetEndRow(image) >= restingEnd + 10 && shareInStreetArea(image, isStreet) > 0.9;
  });
  xdotool({"keyup", "Up"}, project.root());
  EXPECT_TRUE(walked) << "holding the up arrow walks along the street towards its far end, from row " << restingEnd
                      << " to row " << streetEndRow(window.latest()) << ", street share "
                      << shareInStreetArea(window.latest(), isStreet);

  xdotool({"key", "F1"}, project.root());
  EXPECT_TRUE(window.waitFor([](const PpmImage& image) { return shareInStreetArea(image, isSky) > 0.9; }))
      << "F1 draws edges only: the sky shows through the street, " << shareInStreetArea(window.latest(), isSky);

  xdotool({"key", "F5"}, project.root());
  EXPECT_TRUE(game.waitForOutput("About to hot-reload 8 known graphics pipelines...", 30)) << game.output();
  xdotool({"key", "F1"}, project.root());
  EXPECT_TRUE(window.waitFor([](const PpmImage& image) { return shareInStreetArea(image, isStreet) > 0.9; }))
      << "after the reload F1 fills the street again, " << shareInStreetArea(window.latest(), isStreet);

  xdotool({"key", "N"}, project.root());
  EXPECT_TRUE(window.waitFor([](const PpmImage& image) { return shareInStreetArea(image, isGreen) > 0.9; }))
      << "N colours the street by its upward normal, " << shareInStreetArea(window.latest(), isGreen);
  EXPECT_EQ(shareInStreetArea(window.latest(), isStreet), 0.0);

  xdotool({"key", "Escape"}, project.root());
  const ProcessResult result = game.wait(60);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  EXPECT_TRUE(validationProblems(result.output).empty()) << result.output;
}

// The shipped fragment shader saved with a UTF-8 byte-order mark, as some editors on Windows
// save it: the game starts with it and reloads it on F5 without a complaint.
TEST(InteractiveRun, AShaderSavedWithAByteOrderMarkLoadsAndReloads) {
  PrivateDisplay display;
  SandboxProject project;
  project.writeFile("assets/settings/window.ini", "[window]\ntitle = QuillfrostMarked\n");
  const std::string shader = "assets/shaders_vk/fragment_shader.frag";
  std::ifstream shipped(project.root() / shader, std::ios::binary);
  const std::string shippedText(std::istreambuf_iterator<char>(shipped), {});
  project.writeFile(shader, "\xEF\xBB\xBF" + shippedText);
  ChildProcess game({project.executable().string()}, project.root());
  ASSERT_TRUE(game.waitForOutput("bufferINIT", 60)) << game.output();
  GameWindow window("QuillfrostMarked", project.root());
  EXPECT_TRUE(window.waitFor([](const PpmImage& image) { return shareInStreetArea(image, isStreet) > 0.9; }))
      << "the street is drawn, " << shareInStreetArea(window.latest(), isStreet);

  xdotool({"key", "F5"}, project.root());
  EXPECT_TRUE(game.waitForOutput("About to hot-reload 8 known graphics pipelines...", 30)) << game.output();
  // N is handled once the reload is over; the reloaded pipelines draw the normals.
  xdotool({"key", "N"}, project.root());
  EXPECT_TRUE(window.waitFor([](const PpmImage& image) { return shareInStreetArea(image, isGreen) > 0.9; }))
      << "N colours the street by its upward normal, " << shareInStreetArea(window.latest(), isGreen);

  xdotool({"key", "Escape"}, project.root());
  const ProcessResult result = game.wait(60);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  EXPECT_TRUE(validationProblems(result.output).empty()) << result.output;
}

}  // namespace
