// Hot reload of the pipelines made by zelCreateGraphicsPipeline on a key release, the aliases
// that let callers keep their handles, and the delayed destruction of replaced pipelines.
#include "ZelvanePipelineState.h"
#include "ZelvaneShaderRound.h"
#include "ZelvaneState.h"

VkPipeline zelResolvePipelineAlias(VkPipeline pipeline) {
  const auto alias = mPipelineAliases.find(pipeline);
  return alias == mPipelineAliases.end() ? pipeline : alias->second;
}

void zelCmdBindPipeline(VkCommandBuffer commandBuffer, VkPipelineBindPoint bindPoint, VkPipeline pipeline) {
  vkCmdBindPipeline(commandBuffer, bindPoint, zelResolvePipelineAlias(pipeline));
}

namespace {

// The text of one stage's shader when it can be had without a report: the text itself from
// memory, or the file's text. A file that cannot be read is left out: building its stage
// reports it, in its place among the reload's reports. So is a pipe, whose text only the build
// that reads it gets.
void addShaderSource(const std::string& shader, bool shadersFromMemory, glslang_stage_t stage,
                     std::vector<ZelShaderSource>& sources) {
  if (shadersFromMemory) {
    sources.emplace_back(stage, shader);
  } else if (std::optional<std::string> code =
                 zelReadShaderFile(shader, nullptr, ZelReadableFiles::RegularFilesOnly)) {
    sources.emplace_back(stage, std::move(*code));
  }
}

// The shader sources of every registered pipeline, in the order the reload builds them.
std::vector<ZelShaderSource> registeredShaderSources() {
  std::vector<ZelShaderSource> sources;
  for (const auto& [handle, entry] : mPipelineRegistry) {
    const auto& [config, vertexShader, fragmentShader, shadersFromMemory] = entry;
    addShaderSource(vertexShader, shadersFromMemory, GLSLANG_STAGE_VERTEX, sources);
    addShaderSource(fragmentShader, shadersFromMemory, GLSLANG_STAGE_FRAGMENT, sources);
  }
  return sources;
}

}  // namespace

void zelReloadAllPipelines() {
  ZEL_REPORT_LOG("About to hot-reload " << mPipelineRegistry.size() << " known graphics pipelines...");
  zelEndShaderRound();
  zelCompileAheadInRound(registeredShaderSources());
  for (auto& [handle, entry] : mPipelineRegistry) {
    auto& [config, vertexShader, fragmentShader, shadersFromMemory] = entry;
    config.vertexShaderPath = vertexShader.c_str();
    config.fragmentShaderPath = fragmentShader.c_str();
    const VkPipeline rebuilt =
        zelBuildGraphicsPipeline(config, shadersFromMemory, ZelUnreadableShaderFile::Reported);
    if (rebuilt == VK_NULL_HANDLE) {
      continue;
    }
    mPipelinesToDestroy.emplace_back(mFrameId + 1, zelResolvePipelineAlias(handle));
    mPipelineAliases[handle] = rebuilt;
  }
}

void zelDestroyScheduledPipelines() {
  while (!mPipelinesToDestroy.empty() && mPipelinesToDestroy.front().first < mFrameId) {
    zelDestroyPipelineNow(mPipelinesToDestroy.front().second);
  }
}

void zelDestroyAllScheduledPipelines() {
  while (!mPipelinesToDestroy.empty()) {
    zelDestroyPipelineNow(mPipelinesToDestroy.front().second);
  }
}

void zelHotReloadKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods) {
  (void)window;
  if (action == GLFW_RELEASE && key == mHotReloadKey && mods == mHotReloadMods) {
    zelReloadAllPipelines();
  }
  if (mPreviousKeyCallback != nullptr) {
    mPreviousKeyCallback(mHotReloadWindow, key, scancode, action, mods);
  }
}

void zelEnableHotReloadKey(GLFWwindow* window, int key, int mods) {
  mHotReloadWindow = window;
  mHotReloadKey = key;
  mHotReloadMods = mods;
  const GLFWkeyfun previous = glfwSetKeyCallback(window, zelHotReloadKeyCallback);
  if (previous != zelHotReloadKeyCallback) {
    mPreviousKeyCallback = previous;
  }
}
