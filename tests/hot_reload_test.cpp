// Hot reload on the real device: rebuilt pipelines standing for the caller's handles, the frame
// rule that destroys replaced pipelines, shaders edited into and out of failure, teardown with
// pipelines still queued, and the key callback, once end to end with a real key release.
#include "GameProcess.h"
#include "GlfwStart.h"
#include "OutputCapture.h"
#include "PrivateDisplay.h"
#include "RenderingSession.h"
#include "ScratchDirectory.h"
#include "SpecialFiles.h"
#include "ZelvanePipelineState.h"
#include "ZelvaneState.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using QueueEntries = std::vector<std::pair<int64_t, VkPipeline>>;

// Runs the framework's hot reload on a real device and checks its shared state directly.
// ShaderFiles puts shader files in a scratch directory and builds a pipeline from them.
// zelReloadAllPipelines rebuilds each registered pipeline and maps the caller's original handle to
// the rebuilt one in mPipelineAliases. It also queues the replaced pipeline in
// mPipelinesToDestroy, tagged with a frame id. drawThrough renders a frame through the original
// handle, and the colour shows which build drew it. Each session.finish() returns its problems,
// expected to be none. The key tests call zelHotReloadKeyCallback directly, and it forwards to
// recordKeyEvent through the globals forwardedEvents and reloadLog.
QueueEntries queuedPipelines() { return QueueEntries(mPipelinesToDestroy.begin(), mPipelinesToDestroy.end()); }

// A pipeline from a vertex and a fragment shader file in a scratch directory; the fragment
// shader's colour can be rewritten, or the file broken, between reloads.
class ShaderFiles {
 public:
  // Both files exist before any pipeline is built, and the fragment shader starts red, so each
  // pipeline draws red until a reload reads a rewritten file.
  ShaderFiles()
      : vertexPath_(dir_.write("reload.vert", fullScreenVertexShader())),
        fragmentPath_(dir_.write("reload.frag", constantColorFragmentShader(1, 0, 0))) {}

  const std::string& fragmentPath() const { return fragmentPath_; }
  // Rewrites the file at the same path. A pipeline already built keeps its colour; only the next
  // zelReloadAllPipelines reads the new text.
  void writeFragmentColor(float r, float g, float b) { dir_.write("reload.frag", constantColorFragmentShader(r, g, b)); }
  // Text that is not GLSL, so the reload fails at parsing, as the test expects from its log line.
  void breakFragment() { dir_.write("reload.frag", "#version 450\nvoid main() { this is not glsl }\n"); }
  // Passes file paths rather than source text, so each reload reads these two files again.
  VkPipeline createPipeline() const {
    return zelCreateGraphicsPipeline(plainPipelineConfig(vertexPath_.c_str(), fragmentPath_.c_str()));
  }

 private:
  // Declared before the two paths because their initializers call dir_.write, and members are
  // initialized in declaration order.
  ScratchDirectory dir_;
  std::string vertexPath_;
  std::string fragmentPath_;
};

TEST(HotReload, ReplacedPipelineGoesAtTheStartOfTheThirdFrameAfterTheReload) {
  // The run with 0 frames and the run with 2 frames check that the destruction rule counts from
  // the reload frame, not from the pipeline's creation.
  for (const int framesBeforeReload : {0, 2}) {
    SCOPED_TRACE(framesBeforeReload);
    RenderingSession session;
    ShaderFiles files;
    const VkPipeline handle = files.createPipeline();
    for (int i = 0; i < framesBeforeReload; ++i) {
      EXPECT_TRUE(isRed(drawThrough(session, handle)));
    }
    files.writeFragmentColor(0, 1, 0);

    // The replaced pipeline is queued under this id plus one, as the queue check below shows.
    const int64_t reloadFrameId = mFrameId;
    {
      OutputCapture output;
      zelReloadAllPipelines();
      // Position 0 means the reload's announcement is the first text it writes.
      EXPECT_EQ(output.text().find("LOG:     About to hot-reload 1 known graphics pipelines... (in HotReload.cpp"), 0u);
    }
    // The caller keeps using the original handle; the alias gives the pipeline actually bound.
    const VkPipeline rebuilt = zelResolvePipelineAlias(handle);
    EXPECT_NE(rebuilt, handle);
    EXPECT_EQ(queuedPipelines(), (QueueEntries{{reloadFrameId + 1, handle}}));
    // A layout asked for through the old handle is the rebuilt pipeline's, held as the second
    // element of its mPipelineLayouts entry.
    EXPECT_EQ(zelGetPipelineLayout(handle), std::get<1>(mPipelineLayouts.at(rebuilt)).get());

    // The first frame after the reload already draws green through the old handle, yet the old
    // pipeline stays queued for two frames.
    EXPECT_TRUE(isGreen(drawThrough(session, handle)));
    EXPECT_EQ(mPipelinesToDestroy.size(), 1u) << "first frame after the reload";
    EXPECT_TRUE(isGreen(drawThrough(session, handle)));
    EXPECT_EQ(mPipelinesToDestroy.size(), 1u) << "second frame after the reload";
    // Starting the third frame is what destroys the queued pipeline, before any command is
    // recorded. The frame is then finished so the session stays in step.
    zelWaitForSwapchainImage();
    EXPECT_TRUE(mPipelinesToDestroy.empty()) << "third frame after the reload";
    // The alias outlives the destruction of the pipeline it replaced.
    EXPECT_EQ(zelResolvePipelineAlias(handle), rebuilt);
    zelStartRecordingCommands();
    zelEndRecordingCommands();
    zelPresentSwapchainImage();

    // Destroying through the original handle removes its alias too.
    zelDestroyGraphicsPipeline(handle);
    EXPECT_TRUE(mPipelineAliases.empty());
    EXPECT_EQ(session.finish(), std::vector<std::string>{});
  }
}

TEST(HotReload, ShaderEditedIntoFailureKeepsThePipelineUntilItIsFixed) {
  RenderingSession session;
  ShaderFiles files;
  const VkPipeline handle = files.createPipeline();
  files.breakFragment();
  {
    OutputCapture output;
    zelReloadAllPipelines();
    EXPECT_NE(output.text().find("\nERROR:   Failed to parse shader[" + files.fragmentPath() +
                                 "] of kind[GLSLANG_STAGE_FRAGMENT]\n"),
              std::string::npos)
        << output.text();
  }
  // After a failed build, the handle still stands for itself, nothing is queued and the old red
  // pipeline keeps drawing.
  EXPECT_EQ(zelResolvePipelineAlias(handle), handle);
  EXPECT_TRUE(mPipelinesToDestroy.empty());
  EXPECT_TRUE(isRed(drawThrough(session, handle)));

  files.writeFragmentColor(0, 0, 1);
  // The fixed file is read again, so the same handle is rebuilt blue.
  zelReloadAllPipelines();
  EXPECT_NE(zelResolvePipelineAlias(handle), handle);
  EXPECT_TRUE(isBlue(drawThrough(session, handle)));

  zelDestroyGraphicsPipeline(handle);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

// Editors that save by rename leave the path empty for a moment. A device or a directory in the
// file's place is refused without reading it: reading /dev/zero would never end.
TEST(HotReload, ShaderFileThatCannotBeReadKeepsThePipelineUntilItIsBack) {
  // One way of making the fragment shader unreadable, with the reason text the error line must
  // carry.
  struct Case {
    std::string what;
    std::function<void(const std::string& path)> takeAway;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"renamed away", [](const std::string& path) { std::filesystem::rename(path, path + ".saving"); },
       "No such file or directory"},
  };
  for (const SpecialFile& special : specialFiles()) {
    // One case for each special file, which replaces the shader file after removing it.
    cases.push_back({std::string("replaced by a ") + special.what,
                     [&special](const std::string& path) {
                       std::filesystem::remove(path);
                       special.make(path);
                     },
                     special.reason});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderingSession session;
    ShaderFiles files;
    const VkPipeline handle = files.createPipeline();
    // Done after creation, so only the reload meets the missing or special file.
    c.takeAway(files.fragmentPath());
    {
      OutputCapture output;
      // Bounds the reload at ten seconds, so a read that never ends fails this case instead of
      // hanging the suite.
      runWithDeadline(10, files.fragmentPath(), [] { zelReloadAllPipelines(); });
      EXPECT_NE(output.text().find("\nERROR:   Failed to read shader[" + files.fragmentPath() +
                                   "] of kind[GLSLANG_STAGE_FRAGMENT]\n         Reason[" + c.reason + "]\n"),
                std::string::npos)
          << output.text();
    }
    EXPECT_EQ(zelResolvePipelineAlias(handle), handle);
    EXPECT_TRUE(mPipelinesToDestroy.empty());
    EXPECT_TRUE(isRed(drawThrough(session, handle)));

    // remove_all also clears a directory left in the file's place before a regular file is written
    // back.
    std::filesystem::remove_all(files.fragmentPath());
    files.writeFragmentColor(0, 1, 0);
    zelReloadAllPipelines();
    EXPECT_NE(zelResolvePipelineAlias(handle), handle);
    EXPECT_TRUE(isGreen(drawThrough(session, handle)));

    zelDestroyGraphicsPipeline(handle);
    EXPECT_EQ(session.finish(), std::vector<std::string>{});
  }
}

// A shader handed over through a pipe is read to its writer's end when the pipeline is created,
// and again at each reload, once the pipe has been fed the new text. The reload reads a pipe only
// in the build that uses it: a pipe gives its text once.
TEST(HotReload, ShaderPipesAreReadAtCreationAndAtReload) {
  for (const PipeKind& kind : pipeKinds()) {
    SCOPED_TRACE(kind.what);
    RenderingSession session;
    ScratchDirectory dir;
    const std::string vertexPath = dir.write("pipe.vert", fullScreenVertexShader());
    // The fragment shader path is a pipe of this kind, fed with text rather than written as a
    // file.
    const std::unique_ptr<FedPipe> fragment = kind.make(dir.pathOf("pipe.frag"));
    // Fed before creation, since creation reads the pipe until its writer ends.
    fragment->feed(constantColorFragmentShader(1, 0, 0));
    VkPipeline handle = VK_NULL_HANDLE;
    runWithDeadline(10, fragment->path(), [&] {
      handle = zelCreateGraphicsPipeline(plainPipelineConfig(vertexPath.c_str(), fragment->path().c_str()));
    });
    EXPECT_TRUE(isRed(drawThrough(session, handle)));

    // Fed again before the reload: the text fed for creation was used up by that read.
    fragment->feed(constantColorFragmentShader(0, 1, 0));
    runWithDeadline(10, fragment->path(), [] { zelReloadAllPipelines(); });
    EXPECT_NE(zelResolvePipelineAlias(handle), handle);
    EXPECT_TRUE(isGreen(drawThrough(session, handle)));

    zelDestroyGraphicsPipeline(handle);
    EXPECT_EQ(session.finish(), std::vector<std::string>{});
  }
}

// A FIFO with no writer in a shader file's place is not waited on: it reads as an empty shader at
// once, which does not compile, so the pipeline in use stays.
TEST(HotReload, FifoWithoutWriterIsAnEmptyShaderThatKeepsThePipeline) {
  RenderingSession session;
  ShaderFiles files;
  const VkPipeline handle = files.createPipeline();
  // Removed first so that mkfifo can make the FIFO at the same path.
  std::filesystem::remove(files.fragmentPath());
  ASSERT_EQ(mkfifo(files.fragmentPath().c_str(), 0600), 0);
  {
    OutputCapture output;
    runWithDeadline(10, files.fragmentPath(), [] { zelReloadAllPipelines(); });
    // The loader did open the FIFO, and failed later at preprocessing, the step that follows its
    // log output.
    EXPECT_NE(output.text().find("LOG:     Loading shader file from path[" + files.fragmentPath() + "]..."),
              std::string::npos)
        << output.text();
    EXPECT_NE(output.text().find(")\n\nERROR:   Failed to preprocess shader[" + files.fragmentPath() +
                                 "] of kind[GLSLANG_STAGE_FRAGMENT]\n"),
              std::string::npos)
        << output.text();
  }
  EXPECT_EQ(zelResolvePipelineAlias(handle), handle);
  EXPECT_TRUE(mPipelinesToDestroy.empty());
  EXPECT_TRUE(isRed(drawThrough(session, handle)));

  zelDestroyGraphicsPipeline(handle);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

TEST(HotReload, AliasesAlwaysNameTheLatestPipelineWithoutChains) {
  RenderingSession session;
  ShaderFiles files;
  const VkPipeline handle = files.createPipeline();
  drawThrough(session, handle);  // frame 0

  files.writeFragmentColor(0, 1, 0);
  zelReloadAllPipelines();
  const VkPipeline first = zelResolvePipelineAlias(handle);
  EXPECT_TRUE(isGreen(drawThrough(session, handle)));  // frame 1

  files.writeFragmentColor(0, 0, 1);
  zelReloadAllPipelines();
  const VkPipeline second = zelResolvePipelineAlias(handle);
  // The only alias is handle to second. first gets no entry of its own, so one lookup always
  // reaches the latest build.
  EXPECT_EQ(mPipelineAliases, (std::unordered_map<VkPipeline, VkPipeline>{{handle, second}}));
  // Each replaced pipeline is queued under its own reload's frame: the handle under 1, first under
  // 2.
  EXPECT_EQ(queuedPipelines(), (QueueEntries{{1, handle}, {2, first}}));
  EXPECT_EQ(mPipelineAliases.count(first), 0u);

  EXPECT_TRUE(isBlue(drawThrough(session, handle)));  // frame 2
  EXPECT_EQ(mPipelinesToDestroy.size(), 2u);
  // Entries are destroyed by tag, so the one tagged 1 goes here while first waits for frame 4.
  drawThrough(session, handle);  // frame 3: the third since the first reload
  EXPECT_EQ(queuedPipelines(), (QueueEntries{{2, first}}));
  drawThrough(session, handle);  // frame 4: the third since the second reload
  EXPECT_TRUE(mPipelinesToDestroy.empty());

  zelDestroyGraphicsPipeline(handle);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

TEST(HotReload, TwoReloadsInOneFrameAreDestroyedTogether) {
  RenderingSession session;
  const std::string vertex = fullScreenVertexShader();
  const std::string fragment = constantColorFragmentShader(0, 1, 0);
  // Source text is passed directly, with true as the second argument; the reload below still
  // rebuilds this pipeline.
  const VkPipeline handle = zelCreateGraphicsPipeline(plainPipelineConfig(vertex.c_str(), fragment.c_str()), true);
  drawThrough(session, handle);

  zelReloadAllPipelines();
  const VkPipeline first = zelResolvePipelineAlias(handle);
  zelReloadAllPipelines();
  // Both replaced pipelines carry the same tag, so one frame start destroys both.
  EXPECT_EQ(queuedPipelines(), (QueueEntries{{1, handle}, {1, first}}));
  // The same sources give an identical new pipeline, still drawn through the handle.
  EXPECT_TRUE(isGreen(drawThrough(session, handle)));
  EXPECT_TRUE(isGreen(drawThrough(session, handle)));
  EXPECT_EQ(mPipelinesToDestroy.size(), 2u);
  drawThrough(session, handle);
  EXPECT_TRUE(mPipelinesToDestroy.empty());

  zelDestroyGraphicsPipeline(handle);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

TEST(HotReload, OnlyRegisteredPipelinesAreRebuilt) {
  RenderingSession session;
  ShaderFiles files;
  const std::string vertex = fullScreenVertexShader();
  const std::string fragment = constantColorFragmentShader(0, 1, 0);
  const VkPipeline fromFiles = files.createPipeline();
  const VkPipeline fromMemory =
      zelCreateGraphicsPipeline(plainPipelineConfig(vertex.c_str(), fragment.c_str()), true);

  OutputCapture output;
  zelReloadAllPipelines();
  EXPECT_EQ(output.text().find("LOG:     About to hot-reload 2 known graphics pipelines... (in HotReload.cpp"), 0u);
  EXPECT_EQ(mPipelineAliases.size(), 2u);
  // Two pipelines were created and both were reloaded, yet the default pipeline has no alias.
  EXPECT_EQ(mPipelineAliases.count(zelGetDefaultPipeline()), 0u);
  EXPECT_EQ(mPipelinesToDestroy.size(), 2u);

  zelDestroyGraphicsPipeline(fromFiles);
  zelDestroyGraphicsPipeline(fromMemory);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

TEST(HotReload, DestroyingRightAfterAReloadLeavesTheOriginalToTheQueue) {
  RenderingSession session;
  ShaderFiles files;
  const VkPipeline handle = files.createPipeline();
  zelReloadAllPipelines();
  // Taken before destruction, while the handle still resolves to the rebuilt pipeline.
  const VkPipelineLayout rebuiltLayout = zelGetPipelineLayout(handle);

  zelDestroyGraphicsPipeline(handle);
  EXPECT_TRUE(mPipelineAliases.empty());
  EXPECT_EQ(mPipelineRegistry.count(handle), 0u);
  // Only the original remains queued, tagged 0. The rebuilt pipeline is not queued.
  EXPECT_EQ(queuedPipelines(), (QueueEntries{{0, handle}}));
  EXPECT_NE(zelGetPipelineLayout(handle), rebuiltLayout);  // the handle stands for itself again

  // Three frames with no commands are enough to empty the queue.
  for (int frame = 0; frame < 3; ++frame) {
    session.renderFrame([](VkCommandBuffer) {});
  }
  EXPECT_TRUE(mPipelinesToDestroy.empty());
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

TEST(HotReload, TeardownDestroysPipelinesStillQueued) {
  RenderingSession session;
  ShaderFiles files;
  const VkPipeline handle = files.createPipeline();
  zelReloadAllPipelines();
  zelReloadAllPipelines();
  // Two reloads leave the original and the first rebuild queued. The second rebuild is what the
  // destroy call removes.
  ASSERT_EQ(mPipelinesToDestroy.size(), 2u);
  zelDestroyGraphicsPipeline(handle);

  // Both replaced pipelines go with the framework: none is left alive, none destroyed twice.
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
  EXPECT_TRUE(mPipelinesToDestroy.empty());
}

// Windows with no Vulkan use, for the key callback. GLFW ends with each test, so that a later
// test starts it afresh on the display it sets.
class HotReloadKey : public ::testing::Test {
 protected:
  // Ends GLFW after each test, so a later test starts it afresh on the display it sets up.
  void TearDown() override { glfwTerminate(); }

  static GLFWwindow* createPlainWindow() {
    startGlfwOrThrow();
    // No client API: the window gets no GL context, which a key callback alone does not need.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    GLFWwindow* window = glfwCreateWindow(64, 64, "key callback", nullptr, nullptr);
    if (window == nullptr) {
      throw std::runtime_error("glfwCreateWindow failed");
    }
    return window;
  }
};

// One forwarded key event, along with whether the reload had already logged when it arrived.
struct KeyEvent {
  GLFWwindow* window;
  int key, scancode, action, mods;
  bool reloadHadRun;
  bool operator==(const KeyEvent& other) const {
    return window == other.window && key == other.key && scancode == other.scancode && action == other.action &&
           mods == other.mods && reloadHadRun == other.reloadHadRun;
  }
};
// Globals, because GLFW takes a plain function pointer that cannot capture.
std::vector<KeyEvent> forwardedEvents;
// Set only around a single callback call. Null means no reload check is made.
const OutputCapture* reloadLog = nullptr;

void recordKeyEvent(GLFWwindow* window, int key, int scancode, int action, int mods) {
  // Checked when the event arrives, so true means the reload ran before the event was forwarded.
  const bool reloadHadRun = reloadLog != nullptr && reloadLog->text().find("About to hot-reload") != std::string::npos;
  forwardedEvents.push_back({window, key, scancode, action, mods, reloadHadRun});
}

TEST_F(HotReloadKey, ReleaseWithExactModifiersReloadsAndEveryEventIsForwardedAfterwards) {
  GLFWwindow* const plain = createPlainWindow();
  glfwSetKeyCallback(plain, recordKeyEvent);
  // recordKeyEvent is installed first, so it becomes the previous callback that events are
  // forwarded to.
  zelEnableHotReloadKey(plain, GLFW_KEY_F5, 0);
  // glfwSetKeyCallback returns the callback it replaces, which shows that enabling installed
  // zelHotReloadKeyCallback on the window.
  EXPECT_EQ(glfwSetKeyCallback(plain, zelHotReloadKeyCallback), zelHotReloadKeyCallback);

  const struct {
    const char* what;
    int key, action, mods;
    bool reloads;
  } cases[] = {
      {"release", GLFW_KEY_F5, GLFW_RELEASE, 0, true},
      {"press", GLFW_KEY_F5, GLFW_PRESS, 0, false},
      {"repeat", GLFW_KEY_F5, GLFW_REPEAT, 0, false},
      {"release with shift", GLFW_KEY_F5, GLFW_RELEASE, GLFW_MOD_SHIFT, false},
      {"release of another key", GLFW_KEY_F6, GLFW_RELEASE, 0, false},
  };
  for (const auto& c : cases) {
    OutputCapture output;
    reloadLog = &output;
    forwardedEvents.clear();
    // Scancode 71 is passed through unchanged and compared in the forwarded event.
    zelHotReloadKeyCallback(plain, c.key, 71, c.action, c.mods);
    reloadLog = nullptr;
    // No pipelines exist in this fixture, so a reload announces 0.
    EXPECT_EQ(output.text().find("LOG:     About to hot-reload 0 known graphics pipelines...") == 0, c.reloads)
        << c.what;
    // Every event is forwarded exactly once, and it follows the reload only when one was
    // triggered.
    EXPECT_EQ(forwardedEvents, (std::vector<KeyEvent>{{plain, c.key, 71, c.action, c.mods, c.reloads}}))
        << c.what;
  }
}

TEST_F(HotReloadKey, RegisteringTwiceKeepsTheFirstPreviousCallback) {
  GLFWwindow* const plain = createPlainWindow();
  glfwSetKeyCallback(plain, recordKeyEvent);
  zelEnableHotReloadKey(plain, GLFW_KEY_F5, 0);
  // The second call must not take zelHotReloadKeyCallback itself as the previous callback. Its
  // modifiers do replace the first call's, so Control+F5 triggers the reload below.
  zelEnableHotReloadKey(plain, GLFW_KEY_F5, GLFW_MOD_CONTROL);
  EXPECT_EQ(mPreviousKeyCallback, recordKeyEvent);

  forwardedEvents.clear();
  OutputCapture output;
  zelHotReloadKeyCallback(plain, GLFW_KEY_F5, 71, GLFW_RELEASE, GLFW_MOD_CONTROL);
  // Forwarded once, not looped back into the hot-reload callback.
  EXPECT_EQ(forwardedEvents.size(), 1u);
  EXPECT_EQ(output.text().find("LOG:     About to hot-reload"), 0u);
}

TEST_F(HotReloadKey, WithoutAnEarlierCallbackEventsGoNowhere) {
  GLFWwindow* const plain = createPlainWindow();
  glfwSetKeyCallback(plain, recordKeyEvent);
  zelEnableHotReloadKey(plain, GLFW_KEY_F5, 0);
  GLFWwindow* const fresh = createPlainWindow();
  // The previous callback is one shared value. The new window had none, so nullptr replaces
  // recordKeyEvent.
  zelEnableHotReloadKey(fresh, GLFW_KEY_F5, 0);
  EXPECT_EQ(mPreviousKeyCallback, nullptr);

  forwardedEvents.clear();
  zelHotReloadKeyCallback(fresh, GLFW_KEY_A, 38, GLFW_PRESS, 0);
  EXPECT_TRUE(forwardedEvents.empty());
}

TEST_F(HotReloadKey, RealKeyReleaseUnderTheXServerReloads) {
  PrivateDisplay display;
  RenderingSession session;
  ShaderFiles files;
  const VkPipeline handle = files.createPipeline();
  EXPECT_TRUE(isRed(drawThrough(session, handle)));

  GLFWwindow* window = session.context().window;
  // The process id makes the title unique, so focusWindow finds this window and no other.
  const std::string title = "Quillfrost hot reload " + std::to_string(getpid());
  glfwSetWindowTitle(window, title.c_str());
  glfwSetKeyCallback(window, recordKeyEvent);
  zelEnableHotReloadKey(window, GLFW_KEY_F5, 0);
  files.writeFragmentColor(0, 1, 0);
  forwardedEvents.clear();
  // Handles pending window events before the key is sent.
  glfwPollEvents();

  const std::filesystem::path directory = std::filesystem::temp_directory_path();
  focusWindow(title, directory);
  xdotool({"key", "F5"}, directory);
  // The key arrives asynchronously through the X server, so events are polled every 10 ms for up
  // to ten seconds until the F5 release is seen.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto releaseSeen = [] {
    for (const KeyEvent& event : forwardedEvents) {
      if (event.key == GLFW_KEY_F5 && event.action == GLFW_RELEASE) return true;
    }
    return false;
  };
  while (!releaseSeen() && std::chrono::steady_clock::now() < deadline) {
    glfwPollEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(releaseSeen());
  // The release reached the callback and triggered the reload, so the handle now resolves to a
  // green rebuild.
  EXPECT_NE(zelResolvePipelineAlias(handle), handle);
  EXPECT_TRUE(isGreen(drawThrough(session, handle)));

  zelDestroyGraphicsPipeline(handle);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

}  // namespace
