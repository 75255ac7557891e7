// Shaders checked against their pipeline's configuration: every way a shader can use what the
// configuration does not hold is refused with a block naming the shader and the mismatch,
// fatally at creation and keeping the old pipeline at a reload, before Vulkan sees it; shaders
// that fit, the game's own among them, pass.
#include "FatalReport.h"
#include "OutputCapture.h"
#include "RenderingSession.h"
#include "RenderingSetUp.h"
#include "ScratchDirectory.h"
#include "ZelvanePipelineState.h"
#include "ZelvaneState.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Every case is checked against this configuration: uniform buffers at binding 0 (vertex and
// fragment stage) and binding 1 (vertex stage only), and positions at location 0 unless the
// case has no vertex input.
ZelPipelineConfig checkedConfig(const char* vertexShader, const char* fragmentShader, bool withVertexInput = true) {
  ZelPipelineConfig config = plainPipelineConfig(vertexShader, fragmentShader);
  if (withVertexInput) {
    config.inputBufferBindings = {{0, 12, VK_VERTEX_INPUT_RATE_VERTEX}};
    config.inputAttributeDescriptions = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}};
  }
  config.descriptorLayoutBindings = {
      {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
      {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
  };
  return config;
}

const char* const kPosition = "layout(location = 0) in vec3 position;\n";

// A vertex shader covering the viewport from gl_VertexIndex; what it declares is added to the
// position without changing it, so that each declaration is used.
std::string vertexShaderUsing(const std::string& declarations, const std::string& use) {
  return "#version 450\n" + declarations +
         "void main() {\n"
         "  vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
         "  gl_Position = vec4(corners[gl_VertexIndex], 0.5, 1.0) + 0.0 * (" +
         use + ");\n}\n";
}

// A fragment shader writing opaque red plus nothing of what it declares.
std::string fragmentShaderUsing(const std::string& declarations, const std::string& use) {
  return "#version 450\n" + declarations +
         "layout(location = 0) out vec4 outColor;\n"
         "void main() { outColor = vec4(1.0, 0.0, 0.0, 1.0) + 0.0 * (" +
         use + "); }\n";
}

const std::string kGoodVertex = vertexShaderUsing(kPosition, "vec4(position, 0.0)");
const std::string kGoodFragment = fragmentShaderUsing("", "vec4(0.0)");

struct ShaderCase {
  const char* what;
  VkShaderStageFlagBits stage;  // the stage whose shader is replaced
  std::string shader;
  std::string mismatch;  // the block's line naming the mismatch
  bool withVertexInput = true;
};

const ShaderCase kMismatches[] = {
    {"binding not in the set layout", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing(std::string(kPosition) +
                           "layout(set = 0, binding = 7) uniform Offsets { vec4 offset; } offsets;\n",
                       "vec4(position, 0.0) + offsets.offset"),
     "Descriptor[set 0, binding 7] \"Offsets\" (VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER): the configuration's set layout "
     "has no binding 7 (its bindings: 0, 1)"},
    {"descriptor type differs", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderUsing("layout(set = 0, binding = 0) uniform sampler2D image;\n", "texture(image, vec2(0.5))"),
     "Descriptor[set 0, binding 0] \"image\" (VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER): the configuration's "
     "binding 0 is VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER"},
    {"stage not in the binding's stage flags", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderUsing("layout(set = 0, binding = 1) uniform Tint { vec4 tint; } tint;\n", "tint.tint"),
     "Descriptor[set 0, binding 1] \"Tint\" (VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER): the configuration's binding 1 is "
     "for the stages VK_SHADER_STAGE_VERTEX_BIT, without VK_SHADER_STAGE_FRAGMENT_BIT"},
    {"descriptor set 1", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing(std::string(kPosition) +
                           "layout(set = 1, binding = 0) uniform Offsets { vec4 offset; } offsets;\n",
                       "vec4(position, 0.0) + offsets.offset"),
     "Descriptor[set 1, binding 0] \"Offsets\" (VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER): the pipeline has descriptor set 0 "
     "only"},
    {"more descriptors than the binding holds", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing(std::string(kPosition) +
                           "layout(set = 0, binding = 0) uniform Offsets { vec4 offset; } offsets[2];\n",
                       "vec4(position, 0.0) + offsets[1].offset"),
     "Descriptor[set 0, binding 0] \"Offsets\" (VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER): the shader uses 2 descriptors, "
     "the configuration's binding 0 holds 1"},
    {"push constants", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing(std::string(kPosition) +
                           "layout(push_constant) uniform Push { vec4 offset; } push;\n",
                       "vec4(position, 0.0) + push.offset"),
     "Push constants \"push\": the pipeline layout has no push constant range"},
    {"input location not supplied", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing(std::string(kPosition) +
                           "layout(location = 1) in vec3 color;\n",
                       "vec4(position + color, 0.0)"),
     "Input[location 1] \"color\": no vertex attribute of the configuration supplies it (its attribute locations: 0)"},
    {"matrix input reaching past the attributes", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing("layout(location = 0) in mat2 corners;\n", "vec4(corners[1], 0.0, 0.0)"),
     "Input[location 1] \"corners\": no vertex attribute of the configuration supplies it (its attribute "
     "locations: 0)"},
};

// The block a mismatch prints for the shader called name.
std::string mismatchBlock(const ShaderCase& c, const std::string& name) {
  const char* kind = c.stage == VK_SHADER_STAGE_VERTEX_BIT ? "GLSLANG_STAGE_VERTEX" : "GLSLANG_STAGE_FRAGMENT";
  return "\nERROR:   Failed to match shader[" + name + "] of kind[" + kind +
         "] with its pipeline configuration\n         " + c.mismatch + "\n";
}

const ShaderCase kMatches[] = {
    {"uses bindings the configuration has for its stage", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing(std::string(kPosition) +
                           "layout(set = 0, binding = 1) uniform Offsets { vec4 offset; } offsets;\n",
                       "vec4(position, 0.0) + offsets.offset"),
     ""},
    {"declares a binding it never uses", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing(std::string(kPosition) +
                           "layout(set = 0, binding = 7) uniform Unused { vec4 offset; } unused;\n",
                       "vec4(position, 0.0)"),
     ""},
    {"fragment stage uses the binding for both stages", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderUsing("layout(set = 0, binding = 0) uniform Tint { vec4 tint; } tint;\n", "tint.tint"), ""},
    {"built-in inputs only, with no vertex input", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing("", "vec4(float(gl_InstanceIndex))"), "", false},
};

// The shader pair of a case: the good pair with the case's stage replaced.
std::array<std::string, 2> shadersOf(const ShaderCase& c) {
  return {c.stage == VK_SHADER_STAGE_VERTEX_BIT ? c.shader : kGoodVertex,
          c.stage == VK_SHADER_STAGE_FRAGMENT_BIT ? c.shader : kGoodFragment};
}

// Files of the good pair in a scratch directory; one of them can be rewritten between reloads.
class ShaderFiles {
 public:
  ShaderFiles()
      : vertexPath_(dir_.write("checked.vert", kGoodVertex)),
        fragmentPath_(dir_.write("checked.frag", kGoodFragment)) {}

  const std::string& pathOf(VkShaderStageFlagBits stage) const {
    return stage == VK_SHADER_STAGE_VERTEX_BIT ? vertexPath_ : fragmentPath_;
  }
  void write(VkShaderStageFlagBits stage, const std::string& shader) {
    dir_.write(stage == VK_SHADER_STAGE_VERTEX_BIT ? "checked.vert" : "checked.frag", shader);
  }
  VkPipeline createPipeline(bool withVertexInput = true) const {
    return zelCreateGraphicsPipeline(checkedConfig(vertexPath_.c_str(), fragmentPath_.c_str(), withVertexInput));
  }

 private:
  ScratchDirectory dir_;
  std::string vertexPath_;
  std::string fragmentPath_;
};

// Draws one viewport-covering triangle through the caller's handle, with the positions the
// configuration's vertex input reads.
Bgra drawWithVertexInput(RenderingSession& session, VkPipeline handle) {
  const float positions[9] = {};
  const VkBuffer vertices =
      zelCreateHostCoherentBufferWithData(positions, sizeof(positions), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  const Bgra pixel = session.renderFrame([&](VkCommandBuffer commands) {
    zelCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, handle);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commands, 0, 1, &vertices, &offset);
    vkCmdDraw(commands, 3, 1, 0, 0);
  });
  vkDeviceWaitIdle(session.context().device);
  zelDestroyHostCoherentBufferAndItsBackingMemory(vertices);
  return pixel;
}

// Compiles from memory with no device at all: a refused shader never reaches Vulkan.
class ShaderInterfaceWithoutDevice : public ::testing::Test {
 protected:
  void SetUp() override { glslang_initialize_process(); }
  void TearDown() override { glslang_finalize_process(); }
};

TEST_F(ShaderInterfaceWithoutDevice, MismatchIsFatalAtCreation) {
  for (const ShaderCase& c : kMismatches) {
    SCOPED_TRACE(c.what);
    const std::array<std::string, 2> shaders = shadersOf(c);
    const FatalReport fatal =
        fatalReportOf([&] { zelCreateGraphicsPipeline(checkedConfig(shaders[0].c_str(), shaders[1].c_str()), true); });
    const std::string name =
        c.stage == VK_SHADER_STAGE_VERTEX_BIT ? "vertex shader from memory" : "fragment shader from memory";
    EXPECT_EQ(fatal.output.find(mismatchBlock(c, name)), 0u) << fatal.output;
    const std::string failed =
        "Failed to create graphics pipeline. Check console output if there were any problems with shader compilation!";
    EXPECT_EQ(fatal.message, failed);
    EXPECT_EQ(fatal.output.find(fatalLineStart(failed, "Pipelines.cpp")), mismatchBlock(c, name).size())
        << fatal.output;
  }
}

TEST(ShaderInterface, MismatchAtReloadKeepsThePipelineInUse) {
  for (const ShaderCase& c : kMismatches) {
    SCOPED_TRACE(c.what);
    RenderingSession session;
    ShaderFiles files;
    const VkPipeline handle = files.createPipeline();
    EXPECT_TRUE(isRed(drawWithVertexInput(session, handle)));

    files.write(c.stage, c.shader);
    {
      OutputCapture output;
      zelReloadAllPipelines();
      EXPECT_NE(output.text().find(mismatchBlock(c, files.pathOf(c.stage))), std::string::npos) << output.text();
    }
    EXPECT_EQ(zelResolvePipelineAlias(handle), handle);
    EXPECT_TRUE(mPipelinesToDestroy.empty());
    EXPECT_TRUE(isRed(drawWithVertexInput(session, handle)));

    zelDestroyGraphicsPipeline(handle);
    EXPECT_EQ(session.finish(), std::vector<std::string>{});
  }
}

TEST(ShaderInterface, ShadersThatFitPassAtCreationAndReload) {
  for (const ShaderCase& c : kMatches) {
    SCOPED_TRACE(c.what);
    RenderingSession session;
    const std::array<std::string, 2> shaders = shadersOf(c);
    OutputCapture output;
    const VkPipeline fromMemory =
        zelCreateGraphicsPipeline(checkedConfig(shaders[0].c_str(), shaders[1].c_str(), c.withVertexInput), true);
    ShaderFiles files;
    files.write(c.stage, c.shader);
    const VkPipeline fromFiles = files.createPipeline(c.withVertexInput);
    zelReloadAllPipelines();
    EXPECT_NE(zelResolvePipelineAlias(fromFiles), fromFiles);
    EXPECT_NE(zelResolvePipelineAlias(fromMemory), fromMemory);
    EXPECT_EQ(output.text().find("ERROR"), std::string::npos) << output.text();

    zelDestroyGraphicsPipeline(fromMemory);
    zelDestroyGraphicsPipeline(fromFiles);
    EXPECT_EQ(session.finish(), std::vector<std::string>{});
  }
}

TEST(ShaderInterface, GameShadersFitTheGameConfigurations) {
  RenderingSession session;
  OutputCapture output;
  const std::vector<VkPipeline> pipelines =
      pipelinesInDestructionOrder(createGamePipelines(sceneDescriptorSetLayoutBindings()));
  zelReloadAllPipelines();
  for (const VkPipeline pipeline : pipelines) {
    EXPECT_NE(zelResolvePipelineAlias(pipeline), pipeline);
    zelDestroyGraphicsPipeline(pipeline);
  }
  EXPECT_EQ(output.text().find("ERROR"), std::string::npos) << output.text();
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

}  // namespace
