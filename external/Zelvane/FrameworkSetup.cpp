// Framework set-up and teardown over the caller's instance, device, queue and swapchain:
// debug messenger, render pass, attachment views, framebuffers, one frame's synchronisation
// objects, the default pipeline and the command pool.
#include "ZelvaneConfigChecks.h"
#include "ZelvanePipelineState.h"
#include "ZelvaneShaderRound.h"
#include "ZelvaneState.h"

#include <glslang/Include/glslang_c_interface.h>

namespace {

const char* const kDefaultVertexShader =
    "#version 450\nlayout(location = 0) in vec3 position;\nvoid main() {\n"
    "    gl_Position = vec4(position.x, -position.y, position.z, 1);\n}\n";
const char* const kDefaultFragmentShader =
    "#version 450\nlayout(location = 0) out vec4 color; \nvoid main() {  \n    color = vec4(1, 0, 0, 1); \n}\n";

// What composition 0 contributes to the render pass: its attachment descriptions and the
// subpass references to them, split by kind.
struct RenderPassAttachments {
  // One entry per attachment of composition 0, in the order zelAttachmentList gives; the
  // references below hold positions in this list.
  std::vector<vk::AttachmentDescription> descriptions;
  std::vector<vk::AttachmentReference> colorReferences;
  std::vector<vk::AttachmentReference> depthReferences;
};

// An attachment counts as depth only by its usage flags, not by its format; this one test picks
// both the view aspect and the attachment description.
bool isDepthAttachment(const ZelSwapchainImageDetails& details) {
  return (details.imageUsage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0;
}

void createDebugMessenger() {
  const vk::DebugUtilsMessengerCreateInfoEXT info(
      {},
      vk::DebugUtilsMessageSeverityFlagBitsEXT::eInfo | vk::DebugUtilsMessageSeverityFlagBitsEXT::eWarning |
          vk::DebugUtilsMessageSeverityFlagBitsEXT::eError,
      vk::DebugUtilsMessageTypeFlagBitsEXT::eValidation, zelDebugUtilsMessengerCallback, nullptr);
  // The messenger is an extension entry point, so it is reached through mDynamicDispatcher, which
  // zelInitFramework loads from the instance just before this call.
  mDebugUtilsMessenger = vk::Instance(mInstance).createDebugUtilsMessengerEXT(info, nullptr, mDynamicDispatcher);
}

// The configured extent wins either way; a mismatch with the surface is only worth a warning.
void warnIfExtentDiffersFromSurface() {
  const vk::SurfaceCapabilitiesKHR capabilities =
      vk::PhysicalDevice(mPhysicalDevice).getSurfaceCapabilitiesKHR(mSurface);
  const VkExtent2D configured = mSwapchainConfig.imageExtent;
  const VkExtent2D current = capabilities.currentExtent;
  if (configured.width != current.width || configured.height != current.height) {
    std::cout << "WARNING: Swapchain config's extents[" << configured.width << "x" << configured.height
              << "] do not match the surface capabilities' extents[" << current.width << "x" << current.height
              << "]";
    zelWriteLocationSuffix(std::cout, __FILE__, __LINE__) << '\n';
  }
}

VkImageView createAttachmentView(const ZelSwapchainImageDetails& details) {
  // A depth attachment is viewed through its depth aspect only, and every view covers one mip
  // level and one array layer.
  const vk::ImageAspectFlags aspect =
      isDepthAttachment(details) ? vk::ImageAspectFlagBits::eDepth : vk::ImageAspectFlagBits::eColor;
  const vk::ImageViewCreateInfo info({}, details.imageHandle, vk::ImageViewType::e2D,
                                     static_cast<vk::Format>(details.imageFormat), vk::ComponentMapping(),
                                     vk::ImageSubresourceRange(aspect, 0, 1, 0, 1));
  return vk::Device(mDevice).createImageView(info);
}

void describeAttachment(const ZelSwapchainImageDetails& details, RenderPassAttachments& attachments) {
  const bool depth = isDepthAttachment(details);
  // Taken before the push, so the new reference points at the description added next; for a
  // colour, depth, colour list the indices are 0, 1, 2.
  const auto index = static_cast<uint32_t>(attachments.descriptions.size());
  // Initial layout undefined is enough because every attachment is cleared on load. Depth contents
  // are dropped after the pass, while colour is stored and left ready for presentation.
  attachments.descriptions.emplace_back(
      vk::AttachmentDescriptionFlags(), static_cast<vk::Format>(details.imageFormat), vk::SampleCountFlagBits::e1,
      vk::AttachmentLoadOp::eClear, depth ? vk::AttachmentStoreOp::eDontCare : vk::AttachmentStoreOp::eStore,
      vk::AttachmentLoadOp::eDontCare, vk::AttachmentStoreOp::eDontCare, vk::ImageLayout::eUndefined,
      depth ? vk::ImageLayout::eDepthStencilAttachmentOptimal : vk::ImageLayout::ePresentSrcKHR);
  if (depth) {
    attachments.depthReferences.emplace_back(index, vk::ImageLayout::eDepthStencilAttachmentOptimal);
  } else {
    attachments.colorReferences.emplace_back(index, vk::ImageLayout::eColorAttachmentOptimal);
  }
}

// Makes the views and clear-value lists of every composition, checking each against
// composition 0 on the way; composition 0 also describes the render pass's attachments.
RenderPassAttachments buildAttachmentViews() {
  RenderPassAttachments attachments;
  const std::vector<ZelSwapchainFramebufferComposition>& compositions = mSwapchainConfig.swapchainImages;
  // Composition i becomes framebuffer i, so the index of an acquired swapchain image also picks
  // its views and its clear values.
  mAttachmentViews.resize(compositions.size());
  for (size_t i = 0; i < compositions.size(); ++i) {
    const std::vector<ZelSwapchainImageDetails> first = zelAttachmentList(compositions[0]);
    const std::vector<ZelSwapchainImageDetails> current = zelAttachmentList(compositions[i]);
    mAttachmentViews[i] = std::vector<VkImageView>(current.size(), VK_NULL_HANDLE);
    // Only composition 0 describes the render pass, so every other composition is checked against
    // it here; each framebuffer must be compatible with that single pass.
    zelCheckDepthPresenceMatchesFirst(mSwapchainConfig, i);
    // One clear-value list per composition, in composition order; zelInitFramework empties
    // mClearValues first so index i here matches mClearValues[i].
    mClearValues.emplace_back();
    for (size_t j = 0; j < current.size(); ++j) {
      zelCheckAttachmentMatchesFirst(first[j], current[j], i, j);
      mAttachmentViews[i][j] = createAttachmentView(current[j]);
      // Appended in j order, which keeps the description indices equal to the framebuffer
      // attachment positions j.
      if (i == 0) describeAttachment(current[j], attachments);
      mClearValues.back().push_back(current[j].clearValue);
    }
  }
  return attachments;
}

// The image-available wait holds back the destination stages of the entry dependency. The
// dependency's source stages must share a stage with that wait, or it does not chain with it
// and the colour attachment's layout transition may write the image while presentation still
// reads it. With depth the fragment-test stages are shared; without, colour output is.
void setDependencyMasks() {
  // Without depth the source becomes transfer plus colour output and the destination becomes
  // fragment shader plus colour output, so colour output is the stage shared with the wait.
  mDependencySrcStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
  mDependencySrcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  mDependencyDstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  mDependencyDstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  if (!mHasDepthAttachment) {
    // zelWaitForSwapchainImage waits on the image-available semaphore at mDependencyDstStageMask,
    // so that mask is the stage this source stage must overlap.
    mDependencySrcStageMask |= VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  } else {
    // With depth both masks gain the early and late fragment tests, and the depth writes of the
    // previous frame are ordered before this frame's depth reads and writes.
    const uint32_t fragmentTests =
        VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    mDependencySrcStageMask |= fragmentTests;
    mDependencySrcAccessMask |= VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    mDependencyDstStageMask |= fragmentTests;
    mDependencyDstAccessMask |=
        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  }
}

void createRenderPass(const RenderPassAttachments& attachments) {
  const vk::SubpassDescription subpass =
      vk::SubpassDescription()
          .setPipelineBindPoint(vk::PipelineBindPoint::eGraphics)
          .setColorAttachments(attachments.colorReferences)
          .setPDepthStencilAttachment(mHasDepthAttachment ? &attachments.depthReferences.front() : nullptr);
  const std::array<vk::SubpassDependency, 2> dependencies = {
      vk::SubpassDependency(VK_SUBPASS_EXTERNAL, 0, vk::PipelineStageFlags(mDependencySrcStageMask),
                            vk::PipelineStageFlags(mDependencyDstStageMask),
                            vk::AccessFlags(mDependencySrcAccessMask), vk::AccessFlags(mDependencyDstAccessMask)),
      vk::SubpassDependency(0, VK_SUBPASS_EXTERNAL, vk::PipelineStageFlagBits::eColorAttachmentOutput,
                            vk::PipelineStageFlagBits::eBottomOfPipe, vk::AccessFlagBits::eColorAttachmentWrite,
                            vk::AccessFlags())};
  const vk::RenderPassCreateInfo info = vk::RenderPassCreateInfo()
                                            .setAttachments(attachments.descriptions)
                                            .setSubpasses(subpass)
                                            .setDependencies(dependencies);
  // The subpass holds pointers into attachments, which stay alive for the whole call because the
  // caller owns them.
  mRenderPass = vk::Device(mDevice).createRenderPassUnique(info);
}

void createFramebuffers() {
  const VkExtent2D extent = mSwapchainConfig.imageExtent;
  for (const std::vector<VkImageView>& views : mAttachmentViews) {
    // Converted to the C++ handle type that FramebufferCreateInfo takes. The order of the views
    // matches the attachment descriptions of the render pass.
    const std::vector<vk::ImageView> attachments(views.begin(), views.end());
    const vk::FramebufferCreateInfo info({}, *mRenderPass, attachments, extent.width, extent.height, 1);
    mFramebuffers.push_back(vk::Device(mDevice).createFramebufferUnique(info));
  }
}

void createSynchronisationObjects() {
  const vk::Device device(mDevice);
  for (int slot = 0; slot < ZEL_CONCURRENT_FRAMES; ++slot) {
    mImageAvailableSemaphores[slot] = device.createSemaphoreUnique({});
    mRenderFinishedSemaphores[slot] = device.createSemaphoreUnique({});
    // Created signalled so the first zelWaitForSwapchainImage does not block on a fence that
    // nothing has submitted yet.
    mFrameFences[slot] = device.createFenceUnique(vk::FenceCreateInfo(vk::FenceCreateFlagBits::eSignaled));
  }
}

void buildDefaultPipeline() {
  ZelPipelineConfig config;
  // These fields hold GLSL source text rather than file paths. The vertex shader negates y, and
  // the fragment shader writes opaque red.
  config.vertexShaderPath = kDefaultVertexShader;
  config.fragmentShaderPath = kDefaultFragmentShader;
  // The stride is 12 bytes because each vertex holds three 4-byte floats, matching the R32G32B32
  // attribute at location 0, offset 0.
  config.inputBufferBindings = {{0, 12, VK_VERTEX_INPUT_RATE_VERTEX}};
  config.inputAttributeDescriptions = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}};
  config.polygonMode = VK_POLYGON_MODE_FILL;
  config.cullMode = VK_CULL_MODE_NONE;
  config.enableAlphaBlending = false;
  mDefaultPipeline = zelBuildGraphicsPipeline(config, true);
}

void destroyAttachmentViews() {
  for (const std::vector<VkImageView>& views : mAttachmentViews) {
    // The views are raw handles, not unique ones, so each is destroyed here by hand.
    // zelDestroyFramework calls this only after the framebuffers that use them are gone.
    for (VkImageView view : views) vkDestroyImageView(mDevice, view, nullptr);
  }
  mAttachmentViews.clear();
  mClearValues.clear();
}

}  // namespace

bool zelInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, const ZelSwapchainConfig& swapchainConfig) {
  zelCheckInitArguments(instance, surface, physicalDevice, device, queue, swapchainConfig);

  mInstance = instance;
  mSurface = surface;
  mPhysicalDevice = physicalDevice;
  mDevice = device;
  mQueue = queue;
  mSwapchainConfig = swapchainConfig;

  // This must run before createDebugMessenger, which uses the dispatcher.
  mDynamicDispatcher = vk::DispatchLoaderDynamic(mInstance, vkGetInstanceProcAddr);
  createDebugMessenger();
  warnIfExtentDiffersFromSurface();

  // Lists left behind by a set-up that failed half-way must not shift this set-up's entries.
  mClearValues.clear();
  const RenderPassAttachments attachments = buildAttachmentViews();
  // The dependency masks and the subpass both read this flag, so it is set before
  // setDependencyMasks and createRenderPass run.
  mHasDepthAttachment = !attachments.depthReferences.empty();
  setDependencyMasks();
  createRenderPass(attachments);
  createFramebuffers();
  createSynchronisationObjects();

  // -1 means that no sync slot presented the image. There is one entry per framebuffer, indexed by
  // the acquired image index.
  mImagesInFlight.assign(mFramebuffers.size(), -1);
  // zelWaitForSwapchainImage increments this before use, so the first frame gets id 0. A sync
  // index of -1 makes requireFrameStarted refuse to present before the first wait.
  mFrameId = -1;
  mSyncIndex = -1;

  // glslang's process state has to exist before buildDefaultPipeline builds shaders, and
  // zelDestroyFramework finalises it.
  glslang_initialize_process();
  buildDefaultPipeline();
  mCommandPool = vk::Device(mDevice).createCommandPoolUnique(
      vk::CommandPoolCreateInfo(vk::CommandPoolCreateFlagBits::eTransient, 0));

  mFrameworkInitialized = true;
  return mFrameworkInitialized;
}

bool zelIsInitialized() { return mFrameworkInitialized; }

void zelSetEnabledDeviceFeatures(const VkPhysicalDeviceFeatures& features) {
  mEnabledDeviceFeatures = features;
  // Setting features without the draw-parameters flag leaves that capability undescribed rather
  // than recording it as false.
  mShaderDrawParametersEnabled.reset();
}

void zelSetEnabledDeviceFeatures(const VkPhysicalDeviceFeatures& features, VkBool32 shaderDrawParameters) {
  mEnabledDeviceFeatures = features;
  mShaderDrawParametersEnabled = shaderDrawParameters == VK_TRUE;
}

// Refuses a second teardown, or one without a set-up: the default pipeline's variable keeps
// its old handle, so releasing again would destroy objects that are already gone.
void zelDestroyFramework() {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedAfterDestroy);
  // Waiting for the device to go idle first means no submitted work still uses the objects
  // released below.
  vk::Device(mDevice).waitIdle();
  mFrameworkInitialized = false;

  // The command buffers are freed before their pool is reset, because they were allocated from it.
  mSingleUseCommandBuffers.clear();
  zelDestroyAllScheduledPipelines();
  mPipelineLayouts.clear();
  mCommandPool.reset();
  vkDestroyPipeline(mDevice, mDefaultPipeline, nullptr);
  zelEndShaderRound();
  glslang_finalize_process();
  mImagesInFlight.clear();

  for (int slot = 0; slot < ZEL_CONCURRENT_FRAMES; ++slot) {
    // Each slot's fence and semaphores are released only after the device wait above, so no queue
    // operation still refers to them.
    mFrameFences[slot].reset();
    mRenderFinishedSemaphores[slot].reset();
    mImageAvailableSemaphores[slot].reset();
  }
  // Framebuffers go before the render pass and the attachment views they were made from.
  mFramebuffers.clear();
  mRenderPass.reset();
  destroyAttachmentViews();

  // This needs the same dispatcher that created the messenger, which is why it runs while
  // mDynamicDispatcher is still set.
  vk::Instance(mInstance).destroyDebugUtilsMessengerEXT(mDebugUtilsMessenger, nullptr, mDynamicDispatcher);
  mDebugUtilsMessenger = VK_NULL_HANDLE;
  // The next set-up may be handed another device: until its caller describes it, no capability
  // is checked.
  mEnabledDeviceFeatures.reset();
  mShaderDrawParametersEnabled.reset();
}

VKAPI_ATTR VkBool32 VKAPI_CALL zelDebugUtilsMessengerCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                              VkDebugUtilsMessageTypeFlagsEXT,
                                                              const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                              void*) {
  const char* lead = "\nINFO:    messageIdNumber[";
  // Error is tested before warning, so a message carrying both bits is labelled ERROR. Any other
  // severity, verbose included, prints as INFO.
  if ((severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0) {
    lead = "\nERROR:   messageIdNumber[";
  } else if ((severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) != 0) {
    lead = "\nWARNING: messageIdNumber[";
  }
  // Missing id names or messages print as empty text instead of dereferencing null.
  std::cout << lead << data->messageIdNumber << "], messageIdName["
            << (data->pMessageIdName != nullptr ? data->pMessageIdName : "") << "], message["
            << (data->pMessage != nullptr ? data->pMessage : "") << "]" << std::endl;
  // VK_FALSE lets the Vulkan call that raised the message carry on as usual.
  return VK_FALSE;
}
