// Shaders checked against their pipeline's configuration and the device's enabled features:
// every way a shader can use what the configuration does not hold, and every capability whose
// device feature the framework was told is not enabled, is refused with a block naming the
// shader and the mismatch, fatally at creation and keeping the old pipeline at a reload, before
// Vulkan sees it; shaders that fit, the game's own among them, pass, and a framework told
// nothing of the device's features leaves the capabilities to Vulkan.
#include "FatalReport.h"
#include "OutputCapture.h"
#include "RenderingSession.h"
#include "RenderingSetUp.h"
#include "ScratchDirectory.h"
#include "ZelvanePipelineState.h"
#include "ZelvaneShaderInterfaceCheck.h"
#include "ZelvaneState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

namespace {

// Every case is checked against this configuration, whose bindings are listed out of order:
// uniform buffers at binding 0 (vertex and fragment stage), binding 1 (vertex stage only) and
// binding 2 (both stages, dynamic), for the fragment stage a combined image sampler at binding 3
// and a storage image at binding 4; and positions at location 0 unless the case has no vertex
// input.
ZelPipelineConfig checkedConfig(const char* vertexShader, const char* fragmentShader, bool withVertexInput = true) {
  ZelPipelineConfig config = plainPipelineConfig(vertexShader, fragmentShader);
  if (withVertexInput) {
    config.inputBufferBindings = {{0, 12, VK_VERTEX_INPUT_RATE_VERTEX}};
    config.inputAttributeDescriptions = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}};
  }
  const VkShaderStageFlags bothStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  config.descriptorLayoutBindings = {
      {2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, bothStages, nullptr},
      {4, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
      {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, bothStages, nullptr},
      {3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
      {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
  };
  return config;
}

// The device features the 64-bit vertex input cases need, so that only their locations can be
// what is refused.
VkPhysicalDeviceFeatures withFloat64(VkPhysicalDeviceFeatures features) {
  features.shaderFloat64 = VK_TRUE;
  return features;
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
  // The SPIR-V generator reports the shader too, in its INFO block before the mismatch block.
  bool reportedBySpirvGenerator = false;
};

const ShaderCase kMismatches[] = {
    {"binding not in the set layout", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing(std::string(kPosition) +
                           "layout(set = 0, binding = 7) uniform Offsets { vec4 offset; } offsets;\n",
                       "vec4(position, 0.0) + offsets.offset"),
     "Descriptor[set 0, binding 7] \"Offsets\" (VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER): the configuration's set layout "
     "has no binding 7 (its bindings: 0, 1, 2, 3, 4)"},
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
    // Vulkan allows one level of descriptor arrays only: the SPIR-V generator warns of it.
    {"array of arrays counting every element", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderUsing("layout(set = 0, binding = 3) uniform sampler2D images[2][2];\n",
                         "texture(images[1][1], vec2(0.5))"),
     "Descriptor[set 0, binding 3] \"images\" (VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER): the shader uses 4 "
     "descriptors, the configuration's binding 3 holds 1",
     /*withVertexInput=*/true, /*reportedBySpirvGenerator=*/true},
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
    // A 64-bit vector of three or four components takes two locations, one of two components one.
    {"64-bit two-component inputs, one location each", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing("layout(location = 0) in dvec2 positions[2];\n", "vec4(vec2(positions[1]), 0.0, 0.0)"),
     "Input[location 1] \"positions\": no vertex attribute of the configuration supplies it (its attribute "
     "locations: 0)"},
    {"64-bit three-component inputs, two locations each", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing("layout(location = 0) in dvec3 positions[2];\n", "vec4(vec3(positions[1]), 0.0)"),
     "Input[location 2] \"positions\": no vertex attribute of the configuration supplies it (its attribute "
     "locations: 0)"},
    {"64-bit four-component inputs, two locations each", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing("layout(location = 0) in dvec4 positions[2];\n", "vec4(positions[1])"),
     "Input[location 2] \"positions\": no vertex attribute of the configuration supplies it (its attribute "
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
    {"uniform block at a dynamic uniform buffer binding", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderUsing("layout(set = 0, binding = 2) uniform Tint { vec4 tint; } tint;\n", "tint.tint"), ""},
    {"built-in inputs only, with no vertex input", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderUsing("", "vec4(float(gl_InstanceIndex))"), "", false},
    {"needs capabilities every device has (DerivativeControl, ImageQuery)", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderUsing("layout(set = 0, binding = 3) uniform sampler2D image;\n",
                         "vec4(dFdxFine(gl_FragCoord.x) + textureQueryLod(image, vec2(0.5)).x)"),
     ""},
};

// The shader pair of a case: the good pair with the case's stage replaced.
template <typename Case>
std::array<std::string, 2> shadersOf(const Case& c) {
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

// Compiles from memory with no device at all: a refused shader never reaches Vulkan. The
// framework is told of no device features unless the test tells it, and is left untold again.
class ShaderInterfaceWithoutDevice : public ::testing::Test {
 protected:
  void SetUp() override { glslang_initialize_process(); }
  void TearDown() override {
    mEnabledDeviceFeatures.reset();
    mShaderDrawParametersEnabled.reset();
    glslang_finalize_process();
  }
};

const std::string kPipelineFailure =
    "Failed to create graphics pipeline. Check console output if there were any problems with shader compilation!";

TEST_F(ShaderInterfaceWithoutDevice, MismatchIsFatalAtCreation) {
  zelSetEnabledDeviceFeatures(withFloat64({}));
  for (const ShaderCase& c : kMismatches) {
    SCOPED_TRACE(c.what);
    const std::array<std::string, 2> shaders = shadersOf(c);
    const FatalReport fatal =
        fatalReportOf([&] { zelCreateGraphicsPipeline(checkedConfig(shaders[0].c_str(), shaders[1].c_str()), true); });
    const std::string name =
        c.stage == VK_SHADER_STAGE_VERTEX_BIT ? "vertex shader from memory" : "fragment shader from memory";
    const size_t block = fatal.output.find(mismatchBlock(c, name));
    ASSERT_NE(block, std::string::npos) << fatal.output;
    const std::string before = fatal.output.substr(0, block);
    EXPECT_EQ(before.empty(), !c.reportedBySpirvGenerator) << fatal.output;
    EXPECT_EQ(before.find("ERROR:"), std::string::npos) << fatal.output;
    EXPECT_EQ(fatal.message, kPipelineFailure);
    EXPECT_EQ(fatal.output.find(fatalLineStart(kPipelineFailure, "Pipelines.cpp")), block + mismatchBlock(c, name).size())
        << fatal.output;
  }
}

// Each stage is checked whatever the other's outcome, and the vertex stage's block comes first.
TEST_F(ShaderInterfaceWithoutDevice, BothStagesMismatchingPrintBothBlocksVertexFirst) {
  const ShaderCase& vertexCase = kMismatches[0];
  const ShaderCase& fragmentCase = kMismatches[1];
  ASSERT_EQ(vertexCase.stage, VK_SHADER_STAGE_VERTEX_BIT);
  ASSERT_EQ(fragmentCase.stage, VK_SHADER_STAGE_FRAGMENT_BIT);
  const FatalReport fatal = fatalReportOf([&] {
    zelCreateGraphicsPipeline(checkedConfig(vertexCase.shader.c_str(), fragmentCase.shader.c_str()), true);
  });
  const std::string blocks =
      mismatchBlock(vertexCase, "vertex shader from memory") + mismatchBlock(fragmentCase, "fragment shader from memory");
  EXPECT_EQ(fatal.output.substr(0, blocks.size()), blocks);
  EXPECT_EQ(fatal.output.find(fatalLineStart(kPipelineFailure, "Pipelines.cpp")), blocks.size()) << fatal.output;
}

// The bindings and attribute locations a message lists are in ascending order, however the
// configuration lists them.
TEST_F(ShaderInterfaceWithoutDevice, NumbersListedInAMessageAreSorted) {
  const std::string vertex = vertexShaderUsing(
      "layout(location = 0) in vec3 position;\n"
      "layout(location = 5) in vec3 color;\n"
      "layout(set = 0, binding = 7) uniform Offsets { vec4 offset; } offsets;\n",
      "vec4(position + color, 0.0) + offsets.offset");
  ZelPipelineConfig config = checkedConfig(vertex.c_str(), kGoodFragment.c_str());
  config.inputBufferBindings = {{0, 24, VK_VERTEX_INPUT_RATE_VERTEX}};
  config.inputAttributeDescriptions = {{3, 0, VK_FORMAT_R32G32B32_SFLOAT, 12}, {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}};
  const FatalReport fatal = fatalReportOf([&] { zelCreateGraphicsPipeline(config, true); });
  EXPECT_NE(fatal.output.find("(its bindings: 0, 1, 2, 3, 4)\n"), std::string::npos) << fatal.output;
  EXPECT_NE(fatal.output.find("(its attribute locations: 0, 3)\n"), std::string::npos) << fatal.output;
}

TEST(ShaderInterface, MismatchAtReloadKeepsThePipelineInUse) {
  RenderingSessionOptions float64Device;
  float64Device.deviceFeatures = withFloat64(float64Device.deviceFeatures);
  for (const ShaderCase& c : kMismatches) {
    SCOPED_TRACE(c.what);
    RenderingSession session(float64Device);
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

// A shader declaring a SPIR-V capability that needs an optional device feature, as a user writes
// it: plain GLSL, or an extension where only one reaches the capability.
struct CapabilityCase {
  const char* capability;
  VkShaderStageFlagBits stage;  // the stage whose shader is replaced
  std::string shader;
  const char* feature;
  VkBool32 VkPhysicalDeviceFeatures::*member;  // null: shaderDrawParameters, told apart
  // Capabilities the shader declares before it that need the same feature.
  std::vector<const char*> declaredBefore = {};
  // The other stage's shader, where the good one does not feed this one.
  std::string partner = {};
};

// The good vertex shader with the header's declarations and the statements after its position.
std::string vertexShaderRunning(const std::string& header, const std::string& statements) {
  return "#version 460\n" + header + kPosition + "void main() {\n  gl_Position = vec4(position, 1.0);\n" +
         statements + "}\n";
}

// The good fragment shader with the header's declarations and the statements after its colour.
std::string fragmentShaderRunning(const std::string& header, const std::string& statements) {
  return "#version 460\n" + header +
         "layout(location = 0) out vec4 outColor;\n"
         "void main() {\n  outColor = vec4(1.0, 0.0, 0.0, 1.0);\n" +
         statements + "}\n";
}

const CapabilityCase kCapabilities[] = {
    {"ClipDistance", VK_SHADER_STAGE_VERTEX_BIT, vertexShaderRunning("", "  gl_ClipDistance[0] = 1.0;\n"),
     "shaderClipDistance", &VkPhysicalDeviceFeatures::shaderClipDistance},
    {"CullDistance", VK_SHADER_STAGE_VERTEX_BIT, vertexShaderRunning("", "  gl_CullDistance[0] = 1.0;\n"),
     "shaderCullDistance", &VkPhysicalDeviceFeatures::shaderCullDistance},
    {"Float64", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderRunning("", "  double scale = 1.0lf;\n  gl_Position.w = float(scale);\n"), "shaderFloat64",
     &VkPhysicalDeviceFeatures::shaderFloat64},
    {"Int64", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderRunning("#extension GL_ARB_gpu_shader_int64 : require\n",
                         "  gl_Position.w += float(int64_t(gl_VertexIndex) - int64_t(gl_VertexIndex));\n"),
     "shaderInt64", &VkPhysicalDeviceFeatures::shaderInt64},
    {"Int16", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderRunning("#extension GL_EXT_shader_explicit_arithmetic_types_int16 : require\n",
                         "  gl_Position.w += float(int16_t(gl_VertexIndex) - int16_t(gl_VertexIndex));\n"),
     "shaderInt16", &VkPhysicalDeviceFeatures::shaderInt16},
    {"Geometry", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderRunning("", "  outColor.g += 0.0 * float(gl_PrimitiveID);\n"), "geometryShader",
     &VkPhysicalDeviceFeatures::geometryShader},
    {"MultiViewport", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderRunning("", "  outColor.g += 0.0 * float(gl_ViewportIndex);\n"), "multiViewport",
     &VkPhysicalDeviceFeatures::multiViewport},
    {"SampleRateShading", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderRunning("", "  outColor.g += 0.0 * float(gl_SampleID);\n"), "sampleRateShading",
     &VkPhysicalDeviceFeatures::sampleRateShading},
    {"InterpolationFunction", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderRunning("layout(location = 0) in vec4 tint;\n",
                           "  outColor.g += 0.0 * interpolateAtCentroid(tint).r;\n"),
     "sampleRateShading", &VkPhysicalDeviceFeatures::sampleRateShading, {},
     vertexShaderRunning("layout(location = 0) out vec4 tint;\n", "  tint = vec4(1.0);\n")},
    {"SampledCubeArray", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderRunning("layout(set = 0, binding = 3) uniform samplerCubeArray cubes;\n",
                           "  outColor.g += 0.0 * texture(cubes, vec4(0.0)).r;\n"),
     "imageCubeArray", &VkPhysicalDeviceFeatures::imageCubeArray},
    {"ImageCubeArray", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderRunning("layout(set = 0, binding = 4, rgba8) uniform readonly imageCubeArray cubes;\n",
                           "  outColor.g += 0.0 * imageLoad(cubes, ivec3(0)).r;\n"),
     "imageCubeArray", &VkPhysicalDeviceFeatures::imageCubeArray},
    {"ImageGatherExtended", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderRunning("layout(set = 0, binding = 3) uniform sampler2D image;\n",
                           "  outColor.g += 0.0 * textureGatherOffset(image, vec2(0.5), ivec2(gl_FragCoord.xy) % 2).r;\n"),
     "shaderImageGatherExtended", &VkPhysicalDeviceFeatures::shaderImageGatherExtended},
    {"StorageImageMultisample", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderRunning("layout(set = 0, binding = 4, rgba8) uniform readonly image2DMS samples;\n",
                           "  outColor.g += 0.0 * imageLoad(samples, ivec2(0), 0).r;\n"),
     "shaderStorageImageMultisample", &VkPhysicalDeviceFeatures::shaderStorageImageMultisample},
    // An arrayed multisampled storage image is a multisampled storage image too.
    {"ImageMSArray", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderRunning("layout(set = 0, binding = 4, rgba8) uniform readonly image2DMSArray samples;\n",
                           "  outColor.g += 0.0 * imageLoad(samples, ivec3(0), 0).r;\n"),
     "shaderStorageImageMultisample", &VkPhysicalDeviceFeatures::shaderStorageImageMultisample,
     {"StorageImageMultisample"}},
    {"StorageImageReadWithoutFormat", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderRunning("#extension GL_EXT_shader_image_load_formatted : require\n"
                           "layout(set = 0, binding = 4) uniform readonly image2D source;\n",
                           "  outColor.g += 0.0 * imageLoad(source, ivec2(0)).r;\n"),
     "shaderStorageImageReadWithoutFormat", &VkPhysicalDeviceFeatures::shaderStorageImageReadWithoutFormat},
    {"StorageImageWriteWithoutFormat", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderRunning("layout(set = 0, binding = 4) uniform writeonly image2D target;\n",
                           "  imageStore(target, ivec2(0), vec4(0.0));\n"),
     "shaderStorageImageWriteWithoutFormat", &VkPhysicalDeviceFeatures::shaderStorageImageWriteWithoutFormat},
    {"MinLod", VK_SHADER_STAGE_FRAGMENT_BIT,
     fragmentShaderRunning("#extension GL_ARB_sparse_texture_clamp : require\n"
                           "layout(set = 0, binding = 3) uniform sampler2D image;\n",
                           "  outColor.g += 0.0 * textureClampARB(image, vec2(0.5), 1.0).r;\n"),
     "shaderResourceMinLod", &VkPhysicalDeviceFeatures::shaderResourceMinLod},
    {"DrawParameters", VK_SHADER_STAGE_VERTEX_BIT,
     vertexShaderRunning("", "  gl_Position.w += 0.0 * float(gl_DrawID);\n"), "shaderDrawParameters", nullptr},
};

std::array<std::string, 2> shadersOf(const CapabilityCase& c) {
  std::array<std::string, 2> shaders = shadersOf<CapabilityCase>(c);
  if (!c.partner.empty()) {
    shaders[c.stage == VK_SHADER_STAGE_VERTEX_BIT ? 1 : 0] = c.partner;
  }
  return shaders;
}

// The block a shader declaring the case's capability prints when its feature is not enabled.
std::string lackingFeatureBlock(const CapabilityCase& c, const std::string& name) {
  const char* kind = c.stage == VK_SHADER_STAGE_VERTEX_BIT ? "GLSLANG_STAGE_VERTEX" : "GLSLANG_STAGE_FRAGMENT";
  std::string block = "\nERROR:   Failed to match shader[" + name + "] of kind[" + kind +
                      "] with the device's enabled features";
  std::vector<const char*> capabilities = c.declaredBefore;
  capabilities.push_back(c.capability);
  for (const char* capability : capabilities) {
    block += "\n         Capability[" + std::string(capability) + "]: needs the device feature " + c.feature +
             ", which is not enabled";
  }
  return block + "\n";
}

std::string fromMemoryName(VkShaderStageFlagBits stage) {
  return stage == VK_SHADER_STAGE_VERTEX_BIT ? "vertex shader from memory" : "fragment shader from memory";
}

// Tells the framework of every feature it can be told of (the core features and
// shaderDrawParameters) as enabled or not as others says, and of the case's own as own says.
void tellFeatures(const CapabilityCase& c, VkBool32 others, VkBool32 own) {
  VkPhysicalDeviceFeatures features{};
  VkBool32* const members = reinterpret_cast<VkBool32*>(&features);
  std::fill(members, members + sizeof(features) / sizeof(VkBool32), others);
  if (c.member != nullptr) {
    features.*(c.member) = own;
  }
  zelSetEnabledDeviceFeatures(features, c.member == nullptr ? own : others);
}

// Refused without its feature, whether the framework is told of no feature at all or of every
// other one.
TEST_F(ShaderInterfaceWithoutDevice, CapabilityWhoseFeatureIsNotEnabledIsFatalAtCreation) {
  for (const VkBool32 others : {VK_FALSE, VK_TRUE}) {
    for (const CapabilityCase& c : kCapabilities) {
      SCOPED_TRACE(std::string(c.capability) + (others == VK_TRUE ? ", every other feature told" : ", none told"));
      tellFeatures(c, others, VK_FALSE);
      const std::array<std::string, 2> shaders = shadersOf(c);
      const FatalReport fatal = fatalReportOf(
          [&] { zelCreateGraphicsPipeline(checkedConfig(shaders[0].c_str(), shaders[1].c_str()), true); });
      const std::string block = lackingFeatureBlock(c, fromMemoryName(c.stage));
      EXPECT_EQ(fatal.output.find(block), 0u) << fatal.output;
      EXPECT_EQ(fatal.message, kPipelineFailure);
      EXPECT_EQ(fatal.output.find(fatalLineStart(kPipelineFailure, "Pipelines.cpp")), block.size()) << fatal.output;
    }
  }
}

// Passed by the check with its feature told, and while the framework is told nothing of it:
// before any telling, or told the core features alone for draw parameters. (Some of these
// features are missing on lavapipe, so only the check itself can show it for them.)
TEST_F(ShaderInterfaceWithoutDevice, CapabilityPassesTheCheckWithItsFeatureOrUntold) {
  const struct {
    const char* told;
    std::function<void(const CapabilityCase&)> tell;
  } tellings[] = {
      {"nothing", [](const CapabilityCase&) {}},
      {"its own feature alone", [](const CapabilityCase& c) { tellFeatures(c, VK_FALSE, VK_TRUE); }},
      {"the core features alone, its own among them",
       [](const CapabilityCase& c) {
         VkPhysicalDeviceFeatures features{};
         if (c.member != nullptr) {
           features.*(c.member) = VK_TRUE;
         }
         zelSetEnabledDeviceFeatures(features);
       }},
  };
  for (const auto& telling : tellings) {
    for (const CapabilityCase& c : kCapabilities) {
      SCOPED_TRACE(std::string(c.capability) + ", told " + telling.told);
      mEnabledDeviceFeatures.reset();
      mShaderDrawParametersEnabled.reset();
      telling.tell(c);
      const std::array<std::string, 2> shaders = shadersOf(c);
      const ZelPipelineConfig config = checkedConfig(shaders[0].c_str(), shaders[1].c_str());
      const ZelSpirvCompilation vertex = zelCompileGlslQuietly(shaders[0], GLSLANG_STAGE_VERTEX);
      const ZelSpirvCompilation fragment = zelCompileGlslQuietly(shaders[1], GLSLANG_STAGE_FRAGMENT);
      ASSERT_FALSE(vertex.words.empty()) << vertex.log;
      ASSERT_FALSE(fragment.words.empty()) << fragment.log;
      OutputCapture output;
      EXPECT_TRUE(zelShadersMatchConfigAndDevice(config, "vertex", vertex.words, "fragment", fragment.words));
      EXPECT_EQ(output.text(), "");
    }
  }
}

// Each stage gets its blocks in turn, vertex stage first: what the device lacks, then what the
// configuration does not hold.
TEST_F(ShaderInterfaceWithoutDevice, FeatureBlockComesBeforeConfigurationBlockInEachStage) {
  zelSetEnabledDeviceFeatures({}, VK_FALSE);
  const std::string vertex = vertexShaderRunning(
      "layout(set = 0, binding = 7) uniform Offsets { vec4 offset; } offsets;\n",
      "  gl_ClipDistance[0] = 1.0;\n  gl_Position += offsets.offset;\n");
  const std::string fragment = fragmentShaderRunning(
      "layout(set = 0, binding = 0) uniform sampler2D image;\n",
      "  outColor.g += 0.0 * float(gl_SampleID) + 0.0 * texture(image, vec2(0.5)).r;\n");
  const FatalReport fatal =
      fatalReportOf([&] { zelCreateGraphicsPipeline(checkedConfig(vertex.c_str(), fragment.c_str()), true); });
  const std::string blocks =
      "\nERROR:   Failed to match shader[vertex shader from memory] of kind[GLSLANG_STAGE_VERTEX] with the device's "
      "enabled features"
      "\n         Capability[ClipDistance]: needs the device feature shaderClipDistance, which is not enabled\n"
      "\nERROR:   Failed to match shader[vertex shader from memory] of kind[GLSLANG_STAGE_VERTEX] with its pipeline "
      "configuration"
      "\n         Descriptor[set 0, binding 7] \"Offsets\" (VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER): the configuration's set "
      "layout has no binding 7 (its bindings: 0, 1, 2, 3, 4)\n"
      "\nERROR:   Failed to match shader[fragment shader from memory] of kind[GLSLANG_STAGE_FRAGMENT] with the "
      "device's enabled features"
      "\n         Capability[SampleRateShading]: needs the device feature sampleRateShading, which is not enabled\n"
      "\nERROR:   Failed to match shader[fragment shader from memory] of kind[GLSLANG_STAGE_FRAGMENT] with its "
      "pipeline configuration"
      "\n         Descriptor[set 0, binding 0] \"image\" (VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER): the "
      "configuration's binding 0 is VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER\n";
  EXPECT_EQ(fatal.output.substr(0, blocks.size()), blocks);
  EXPECT_EQ(fatal.output.find(fatalLineStart(kPipelineFailure, "Pipelines.cpp")), blocks.size()) << fatal.output;
}

// On a device with the game's features, a shader edited to need another feature never reaches
// Vulkan: the validation layer sees no shader module declaring it.
TEST(ShaderCapabilities, CapabilityWhoseFeatureIsNotEnabledAtReloadKeepsThePipelineInUse) {
  RenderingSession session;
  for (const CapabilityCase& c : kCapabilities) {
    SCOPED_TRACE(c.capability);
    ShaderFiles files;
    const VkPipeline handle = files.createPipeline();
    files.write(c.stage, c.shader);
    {
      OutputCapture output;
      zelReloadAllPipelines();
      EXPECT_NE(output.text().find(lackingFeatureBlock(c, files.pathOf(c.stage))), std::string::npos)
          << output.text();
    }
    EXPECT_EQ(zelResolvePipelineAlias(handle), handle);
    EXPECT_TRUE(mPipelinesToDestroy.empty());
    EXPECT_TRUE(isRed(drawWithVertexInput(session, handle)));
    zelDestroyGraphicsPipeline(handle);
  }
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

// What the machine's device offers of the features the cases need.
struct OfferedFeatures {
  VkPhysicalDeviceFeatures core{};
  VkBool32 shaderDrawParameters = VK_FALSE;
};

OfferedFeatures offeredFeatures() {
  VulkanTestContextOptions options;
  options.createSwapchain = false;
  const VulkanTestContext context(options);
  VkPhysicalDeviceShaderDrawParametersFeatures drawParameters{};
  drawParameters.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_DRAW_PARAMETERS_FEATURES;
  VkPhysicalDeviceFeatures2 features{};
  features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
  features.pNext = &drawParameters;
  vkGetPhysicalDeviceFeatures2(context.physicalDevice, &features);
  return {features.features, drawParameters.shaderDrawParameters};
}

bool offered(const OfferedFeatures& offer, const CapabilityCase& c) {
  return c.member == nullptr ? offer.shaderDrawParameters == VK_TRUE : offer.core.*(c.member) == VK_TRUE;
}

// The device has every feature of the cases that it offers (and stores from fragment shaders);
// the framework is told of one at a time, the case's own, which is then the one its shader
// needs. Cases whose feature the device does not offer are left to the check's own test.
TEST(ShaderCapabilities, CapabilityWhoseFeatureIsEnabledPasses) {
  const OfferedFeatures offer = offeredFeatures();
  RenderingSessionOptions everyFeature;
  for (const CapabilityCase& c : kCapabilities) {
    if (offered(offer, c) && c.member != nullptr) {
      everyFeature.deviceFeatures.*(c.member) = VK_TRUE;
    }
  }
  everyFeature.deviceFeatures.fragmentStoresAndAtomics = VK_TRUE;
  everyFeature.shaderDrawParameters = offer.shaderDrawParameters;
  RenderingSession session(everyFeature);
  for (const CapabilityCase& c : kCapabilities) {
    if (!offered(offer, c)) {
      continue;
    }
    SCOPED_TRACE(c.capability);
    tellFeatures(c, VK_FALSE, VK_TRUE);
    const std::array<std::string, 2> shaders = shadersOf(c);
    OutputCapture output;
    const VkPipeline pipeline =
        zelCreateGraphicsPipeline(checkedConfig(shaders[0].c_str(), shaders[1].c_str()), true);
    EXPECT_EQ(output.text().find("ERROR"), std::string::npos) << output.text();
    zelDestroyGraphicsPipeline(pipeline);
  }
  EXPECT_EQ(session.finish(), std::vector<std::string>{});

  // The next set-up's device is described afresh: until then no capability is checked.
  EXPECT_FALSE(mEnabledDeviceFeatures.has_value());
  EXPECT_FALSE(mShaderDrawParametersEnabled.has_value());
}

// A caller that never tells the framework its features leaves the capabilities to Vulkan: on a
// device made with shaderClipDistance and shaderDrawParameters, shaders using them are built and
// reloaded, and again after the framework is torn down and set up anew on the same device. Told
// the core features, the framework refuses what the device lacks, and still leaves draw
// parameters, which it was not told of, to Vulkan.
TEST(ShaderCapabilities, UntoldFrameworkLeavesCapabilitiesToVulkanAcrossARestart) {
  VulkanTestContextOptions options;
  options.features.shaderClipDistance = VK_TRUE;
  options.shaderDrawParameters = VK_TRUE;
  VulkanTestContext context(options);
  const CapabilityCase& clipDistance = kCapabilities[0];
  const CapabilityCase& cullDistance = kCapabilities[1];
  const CapabilityCase& drawParameters = kCapabilities[std::size(kCapabilities) - 1];
  ASSERT_STREQ(clipDistance.capability, "ClipDistance");
  ASSERT_STREQ(cullDistance.capability, "CullDistance");
  ASSERT_STREQ(drawParameters.capability, "DrawParameters");

  for (const char* start : {"first start", "after a restart"}) {
    SCOPED_TRACE(start);
    zelInitFramework(context.instance, context.surface, context.physicalDevice, context.device, context.queue,
                     context.colorOnlyConfig());
    OutputCapture output;
    ShaderFiles files;
    files.write(VK_SHADER_STAGE_VERTEX_BIT, clipDistance.shader);
    const VkPipeline fromFile = files.createPipeline();
    const VkPipeline fromMemory =
        zelCreateGraphicsPipeline(checkedConfig(drawParameters.shader.c_str(), kGoodFragment.c_str()), true);
    zelReloadAllPipelines();
    EXPECT_NE(zelResolvePipelineAlias(fromFile), fromFile);
    EXPECT_NE(zelResolvePipelineAlias(fromMemory), fromMemory);
    EXPECT_EQ(output.text().find("ERROR"), std::string::npos) << output.text();
    zelDestroyGraphicsPipeline(fromFile);
    zelDestroyGraphicsPipeline(fromMemory);
    zelDestroyFramework();
  }

  zelSetEnabledDeviceFeatures(context.enabledFeatures);
  zelInitFramework(context.instance, context.surface, context.physicalDevice, context.device, context.queue,
                   context.colorOnlyConfig());
  {
    OutputCapture output;
    EXPECT_EQ(zelBuildGraphicsPipeline(checkedConfig(cullDistance.shader.c_str(), kGoodFragment.c_str()), true),
              VK_NULL_HANDLE);
    EXPECT_NE(output.text().find(lackingFeatureBlock(cullDistance, "vertex shader from memory")), std::string::npos)
        << output.text();
  }
  for (const CapabilityCase* c : {&clipDistance, &drawParameters}) {
    SCOPED_TRACE(c->capability);
    OutputCapture output;
    zelDestroyGraphicsPipeline(
        zelCreateGraphicsPipeline(checkedConfig(c->shader.c_str(), kGoodFragment.c_str()), true));
    EXPECT_EQ(output.text().find("ERROR"), std::string::npos) << output.text();
  }
  zelDestroyFramework();

  vkDestroySwapchainKHR(context.device, context.swapchain, nullptr);
  context.swapchain = VK_NULL_HANDLE;
  vkDestroyDevice(context.device, nullptr);
  context.device = VK_NULL_HANDLE;
  EXPECT_EQ(context.validationMessages(), std::vector<std::string>{});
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
