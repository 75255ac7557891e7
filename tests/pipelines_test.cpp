// Graphics pipelines on the real device: the fixed state seen in rendered pixels, the registry
// and layouts kept per pipeline, destruction, and the checks of the layout and binding calls.
#include "FatalReport.h"
#include "OutputCapture.h"
#include "RenderingSession.h"
#include "ScratchDirectory.h"
#include "ZelvanePipelineState.h"
#include "ZelvaneState.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Runs body in a child process; the child writes the output of the fatal report that body ends
// in and its exception text to standard error for the death-test matcher.
#define EXPECT_FATAL_IN_CHILD(body, pattern)                              \
  EXPECT_DEATH(                                                           \
      {                                                                   \
        const FatalReport childFatal = fatalReportOf([&] { body; });      \
        std::cerr << childFatal.output << "what: " << childFatal.message; \
        std::cerr.flush();                                                \
        std::_Exit(1);                                                    \
      },                                                                  \
      pattern)

class PipelinesTest : public ::testing::Test {
 protected:
  // In threadsafe style a death test re-runs the test binary for its child instead of forking the
  // current process. That keeps the child away from the state the parent's device and threads
  // leave behind.
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PipelinesTest, FixedStateFollowsDepthAttachmentAndBlendingFlag) {
  // Red at half alpha over black: 255 unblended, about 188 (half intensity in sRGB) blended.
  // Green first, then red at depth 0.8: depth testing with writes keeps green when it is nearer
  // or exactly as near (the compare op is LESS); without depth red wins.
  const std::string farVertex = fullScreenVertexShader(0.8f);
  const std::string halfRed = constantColorFragmentShader(1.0f, 0.0f, 0.0f, 0.5f);
  const std::string green = constantColorFragmentShader(0.0f, 1.0f, 0.0f);
  const struct {
    const char* what;
    bool withDepth;
    bool blending;
    std::optional<float> greenFirstAtDepth;
    uint8_t red, green;
  } cases[] = {
      {"no blending", false, false, std::nullopt, 255, 0},
      {"blending", false, true, std::nullopt, 188, 0},
      {"no depth attachment", false, false, 0.2f, 255, 0},
      {"depth attachment", true, false, 0.2f, 0, 255},
      {"depth attachment, equal depth", true, false, 0.8f, 0, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session per case, because whether a depth attachment exists is fixed when the session
    // is made.
    RenderingSession session({c.withDepth});
    ZelPipelineConfig redConfig = plainPipelineConfig(farVertex.c_str(), halfRed.c_str());
    redConfig.enableAlphaBlending = c.blending;
    // The second argument true passes the shader sources as text in memory rather than as file
    // paths; the registry test below shows the file path case.
    const VkPipeline red = zelCreateGraphicsPipeline(redConfig, true);
    // Without greenFirstAtDepth the green pipeline is still built but never drawn, so the 0.0
    // depth does not matter.
    const std::string greenVertex = fullScreenVertexShader(c.greenFirstAtDepth.value_or(0.0f));
    const VkPipeline greenFirst =
        zelCreateGraphicsPipeline(plainPipelineConfig(greenVertex.c_str(), green.c_str()), true);

    // drawThrough draws with the pipelines in the order given, so green is drawn before red. At
    // equal depth 0.8, the LESS comparison rejects red and green stays.
    const Bgra pixel = c.greenFirstAtDepth ? drawThrough(session, {greenFirst, red}) : drawThrough(session, {red});
    // The tolerance of 2 covers the rounding of the blended value when it is converted to sRGB.
    EXPECT_NEAR(pixel.r, c.red, 2);
    EXPECT_EQ(pixel.g, c.green);
    EXPECT_EQ(pixel.b, 0);

    zelDestroyGraphicsPipeline(red);
    zelDestroyGraphicsPipeline(greenFirst);
    // finish returns a description of each object still alive; an empty list shows both pipelines
    // were destroyed completely.
    EXPECT_EQ(session.finish(), std::vector<std::string>{});
  }
}

// A triangle over the whole viewport whose corners run counter-clockwise or clockwise as seen
// on the screen.
std::string screenTriangleVertexShader(bool counterClockwiseOnScreen) {
  // Both orders list the same three points, which cover the viewport by reaching x = 3 and y = 3;
  // only the winding differs.
  const std::string corners = counterClockwiseOnScreen ? "vec2(-1.0, -1.0), vec2(-1.0, 3.0), vec2(3.0, -1.0)"
                                                       : "vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0)";
  return "#version 450\n"
         "void main() {\n"
         "  vec2 corners[3] = vec2[](" + corners + ");\n"
         "  gl_Position = vec4(corners[gl_VertexIndex], 0.5, 1.0);\n}\n";
}

// Front faces are those whose corners run counter-clockwise on the screen (y pointing down).
TEST_F(PipelinesTest, CullingTakesCounterClockwiseTrianglesAsFrontFaces) {
  const struct {
    const char* what;
    bool counterClockwiseOnScreen;
    VkCullModeFlags cullMode;
    bool drawn;
  } cases[] = {
      {"counter-clockwise, back faces culled", true, VK_CULL_MODE_BACK_BIT, true},
      {"clockwise, back faces culled", false, VK_CULL_MODE_BACK_BIT, false},
      {"counter-clockwise, front faces culled", true, VK_CULL_MODE_FRONT_BIT, false},
      {"clockwise, front faces culled", false, VK_CULL_MODE_FRONT_BIT, true},
  };
  // One session serves all cases; each case destroys its pipeline before the next one is made.
  RenderingSession session;
  const std::string green = constantColorFragmentShader(0.0f, 1.0f, 0.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string vertex = screenTriangleVertexShader(c.counterClockwiseOnScreen);
    ZelPipelineConfig config = plainPipelineConfig(vertex.c_str(), green.c_str());
    config.cullMode = c.cullMode;
    const VkPipeline pipeline = zelCreateGraphicsPipeline(config, true);
    // A culled triangle leaves the cleared pixel, whose green is 0.
    EXPECT_EQ(drawThrough(session, {pipeline}).g, c.drawn ? 255 : 0);
    zelDestroyGraphicsPipeline(pipeline);
  }
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

TEST_F(PipelinesTest, RegistryKeepsOwnCopiesAndLayoutsOutliveThePipeline) {
  ScratchDirectory dir;
  RenderingSession session;
  std::string vertexPath = dir.write("plain.vert", fullScreenVertexShader());
  std::string fragmentPath = dir.write("plain.frag", constantColorFragmentShader(0, 0, 1));
  ZelPipelineConfig config = plainPipelineConfig(vertexPath.c_str(), fragmentPath.c_str());
  config.descriptorLayoutBindings.push_back({0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr});

  OutputCapture output;
  // Without the in-memory flag both paths are read as files; the vertex file is loaded first, so
  // its LOG line starts the output.
  const VkPipeline pipeline = zelCreateGraphicsPipeline(config);
  EXPECT_EQ(output.text().find("LOG:     Loading shader file from path[" + vertexPath + "]... (in "), 0u);
  EXPECT_NE(output.text().find("LOG:     Loading shader file from path[" + fragmentPath + "]... (in "),
            std::string::npos);

  ASSERT_EQ(mPipelineRegistry.count(pipeline), 1u);
  // Each registry entry is the configuration, the two shader strings, and whether they were
  // in-memory text.
  const auto& [storedConfig, storedVertex, storedFragment, fromMemory] = mPipelineRegistry.at(pipeline);
  EXPECT_EQ(storedVertex, vertexPath);
  EXPECT_EQ(storedFragment, fragmentPath);
  EXPECT_FALSE(fromMemory);
  EXPECT_EQ(storedConfig.descriptorLayoutBindings.size(), 1u);
  // The default pipeline is not in the registry, yet it has a layout, as checked below.
  EXPECT_FALSE(mPipelineRegistry.count(zelGetDefaultPipeline()));
  vertexPath.assign(vertexPath.size(), 'x');  // the caller's text may change: the registry has its own

  EXPECT_EQ(storedVertex, dir.pathOf("plain.vert"));
  ASSERT_EQ(mPipelineLayouts.count(pipeline), 1u);
  const VkPipelineLayout layout = zelGetPipelineLayout(pipeline);
  // Element 1 of the layout tuple is the pipeline layout and element 0 the descriptor set layout;
  // get() yields the raw handle.
  EXPECT_EQ(layout, std::get<1>(mPipelineLayouts.at(pipeline)).get());
  EXPECT_EQ(mPipelineLayouts.count(zelGetDefaultPipeline()), 1u);

  zelDestroyGraphicsPipeline(pipeline);
  EXPECT_FALSE(mPipelineRegistry.count(pipeline));
  // The layout is still returned after the pipeline is destroyed, and it is released only when the
  // session finishes.
  EXPECT_EQ(zelGetPipelineLayout(pipeline), layout);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
  EXPECT_TRUE(mPipelineLayouts.empty());
}

TEST_F(PipelinesTest, DescriptorSetBindsThroughThePipelinesLayout) {
  RenderingSession session;
  const std::string vertex =
      "#version 450\n"
      "layout(set = 0, binding = 0) uniform Offset { vec4 offset; };\n"
      "void main() { gl_Position = offset; }\n";
  const std::string fragment = constantColorFragmentShader(1, 1, 1);
  ZelPipelineConfig config = plainPipelineConfig(vertex.c_str(), fragment.c_str());
  config.descriptorLayoutBindings.push_back({0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr});
  const VkPipeline pipeline = zelCreateGraphicsPipeline(config, true);
  const VkDevice device = session.context().device;

  const VkDescriptorPoolSize poolSize = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1};
  // One set holding one uniform buffer descriptor is all this draw needs.
  VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO, nullptr, 0, 1, 1, &poolSize};
  VkDescriptorPool pool;
  ASSERT_EQ(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), VK_SUCCESS);
  // The set is allocated with the layout the pipeline was built with, so it matches binding 0 of
  // the shader.
  const VkDescriptorSetLayout setLayout = std::get<0>(mPipelineLayouts.at(pipeline)).get();
  VkDescriptorSetAllocateInfo allocateInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO, nullptr, pool, 1,
                                           &setLayout};
  VkDescriptorSet set;
  ASSERT_EQ(vkAllocateDescriptorSets(device, &allocateInfo, &set), VK_SUCCESS);
  const float offset[4] = {0, 0, 0, 1};
  // Four floats, 16 bytes: the offset (0, 0, 0, 1) puts the point at the centre of the viewport.
  const VkBuffer uniforms =
      zelCreateHostCoherentBufferWithData(offset, sizeof(offset), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  const VkDescriptorBufferInfo bufferInfo = {uniforms, 0, sizeof(offset)};
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = set;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  write.pBufferInfo = &bufferInfo;
  vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);

  session.renderFrame([&](VkCommandBuffer commands) {
    zelCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    // No command buffer is passed; the binding goes into the buffer currently being recorded,
    // which renderFrame provides, and it needs the pipeline to find the layout.
    zelBindDescriptorSetToPipeline(set, pipeline);
    vkCmdDraw(commands, 1, 1, 0, 0);
  });

  // The frame must be finished on the device before the buffer and the pool it used are destroyed.
  vkDeviceWaitIdle(device);
  zelDestroyHostCoherentBufferAndItsBackingMemory(uniforms);
  vkDestroyDescriptorPool(device, pool, nullptr);
  zelDestroyGraphicsPipeline(pipeline);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

TEST_F(PipelinesTest, FailedFragmentStageLeavesNothingBehind) {
  RenderingSession session;
  const std::string vertex = fullScreenVertexShader();
  const std::string brokenFragment = "#version 450\nvoid main() { broken }\n";
  // The counts are taken beforehand because the session already holds entries, such as the default
  // pipeline's layout.
  const size_t layoutsBefore = mPipelineLayouts.size();
  const size_t registeredBefore = mPipelineRegistry.size();

  OutputCapture output;
  // Build reports the failure as VK_NULL_HANDLE, whereas zelCreateGraphicsPipeline turns the same
  // failure into a fatal report.
  EXPECT_EQ(zelBuildGraphicsPipeline(plainPipelineConfig(vertex.c_str(), brokenFragment.c_str()), true),
            VK_NULL_HANDLE);
  EXPECT_EQ(output.text().find("\nERROR:   Failed to parse shader[fragment shader from memory] of "
                               "kind[GLSLANG_STAGE_FRAGMENT]\n"),
            0u);
  EXPECT_EQ(mPipelineLayouts.size(), layoutsBefore);
  EXPECT_EQ(mPipelineRegistry.size(), registeredBefore);
  // The vertex module made before the failure would show up here as an object left alive.
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

TEST_F(PipelinesTest, FailedBuildIsFatalAtCreation) {
  const std::string vertex = fullScreenVertexShader();
  EXPECT_FATAL_IN_CHILD(
      {
        new RenderingSession;  // left to the child's exit: GLFW is gone after the fatal report
        zelCreateGraphicsPipeline(plainPipelineConfig("#version 450\nvoid main() { broken }\n", vertex.c_str()), true);
      },
      "Failed to parse shader\\[vertex shader from memory\\] of kind\\[GLSLANG_STAGE_VERTEX\\].*"
      "ERROR:   Failed to create graphics pipeline. Check console output if there were any problems with shader "
      "compilation! \\(in Pipelines.cpp at line #[0-9]+\\)\nwhat: Failed to create graphics pipeline.");
}

TEST_F(PipelinesTest, CallsOnAFrameworkThatIsNotInitializedAreFatal) {
  const struct {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"build from files", [] { zelBuildGraphicsPipeline(plainPipelineConfig("a.vert", "a.frag"), false); },
       kNotInitializedBeforeUse},
      {"create from files", [] { zelCreateGraphicsPipeline(plainPipelineConfig("a.vert", "a.frag")); },
       kNotInitializedBeforeUse},
      {"destroy", [] { zelDestroyGraphicsPipeline(VK_NULL_HANDLE); },
       kNotInitializedAfterDestroy},
      {"bind descriptor set", [] { zelBindDescriptorSetToPipeline(VK_NULL_HANDLE, VK_NULL_HANDLE); },
       kNotInitializedBeforeUse},
  };
  // No session exists here, so every call meets a framework that is not initialized.
  ASSERT_FALSE(zelIsInitialized());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FatalReport fatal = fatalReportOf(c.call);
    EXPECT_EQ(fatal.message, c.message);
    EXPECT_EQ(fatal.output.find(fatalLineStart(c.message, "Pipelines.cpp")), 0u) << fatal.output;
  }
}

TEST_F(PipelinesTest, ConfigurationWithoutAShaderIsFatal) {
  const std::string shader = fullScreenVertexShader();
  for (const bool vertexMissing : {true, false}) {
    ZelPipelineConfig config = plainPipelineConfig(shader.c_str(), shader.c_str());
    (vertexMissing ? config.vertexShaderPath : config.fragmentShaderPath) = nullptr;
    const std::string lacksShader = "The pipeline configuration lacks its vertex or fragment shader.";
    // A missing shader is fatal even from zelBuildGraphicsPipeline, which only returns
    // VK_NULL_HANDLE for compile failures.
    const FatalReport fatal = fatalReportOf([&] { zelBuildGraphicsPipeline(config, true); });
    EXPECT_EQ(fatal.message, lacksShader);
    EXPECT_EQ(fatal.output.find(fatalLineStart(lacksShader, "Pipelines.cpp")), 0u) << fatal.output;
  }
}

TEST_F(PipelinesTest, LayoutOfAnUnknownPipelineIsFatal) {
  // A handle value that was never created, so no layout is registered under it.
  const VkPipeline unknown = reinterpret_cast<VkPipeline>(uintptr_t{0x1234});
  const FatalReport fatal = fatalReportOf([&] { zelGetPipelineLayout(unknown); });
  EXPECT_EQ(fatal.output.find("ERROR:   Couldn't find the layout of the VkPipeline passed to zelGetPipelineLayout."),
            0u)
      << fatal.output;
}

TEST_F(PipelinesTest, DescriptorSetBindingChecksCommandBufferBeforePipeline) {
  const VkPipeline unknown = reinterpret_cast<VkPipeline>(uintptr_t{0x1234});
  // In this child, no frame is being recorded, so the command buffer check fires even though the
  // pipeline is unknown too.
  EXPECT_FATAL_IN_CHILD(
      {
        new RenderingSession;
        zelBindDescriptorSetToPipeline(VK_NULL_HANDLE, unknown);
      },
      "ERROR:   There are no command buffers to record commands into. Have you called zelStartRecordingCommands\\(\\) "
      "beforehand\\? \\(in Pipelines.cpp");
  // Inside renderFrame a command buffer exists, so the same call now gets past that check and
  // fails on the unknown pipeline. Together the two children show the order of the checks.
  EXPECT_FATAL_IN_CHILD(
      {
        RenderingSession& session = *new RenderingSession;
        session.renderFrame([&](VkCommandBuffer) { zelBindDescriptorSetToPipeline(VK_NULL_HANDLE, unknown); });
      },
      "ERROR:   Couldn't find the VkPipeline passed to zelBindDescriptorSetToPipeline. Is it a valid handle and has it "
      "been created with zelCreateGraphicsPipeline\\(...\\)\\? \\(in Pipelines.cpp");
}

}  // namespace
