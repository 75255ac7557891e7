// The game's key callback and the pipeline selection that the renderer flags drive.
#include "KeyCallback.h"
#include "RenderingSetUp.h"
#include "Settings.h"

#include <gtest/gtest.h>

namespace {

class KeyCallbackTest : public ::testing::Test {
 protected:
  // The flags are globals that the key callback changes and that keep their values from one test
  // to the next, so each test starts from wireframe off, culling choice 0 and normals off,
  // whatever ran before it.
  void SetUp() override {
    wireframeEnabled = false;
    cullModeSelection = 0;
    normalsEnabled = false;
  }
  // No window is needed for the flag keys; Escape needs a real one.
  static void release(int key, int mods = 0) { keyCallback(nullptr, key, 0, GLFW_RELEASE, mods); }
};

// Press and repeat events leave the flags alone; only a release acts, and the modifier bits play
// no part in which flag changes.
TEST_F(KeyCallbackTest, FlagsSwitchOnReleaseOnlyWhateverTheModifiers) {
  keyCallback(nullptr, GLFW_KEY_F1, 0, GLFW_PRESS, 0);
  keyCallback(nullptr, GLFW_KEY_F1, 0, GLFW_REPEAT, 0);
  keyCallback(nullptr, GLFW_KEY_F1, 0, GLFW_REPEAT, 0);
  EXPECT_FALSE(wireframeEnabled);
  release(GLFW_KEY_F1);
  EXPECT_TRUE(wireframeEnabled);

  // Starting from 0, four F2 releases give 1, 2, 0, 1: the culling choice steps through three
  // values and wraps back to 0, with a different modifier on each step.
  const int32_t steps[] = {1, 2, 0, 1};
  const int mods[] = {0, GLFW_MOD_SHIFT, GLFW_MOD_CONTROL, GLFW_MOD_ALT};
  for (int i = 0; i < 4; ++i) {
    release(GLFW_KEY_F2, mods[i]);
    EXPECT_EQ(cullModeSelection, steps[i]);
  }

  // Each N release flips the normals flag: Shift does not force it on, and the next plain release
  // turns it off again.
  release(GLFW_KEY_N, GLFW_MOD_SHIFT);
  EXPECT_TRUE(normalsEnabled);
  release(GLFW_KEY_N);
  EXPECT_FALSE(normalsEnabled);

  // Keys bound to nothing leave every flag as the earlier steps set it: wireframe on from the one
  // F1 release, culling choice 1 from the fourth F2 release, normals off after two N releases.
  release(GLFW_KEY_F5);
  release(GLFW_KEY_A);
  EXPECT_TRUE(wireframeEnabled);
  EXPECT_EQ(cullModeSelection, 1);
  EXPECT_FALSE(normalsEnabled);
}

TEST(KeyCallbackWindow, EscapeClosesTheWindowOnRelease) {
  ASSERT_EQ(glfwInit(), GLFW_TRUE);
  // GLFW_NO_API makes a window without an OpenGL context, which this check has no use for.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  GLFWwindow* window = glfwCreateWindow(200, 200, "escape", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  keyCallback(window, GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
  keyCallback(window, GLFW_KEY_ESCAPE, 0, GLFW_REPEAT, 0);
  // Press and repeat must not ask for closing; only the release sets the should-close flag.
  EXPECT_FALSE(glfwWindowShouldClose(window));
  keyCallback(window, GLFW_KEY_ESCAPE, 0, GLFW_RELEASE, 0);
  EXPECT_TRUE(glfwWindowShouldClose(window));
  // The window and GLFW are torn down so that later tests start without a live GLFW instance.
  glfwDestroyWindow(window);
  glfwTerminate();
}

// Stand-in pipeline handles: the selection only compares them.
GamePipelines fakePipelines() {
  // Each field gets a distinct nonzero handle value from 1 to 8, so an expectation that compares
  // against the wrong field fails instead of matching by accident.
  GamePipelines p;
  p.custom_teapot_pipeline_wireframe_back = reinterpret_cast<VkPipeline>(uintptr_t{1});
  p.custom_teapot_pipeline_wireframe_no_culling = reinterpret_cast<VkPipeline>(uintptr_t{2});
  p.custom_teapot_pipeline_no_culling = reinterpret_cast<VkPipeline>(uintptr_t{3});
  p.custom_teapot_pipeline_back = reinterpret_cast<VkPipeline>(uintptr_t{4});
  p.custom_cornell_pipeline_wireframe_back_cornell = reinterpret_cast<VkPipeline>(uintptr_t{5});
  p.custom_cornell_pipeline_wireframe_no_culling = reinterpret_cast<VkPipeline>(uintptr_t{6});
  p.custom_cornell_pipeline_no_culling = reinterpret_cast<VkPipeline>(uintptr_t{7});
  p.custom_cornell_pipeline_back = reinterpret_cast<VkPipeline>(uintptr_t{8});
  return p;
}

TEST(PipelineSelection, FlagsChooseTheCornellVariantAndTheMatchingScenePipeline) {
  const GamePipelines p = fakePipelines();
  // Each row gives the pipeline selected so far, the wireframe flag, the culling choice, the
  // Cornell pipeline expected back and the teapot pipeline of the same wireframe and culling mode.
  const struct {
    VkPipeline current;
    bool wireframe;
    int32_t cullMode;
    VkPipeline selected;
    VkPipeline scene;
  } cases[] = {
      {p.custom_cornell_pipeline_no_culling, false, 0, p.custom_cornell_pipeline_no_culling,
       p.custom_teapot_pipeline_no_culling},
      {p.custom_cornell_pipeline_no_culling, false, 1, p.custom_cornell_pipeline_back, p.custom_teapot_pipeline_back},
      {p.custom_cornell_pipeline_no_culling, true, 0, p.custom_cornell_pipeline_wireframe_no_culling,
       p.custom_teapot_pipeline_wireframe_no_culling},
      {p.custom_cornell_pipeline_no_culling, true, 1, p.custom_cornell_pipeline_wireframe_back_cornell,
       p.custom_teapot_pipeline_wireframe_back},
      // A culling choice of 2 keeps whatever was selected, even when the wireframe flag changed.
      {p.custom_cornell_pipeline_back, true, 2, p.custom_cornell_pipeline_back, p.custom_teapot_pipeline_back},
      {p.custom_cornell_pipeline_wireframe_back_cornell, false, 2, p.custom_cornell_pipeline_wireframe_back_cornell,
       p.custom_teapot_pipeline_wireframe_back},
  };
  // Culling choice 0 maps to the no-culling variants and 1 to back culling, each in its wireframe
  // form when the flag is set; scenePipelineFor then pairs the chosen Cornell pipeline with the
  // teapot pipeline of the same mode.
  for (const auto& c : cases) {
    const VkPipeline selected = selectCornellPipeline(p, c.current, c.wireframe, c.cullMode);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(scenePipelineFor(p, selected), c.scene);
  }
}

// Comparing whole vectors checks order and count at once: eight distinct handles, teapot variants
// first and then Cornell, so none may be left out or listed twice.
TEST(PipelineSelection, EveryPipelineIsDestroyedOnceInShutdownOrder) {
  const GamePipelines p = fakePipelines();
  const std::vector<VkPipeline> expected = {
      p.custom_teapot_pipeline_no_culling,   p.custom_teapot_pipeline_wireframe_no_culling,
      p.custom_teapot_pipeline_wireframe_back, p.custom_teapot_pipeline_back,
      p.custom_cornell_pipeline_back,        p.custom_cornell_pipeline_no_culling,
      p.custom_cornell_pipeline_wireframe_no_culling, p.custom_cornell_pipeline_wireframe_back_cornell};
  EXPECT_EQ(pipelinesInDestructionOrder(p), expected);
}

}  // namespace
