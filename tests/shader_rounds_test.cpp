// Build rounds of shader compilation on the real device: a shader shared by several pipelines is
// compiled once per round, a text used for two stages is compiled for each, an edited file is
// always compiled afresh, a file's byte-order mark is left out before it is compiled, a broken
// shared shader is reported for every pipeline that uses it, and reports come in the order of
// the builds however the compilations ran. The test program is linked with glslang_shader_create
// wrapped, so every compilation the framework starts is counted here with its source text; and
// it defines the Vulkan calls that take shader modules, so that the stages handed to Vulkan are
// seen with the SPIR-V behind them.
#include "LoaderFunction.h"
#include "OutputCapture.h"
#include "RenderingSession.h"
#include "ScratchDirectory.h"
#include "ZelvanePipelineState.h"

#include <glslang/Include/glslang_c_interface.h>
#include <gtest/gtest.h>
#include <spirv_cross/spirv.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::mutex compiledMutex;
std::vector<std::string> compiledSources;

}  // namespace

extern "C" glslang_shader_t* __real_glslang_shader_create(const glslang_input_t* input);

// Compilations run on several threads at once.
extern "C" glslang_shader_t* __wrap_glslang_shader_create(const glslang_input_t* input) {
  {
    const std::lock_guard<std::mutex> lock(compiledMutex);
    compiledSources.emplace_back(input->code);
  }
  return __real_glslang_shader_create(input);
}

namespace {

// The execution model that each live shader module's SPIR-V declares in its entry point.
std::map<VkShaderModule, SpvExecutionModel> moduleExecutionModels;

// Every stage handed to vkCreateGraphicsPipelines, with the execution model of its module.
std::vector<std::pair<VkShaderStageFlagBits, SpvExecutionModel>> pipelineStages;

SpvExecutionModel entryPointExecutionModel(const uint32_t* words, size_t wordCount) {
  const size_t headerWords = 5;
  for (size_t at = headerWords; at < wordCount;) {
    const uint32_t opcode = words[at] & SpvOpCodeMask;
    if (opcode == SpvOpEntryPoint) {
      return static_cast<SpvExecutionModel>(words[at + 1]);
    }
    at += words[at] >> SpvWordCountShift;
  }
  return SpvExecutionModelMax;
}

SpvExecutionModel executionModelOfStage(VkShaderStageFlagBits stage) {
  return stage == VK_SHADER_STAGE_VERTEX_BIT     ? SpvExecutionModelVertex
         : stage == VK_SHADER_STAGE_FRAGMENT_BIT ? SpvExecutionModelFragment
                                                 : SpvExecutionModelMax;
}

}  // namespace

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkCreateShaderModule(VkDevice device, const VkShaderModuleCreateInfo* info,
                                                               const VkAllocationCallbacks* allocator,
                                                               VkShaderModule* module) {
  static const auto next = loaderFunction<PFN_vkCreateShaderModule>("vkCreateShaderModule");
  const VkResult result = next(device, info, allocator, module);
  if (result == VK_SUCCESS) {
    moduleExecutionModels[*module] = entryPointExecutionModel(info->pCode, info->codeSize / sizeof(uint32_t));
  }
  return result;
}

// A stage whose module holds another stage's SPIR-V is not handed on: the driver would crash on it.
extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkCreateGraphicsPipelines(VkDevice device, VkPipelineCache cache,
                                                                    uint32_t count,
                                                                    const VkGraphicsPipelineCreateInfo* infos,
                                                                    const VkAllocationCallbacks* allocator,
                                                                    VkPipeline* pipelines) {
  static const auto next = loaderFunction<PFN_vkCreateGraphicsPipelines>("vkCreateGraphicsPipelines");
  bool stagesHoldTheirOwnCode = true;
  for (uint32_t pipeline = 0; pipeline < count; ++pipeline) {
    for (uint32_t index = 0; index < infos[pipeline].stageCount; ++index) {
      const VkPipelineShaderStageCreateInfo& stage = infos[pipeline].pStages[index];
      const SpvExecutionModel model = moduleExecutionModels[stage.module];
      pipelineStages.emplace_back(stage.stage, model);
      if (model != executionModelOfStage(stage.stage)) {
        ADD_FAILURE() << "stage " << stage.stage << " holds SPIR-V of execution model " << model;
        stagesHoldTheirOwnCode = false;
      }
    }
  }
  if (!stagesHoldTheirOwnCode) {
    return VK_ERROR_UNKNOWN;
  }
  return next(device, cache, count, infos, allocator, pipelines);
}

extern "C" VKAPI_ATTR void VKAPI_CALL vkDestroyShaderModule(VkDevice device, VkShaderModule module,
                                                           const VkAllocationCallbacks* allocator) {
  static const auto next = loaderFunction<PFN_vkDestroyShaderModule>("vkDestroyShaderModule");
  moduleExecutionModels.erase(module);
  next(device, module, allocator);
}

namespace {

// The sources compiled since the last call, in no particular order.
std::vector<std::string> takeCompiledSources() {
  const std::lock_guard<std::mutex> lock(compiledMutex);
  std::vector<std::string> taken;
  taken.swap(compiledSources);
  std::sort(taken.begin(), taken.end());
  return taken;
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

const std::string kBrokenFragment = "#version 450\nvoid main() { this is not glsl }\n";

// Shader files in a scratch directory, each rewritable between builds.
class ShaderFiles {
 public:
  std::string write(const std::string& name, const std::string& text) { return dir_.write(name, text); }
  VkPipeline create(const std::string& vertex, const std::string& fragment) {
    return zelCreateGraphicsPipeline(plainPipelineConfig(vertex.c_str(), fragment.c_str()));
  }

 private:
  ScratchDirectory dir_;
};

TEST(ShaderRounds, EachDistinctShaderIsCompiledOncePerRound) {
  RenderingSession session;
  ShaderFiles files;
  const std::string vertexText = fullScreenVertexShader();
  const std::string redText = constantColorFragmentShader(1, 0, 0);
  const std::string greenText = constantColorFragmentShader(0, 1, 0);
  const std::string vertex = files.write("shared.vert", vertexText);
  const std::string red = files.write("red.frag", redText);
  const std::string green = files.write("green.frag", greenText);
  takeCompiledSources();

  // Start-up: the round lasts until the first frame.
  const VkPipeline first = files.create(vertex, red);
  const VkPipeline second = files.create(vertex, red);
  const VkPipeline third = files.create(vertex, green);
  const VkPipeline fromMemory = zelCreateGraphicsPipeline(plainPipelineConfig(vertexText.c_str(), greenText.c_str()), true);
  EXPECT_EQ(takeCompiledSources(), sorted({vertexText, redText, greenText})) << "start-up";

  // A reload is a round of its own.
  zelReloadAllPipelines();
  EXPECT_EQ(takeCompiledSources(), sorted({vertexText, redText, greenText})) << "reload";
  zelReloadAllPipelines();
  EXPECT_EQ(takeCompiledSources(), sorted({vertexText, redText, greenText})) << "second reload";

  // A frame ends the round: a later build compiles again.
  EXPECT_TRUE(isRed(drawThrough(session, second)));
  const VkPipeline afterFrame = files.create(vertex, red);
  EXPECT_EQ(takeCompiledSources(), sorted({vertexText, redText})) << "after a frame";

  for (const VkPipeline pipeline : {first, second, third, fromMemory, afterFrame}) {
    zelDestroyGraphicsPipeline(pipeline);
  }
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

// A text that is a valid vertex shader and a valid fragment shader alike, used for both stages
// of one pipeline: each stage gets SPIR-V of its own execution model, when the pipeline is
// created (one round) and when it is reloaded (compiled ahead, another round).
TEST(ShaderRounds, ATextUsedForTwoStagesIsCompiledForEach) {
  RenderingSession session;
  ShaderFiles files;
  // As a vertex shader it passes a vertex attribute on to the fragment stage, as a fragment
  // shader it writes what it gets to the colour attachment.
  const std::string bothStages =
      "#version 450\n"
      "layout(location = 0) in vec4 value;\n"
      "layout(location = 0) out vec4 passed;\n"
      "void main() { passed = value; }\n";
  const std::string path = files.write("both.glsl", bothStages);
  const auto configFor = [](const std::string& vertex, const std::string& fragment) {
    ZelPipelineConfig config = plainPipelineConfig(vertex.c_str(), fragment.c_str());
    config.inputBufferBindings = {{0, 16, VK_VERTEX_INPUT_RATE_VERTEX}};
    config.inputAttributeDescriptions = {{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0}};
    return config;
  };
  const std::vector<std::pair<VkShaderStageFlagBits, SpvExecutionModel>> ownStages = {
      {VK_SHADER_STAGE_VERTEX_BIT, SpvExecutionModelVertex}, {VK_SHADER_STAGE_FRAGMENT_BIT, SpvExecutionModelFragment}};

  pipelineStages.clear();
  const VkPipeline fromFiles = zelCreateGraphicsPipeline(configFor(path, path));
  const VkPipeline fromMemory = zelCreateGraphicsPipeline(configFor(bothStages, bothStages), true);
  EXPECT_EQ(pipelineStages.size(), 4u);
  for (size_t stage = 0; stage < pipelineStages.size(); ++stage) {
    EXPECT_EQ(pipelineStages[stage], ownStages[stage % 2]) << "creation, stage " << stage;
  }

  pipelineStages.clear();
  zelReloadAllPipelines();
  EXPECT_NE(zelResolvePipelineAlias(fromFiles), fromFiles);
  EXPECT_NE(zelResolvePipelineAlias(fromMemory), fromMemory);
  EXPECT_EQ(pipelineStages.size(), 4u);
  for (size_t stage = 0; stage < pipelineStages.size(); ++stage) {
    EXPECT_EQ(pipelineStages[stage], ownStages[stage % 2]) << "reload, stage " << stage;
  }

  zelDestroyGraphicsPipeline(fromFiles);
  zelDestroyGraphicsPipeline(fromMemory);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

TEST(ShaderRounds, AnEditedFileIsCompiledAfresh) {
  RenderingSession session;
  ShaderFiles files;
  const std::string vertex = files.write("edited.vert", fullScreenVertexShader());
  const std::string fragment = files.write("edited.frag", constantColorFragmentShader(1, 0, 0));
  const VkPipeline before = files.create(vertex, fragment);
  takeCompiledSources();

  // Within one round: the second build sees the file's new text.
  const std::string greenText = constantColorFragmentShader(0, 1, 0);
  files.write("edited.frag", greenText);
  const VkPipeline after = files.create(vertex, fragment);
  EXPECT_EQ(takeCompiledSources(), std::vector<std::string>{greenText});
  EXPECT_TRUE(isRed(drawThrough(session, before)));
  EXPECT_TRUE(isGreen(drawThrough(session, after)));

  // At the next reload.
  const std::string blueText = constantColorFragmentShader(0, 0, 1);
  files.write("edited.frag", blueText);
  zelReloadAllPipelines();
  EXPECT_EQ(takeCompiledSources(), sorted({fullScreenVertexShader(), blueText}));
  EXPECT_TRUE(isBlue(drawThrough(session, before)));
  EXPECT_TRUE(isBlue(drawThrough(session, after)));

  zelDestroyGraphicsPipeline(before);
  zelDestroyGraphicsPipeline(after);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

// A shader file saved with a UTF-8 byte-order mark, as some editors on Windows save it, is
// compiled without the mark: at creation, and at a reload, where it is compiled ahead once. Only
// the one mark at the start is left out; a second is the shader's text, which the compiler
// refuses, and the pipeline in use stays.
TEST(ShaderRounds, AByteOrderMarkAtTheStartOfAFileIsLeftOut) {
  RenderingSession session;
  ShaderFiles files;
  const std::string mark = "\xEF\xBB\xBF";
  const std::string vertexText = fullScreenVertexShader();
  const std::string redText = constantColorFragmentShader(1, 0, 0);
  const std::string vertex = files.write("marked.vert", mark + vertexText);
  const std::string fragment = files.write("marked.frag", mark + redText);
  takeCompiledSources();

  const VkPipeline pipeline = files.create(vertex, fragment);
  EXPECT_EQ(takeCompiledSources(), sorted({vertexText, redText})) << "creation";
  EXPECT_TRUE(isRed(drawThrough(session, pipeline)));

  const std::string greenText = constantColorFragmentShader(0, 1, 0);
  files.write("marked.frag", mark + greenText);
  zelReloadAllPipelines();
  EXPECT_EQ(takeCompiledSources(), sorted({vertexText, greenText})) << "reload";
  EXPECT_TRUE(isGreen(drawThrough(session, pipeline)));

  files.write("marked.frag", mark + mark + redText);
  {
    OutputCapture output;
    zelReloadAllPipelines();
    EXPECT_NE(output.text().find("\nERROR:   Failed to preprocess shader[" + fragment + "]"), std::string::npos)
        << output.text();
  }
  EXPECT_TRUE(isGreen(drawThrough(session, pipeline)));

  zelDestroyGraphicsPipeline(pipeline);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

TEST(ShaderRounds, ABrokenSharedShaderIsReportedForEveryPipelineUsingIt) {
  RenderingSession session;
  ShaderFiles files;
  const std::string vertex = files.write("shared.vert", fullScreenVertexShader());
  const std::string fragment = files.write("shared.frag", constantColorFragmentShader(1, 0, 0));
  const std::string block = "\nERROR:   Failed to parse shader[" + fragment + "] of kind[GLSLANG_STAGE_FRAGMENT]\n";
  const VkPipeline first = files.create(vertex, fragment);
  const VkPipeline second = files.create(vertex, fragment);
  files.write("shared.frag", kBrokenFragment);
  takeCompiledSources();

  {
    OutputCapture output;
    zelReloadAllPipelines();
    EXPECT_EQ(countOccurrences(output.text(), block), 2u) << output.text();
  }
  EXPECT_EQ(takeCompiledSources(), sorted({fullScreenVertexShader(), kBrokenFragment})) << "reload";
  EXPECT_EQ(zelResolvePipelineAlias(first), first);
  EXPECT_EQ(zelResolvePipelineAlias(second), second);

  // Later builds in the reload's round reuse its compilation and print the block each time.
  for (const int build : {1, 2}) {
    OutputCapture output;
    EXPECT_EQ(zelBuildGraphicsPipeline(plainPipelineConfig(vertex.c_str(), fragment.c_str()), false), VK_NULL_HANDLE);
    EXPECT_EQ(countOccurrences(output.text(), block), 1u) << build << output.text();
  }
  EXPECT_EQ(takeCompiledSources(), std::vector<std::string>{}) << "builds in the same round";

  zelDestroyGraphicsPipeline(first);
  zelDestroyGraphicsPipeline(second);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

// Each pipeline's shaders are reported right after their own log lines, so a reload prints the
// same text as when every shader was compiled on the spot, in the order of the builds.
TEST(ShaderRounds, ReportsFollowTheBuildOrderWhereverTheCompilationsRan) {
  RenderingSession session;
  ShaderFiles files;
  const std::string vertex = files.write("order.vert", fullScreenVertexShader());
  std::vector<std::string> fragments;
  std::vector<VkPipeline> pipelines;
  for (const char* name : {"a.frag", "b.frag", "c.frag", "d.frag"}) {
    fragments.push_back(files.write(name, constantColorFragmentShader(1, 0, 0)));
    pipelines.push_back(files.create(vertex, fragments.back()));
  }
  for (size_t i = 0; i < fragments.size(); ++i) {
    files.write(fragments[i].substr(fragments[i].rfind('/') + 1),
                "#version 450\nvoid main() { broken" + std::to_string(i) + " }\n");
  }

  std::string printed;
  {
    OutputCapture output;
    zelReloadAllPipelines();
    printed = output.text();
  }
  const std::string logLine = "LOG:     Loading shader file from path[";
  size_t blocks = 0;
  for (const std::string& fragment : fragments) {
    const size_t log = printed.find(logLine + fragment + "]");
    const size_t block = printed.find("\nERROR:   Failed to parse shader[" + fragment + "]");
    ASSERT_NE(log, std::string::npos) << printed;
    ASSERT_NE(block, std::string::npos) << printed;
    EXPECT_GT(block, log) << fragment << "\n" << printed;
    EXPECT_EQ(printed.find(logLine, log + 1), printed.find(logLine, block)) << fragment << "\n" << printed;
    ++blocks;
  }
  EXPECT_EQ(blocks, 4u);

  for (int repeat = 0; repeat < 3; ++repeat) {
    OutputCapture output;
    zelReloadAllPipelines();
    EXPECT_EQ(output.text(), printed) << repeat;
  }

  for (const VkPipeline pipeline : pipelines) {
    zelDestroyGraphicsPipeline(pipeline);
  }
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

}  // namespace
