// Graphics pipelines built from GLSL for the framework's render pass, with the bookkeeping of
// their layouts and of what is needed to build them again.
#include "ZelvanePipelineState.h"
#include "ZelvaneShaderCompilation.h"
#include "ZelvaneShaderInterfaceCheck.h"
#include "ZelvaneShaderRound.h"
#include "ZelvaneState.h"

#include <algorithm>
#include <array>

namespace {

// The SPIR-V of one stage, the build round's compilation of the text in memory or of the file at
// the path; empty when the file could not be read (unless that is fatal) or the GLSL did not
// compile. The report blocks, labelled with name, are on the console.
std::vector<uint32_t> stageSpirv(const char* shader, bool shadersFromMemory, const std::string& name,
                                 glslang_stage_t stage, ZelUnreadableShaderFile unreadable) {
  // Text from memory is compiled as it is; name only labels the compiler's report.
  if (shadersFromMemory) {
    return zelCompileGlslToSpirvInRound(shader, name, stage);
  }
  // Whether a file that cannot be read is fatal or only reported is decided by unreadable; when it
  // is only reported, the result is empty.
  const std::optional<std::string> code = zelLoadShaderFile(shader, stage, unreadable);
  return code ? zelCompileGlslToSpirvInRound(*code, name, stage) : std::vector<uint32_t>{};
}

// Wraps the module so that it is destroyed on mDevice when the owner goes out of scope.
vk::UniqueShaderModule ownShaderModule(VkShaderModule module) {
  return vk::UniqueShaderModule(vk::ShaderModule(module),
                                vk::ObjectDestroy<vk::Device, VULKAN_HPP_DEFAULT_DISPATCHER_TYPE>(vk::Device(mDevice)));
}

// Depth testing and depth writes follow whether the render pass has a depth attachment. With
// eLess, a fragment is kept only when it is nearer than what is already stored. Stencil testing
// and depth bounds are off.
vk::PipelineDepthStencilStateCreateInfo depthStencilState() {
  vk::PipelineDepthStencilStateCreateInfo depthStencil;
  depthStencil.depthTestEnable = mHasDepthAttachment;
  depthStencil.depthWriteEnable = mHasDepthAttachment;
  depthStencil.depthCompareOp = vk::CompareOp::eLess;
  depthStencil.depthBoundsTestEnable = false;
  depthStencil.stencilTestEnable = false;
  depthStencil.front = vk::StencilOpState(vk::StencilOp::eKeep, vk::StencilOp::eKeep, vk::StencilOp::eKeep,
                                          vk::CompareOp::eNever, 0, 0, 0);
  depthStencil.back = depthStencil.front;
  depthStencil.minDepthBounds = 0.0f;
  depthStencil.maxDepthBounds = 0.0f;
  return depthStencil;
}

// With blending on, colour and alpha both use the "over" rule src*a + dst*(1-a). Example: a red
// fragment with alpha 0.25 over blue gives 0.25 red + 0.75 blue. With blending off, the factors
// are ignored and the output is written as it is.
vk::PipelineColorBlendAttachmentState colorBlendAttachment(bool enableAlphaBlending) {
  vk::PipelineColorBlendAttachmentState attachment;
  attachment.colorWriteMask = vk::ColorComponentFlagBits::eR | vk::ColorComponentFlagBits::eG |
                              vk::ColorComponentFlagBits::eB | vk::ColorComponentFlagBits::eA;
  if (enableAlphaBlending) {
    attachment.blendEnable = true;
    attachment.srcColorBlendFactor = vk::BlendFactor::eSrcAlpha;
    attachment.dstColorBlendFactor = vk::BlendFactor::eOneMinusSrcAlpha;
    attachment.colorBlendOp = vk::BlendOp::eAdd;
    attachment.srcAlphaBlendFactor = vk::BlendFactor::eSrcAlpha;
    attachment.dstAlphaBlendFactor = vk::BlendFactor::eOneMinusSrcAlpha;
    attachment.alphaBlendOp = vk::BlendOp::eAdd;
  } else {
    attachment.blendEnable = false;
    attachment.srcColorBlendFactor = vk::BlendFactor::eZero;
    attachment.dstColorBlendFactor = vk::BlendFactor::eZero;
    attachment.colorBlendOp = vk::BlendOp::eAdd;
    attachment.srcAlphaBlendFactor = vk::BlendFactor::eZero;
    attachment.dstAlphaBlendFactor = vk::BlendFactor::eZero;
    attachment.alphaBlendOp = vk::BlendOp::eAdd;
  }
  return attachment;
}

// Creates the pipeline over the two compiled stages with the framework's fixed state and records
// its layouts. The stages' modules stay the caller's.
VkPipeline createPipelineFromStages(const ZelPipelineConfig& config,
                                    const std::array<VkPipelineShaderStageCreateInfo, 2>& stages) {
  const vk::Device device(mDevice);
  // The swapchain extent is baked into a fixed viewport and scissor, because the pipeline declares
  // no dynamic state. A pipeline built at one size keeps that size.
  const VkExtent2D extent = mSwapchainConfig.imageExtent;

  vk::PipelineVertexInputStateCreateInfo vertexInput;
  // The casts depend on the C structs in the config having the same layout as their vulkan-hpp
  // counterparts.
  vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(config.inputBufferBindings.size());
  vertexInput.pVertexBindingDescriptions =
      reinterpret_cast<const vk::VertexInputBindingDescription*>(config.inputBufferBindings.data());
  vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(config.inputAttributeDescriptions.size());
  vertexInput.pVertexAttributeDescriptions =
      reinterpret_cast<const vk::VertexInputAttributeDescription*>(config.inputAttributeDescriptions.data());
  // The primitives are a plain triangle list, with primitive restart off.
  const vk::PipelineInputAssemblyStateCreateInfo inputAssembly({}, vk::PrimitiveTopology::eTriangleList, false);
  const vk::Viewport viewport(0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height),
                              0.0f, 1.0f);
  const vk::Rect2D scissor({0, 0}, extent);
  const vk::PipelineViewportStateCreateInfo viewportState({}, viewport, scissor);
  // No depth clamp and no rasterizer discard; polygon and cull mode come from the config.
  // Counter-clockwise faces are the front, depth bias is off and the line width is 1.
  const vk::PipelineRasterizationStateCreateInfo rasterization(
      {}, false, false, static_cast<vk::PolygonMode>(config.polygonMode),
      static_cast<vk::CullModeFlags>(config.cullMode), vk::FrontFace::eCounterClockwise, false, 0.0f, 0.0f,
      0.0f, 1.0f);
  // Single-sample rendering with no sample shading and no alpha-to-coverage.
  const vk::PipelineMultisampleStateCreateInfo multisample({}, vk::SampleCountFlagBits::e1, false, 0.0f,
                                                           nullptr, false, false);
  const vk::PipelineDepthStencilStateCreateInfo depthStencil = depthStencilState();
  const vk::PipelineColorBlendAttachmentState blendAttachment = colorBlendAttachment(config.enableAlphaBlending);
  // The logic op is off, so eClear has no effect; there is one blend attachment, and the blend
  // constants are zero.
  const vk::PipelineColorBlendStateCreateInfo colorBlend({}, false, vk::LogicOp::eClear, blendAttachment,
                                                         {0.0f, 0.0f, 0.0f, 0.0f});

  // Every pipeline gets exactly one descriptor set layout, built from the config's bindings and
  // placed at set 0. Its pipeline layout has no push constant ranges.
  vk::DescriptorSetLayoutCreateInfo setLayoutInfo;
  setLayoutInfo.bindingCount = static_cast<uint32_t>(config.descriptorLayoutBindings.size());
  setLayoutInfo.pBindings =
      reinterpret_cast<const vk::DescriptorSetLayoutBinding*>(config.descriptorLayoutBindings.data());
  vk::UniqueDescriptorSetLayout setLayout = device.createDescriptorSetLayoutUnique(setLayoutInfo);
  const vk::DescriptorSetLayout setLayouts[] = {setLayout.get()};
  vk::UniquePipelineLayout pipelineLayout =
      device.createPipelineLayoutUnique(vk::PipelineLayoutCreateInfo({}, setLayouts, {}));

  const std::array<vk::PipelineShaderStageCreateInfo, 2> shaderStages = {
      vk::PipelineShaderStageCreateInfo(stages[0]), vk::PipelineShaderStageCreateInfo(stages[1])};
  // Built for subpass 0 of the framework's render pass, with no tessellation, no dynamic state and
  // no base pipeline.
  const vk::GraphicsPipelineCreateInfo pipelineInfo(
      {}, shaderStages, &vertexInput, &inputAssembly, nullptr, &viewportState, &rasterization, &multisample,
      &depthStencil, &colorBlend, nullptr, pipelineLayout.get(), mRenderPass.get(), 0, nullptr, 0);
  // createGraphicsPipeline returns a result together with the handle; only the handle is kept.
  const VkPipeline pipeline = device.createGraphicsPipeline(nullptr, pipelineInfo).value;

  // The layouts are kept for as long as the pipeline is looked up, keyed by the pipeline actually
  // built, so that zelGetPipelineLayout and zelBindDescriptorSetToPipeline can find them.
  mPipelineLayouts[pipeline] = std::make_tuple(std::move(setLayout), std::move(pipelineLayout));
  return pipeline;
}

// The layouts of the pipeline standing for the handle, or null when the builder made none.
const std::tuple<vk::UniqueDescriptorSetLayout, vk::UniquePipelineLayout>* findPipelineLayouts(
    VkPipeline pipeline) {
  // Resolving the alias first means that a caller's original handle finds the layouts of the
  // pipeline that hot reload built in its place.
  const auto entry = mPipelineLayouts.find(zelResolvePipelineAlias(pipeline));
  return entry == mPipelineLayouts.end() ? nullptr : &entry->second;
}

}  // namespace

// Initialization is checked only for shaders read from files. The vertex stage is compiled first,
// and a failure returns null before the fragment stage is tried. After both compile, their
// interfaces are checked against the config and the device. Every failure returns null without
// registering anything, so hot reload can keep the old pipeline.
VkPipeline zelBuildGraphicsPipeline(const ZelPipelineConfig& config, bool shadersFromMemory,
                                    ZelUnreadableShaderFile unreadable) {
  if (!shadersFromMemory) {
    ZEL_REQUIRE_INITIALIZED(kNotInitializedBeforeUse);
  }
  if (config.vertexShaderPath == nullptr || config.fragmentShaderPath == nullptr) {
    ZEL_REPORT_FATAL("The pipeline configuration lacks its vertex or fragment shader.");
  }
  // For file shaders, the path itself labels the reports.
  const std::string vertexName = shadersFromMemory ? "vertex shader from memory" : config.vertexShaderPath;
  const std::vector<uint32_t> vertexSpirv =
      stageSpirv(config.vertexShaderPath, shadersFromMemory, vertexName, GLSLANG_STAGE_VERTEX, unreadable);
  if (vertexSpirv.empty()) {
    return VK_NULL_HANDLE;
  }
  const std::string fragmentName = shadersFromMemory ? "fragment shader from memory" : config.fragmentShaderPath;
  const std::vector<uint32_t> fragmentSpirv =
      stageSpirv(config.fragmentShaderPath, shadersFromMemory, fragmentName, GLSLANG_STAGE_FRAGMENT, unreadable);
  if (fragmentSpirv.empty()) {
    return VK_NULL_HANDLE;
  }
  if (!zelShadersMatchConfigAndDevice(config, vertexName, vertexSpirv, fragmentName, fragmentSpirv)) {
    return VK_NULL_HANDLE;
  }
  const auto [vertexModule, vertexStage] = zelCreateShaderModuleAndStageInfo(
      vertexSpirv.data(), vertexSpirv.size() * sizeof(uint32_t), VK_SHADER_STAGE_VERTEX_BIT);
  // Owned from here on so that a failed Vulkan call does not leak a module. Declared vertex
  // first: the fragment module is destroyed first, then the vertex module.
  const vk::UniqueShaderModule vertexOwner = ownShaderModule(vertexModule);
  const auto [fragmentModule, fragmentStage] = zelCreateShaderModuleAndStageInfo(
      fragmentSpirv.data(), fragmentSpirv.size() * sizeof(uint32_t), VK_SHADER_STAGE_FRAGMENT_BIT);
  const vk::UniqueShaderModule fragmentOwner = ownShaderModule(fragmentModule);
  // The shader modules are destroyed when this returns, after the pipeline that was created from
  // them.
  return createPipelineFromStages(config, {vertexStage, fragmentStage});
}

// A failed build is fatal here, unlike in zelBuildGraphicsPipeline. A successful one is registered
// under its own handle so that hot reload can rebuild it.
VkPipeline zelCreateGraphicsPipeline(const ZelPipelineConfig& config, bool shadersFromMemory) {
  const VkPipeline pipeline = zelBuildGraphicsPipeline(config, shadersFromMemory);
  if (pipeline == VK_NULL_HANDLE) {
    ZEL_REPORT_FATAL(
        "Failed to create graphics pipeline. Check console output if there were any problems with shader "
        "compilation!");
  }
  // The registry keeps its own copies of the shader strings; during a reload, the config's
  // pointers are set to point at these copies.
  mPipelineRegistry[pipeline] = std::make_tuple(config, std::string(config.vertexShaderPath),
                                                std::string(config.fragmentShaderPath), shadersFromMemory);
  return pipeline;
}

// Destroys the pipeline at once. It also drops any scheduled destruction of it and any alias that
// leads to it, so that neither the destroy queue nor zelResolvePipelineAlias can hand out the
// freed handle again.
void zelDestroyPipelineNow(VkPipeline pipeline) {
  vk::Device(mDevice).destroyPipeline(pipeline);
  mPipelinesToDestroy.erase(
      std::remove_if(mPipelinesToDestroy.begin(), mPipelinesToDestroy.end(),
                     [pipeline](const auto& entry) { return entry.second == pipeline; }),
      mPipelinesToDestroy.end());
  for (auto alias = mPipelineAliases.begin(); alias != mPipelineAliases.end();) {
    // erase returns the next iterator, so removing an entry does not skip the one after it.
    alias = alias->second == pipeline ? mPipelineAliases.erase(alias) : std::next(alias);
  }
}

// Destroys whatever the caller's handle currently stands for (after a reload, the rebuilt
// pipeline), then forgets the handle's registry entry and alias so that later reloads leave it
// alone.
void zelDestroyGraphicsPipeline(VkPipeline pipeline) {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedAfterDestroy);
  zelDestroyPipelineNow(zelResolvePipelineAlias(pipeline));
  mPipelineRegistry.erase(pipeline);
  mPipelineAliases.erase(pipeline);
}

// Looks the layout up through the alias, so it still works after a hot reload.
VkPipelineLayout zelGetPipelineLayout(VkPipeline pipeline) {
  const auto* layouts = findPipelineLayouts(pipeline);
  if (layouts == nullptr) {
    ZEL_REPORT_FATAL("Couldn't find the layout of the VkPipeline passed to zelGetPipelineLayout. Is it a valid "
                     "handle and has it been created with zelCreateGraphicsPipeline(...)?");
  }
  return std::get<1>(*layouts).get();
}

// Records the bind at set 0 into the most recently started single-use command buffer, using the
// layout of the pipeline the handle currently stands for.
void zelBindDescriptorSetToPipeline(VkDescriptorSet descriptorSet, VkPipeline pipeline) {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedBeforeUse);
  if (mSingleUseCommandBuffers.empty()) {
    ZEL_REPORT_FATAL(
        "There are no command buffers to record commands into. Have you called zelStartRecordingCommands() "
        "beforehand?");
  }
  const auto* layouts = findPipelineLayouts(pipeline);
  if (layouts == nullptr) {
    ZEL_REPORT_FATAL("Couldn't find the VkPipeline passed to zelBindDescriptorSetToPipeline. Is it a valid handle "
                     "and has it been created with zelCreateGraphicsPipeline(...)?");
  }
  const vk::DescriptorSet sets[] = {descriptorSet};
  mSingleUseCommandBuffers.back()->bindDescriptorSets(vk::PipelineBindPoint::eGraphics,
                                                      std::get<1>(*layouts).get(), 0, sets, {});
}
