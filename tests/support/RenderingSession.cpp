/*
 * Sets up the framework on a Vulkan test context and renders frames whose centre pixel a test can
 * check. The constructor builds a colour-only configuration, optionally adds a depth attachment,
 * and starts the framework. renderFrame runs one frame cycle around the caller's recording. finish
 * tears everything down in order and returns the validation messages, and the destructor calls it
 * if the test did not. The helpers below build full-screen shaders and pipelines, and draw through
 * them.
 */
#include "RenderingSession.h"

#include "ReadBack.h"

#include <cstring>

namespace {

// Only the device features and the shaderDrawParameters setting are passed on to the context.
VulkanTestContextOptions contextOptions(const RenderingSessionOptions& options) {
  VulkanTestContextOptions contextOptions;
  contextOptions.features = options.deviceFeatures;
  contextOptions.shaderDrawParameters = options.shaderDrawParameters;
  return contextOptions;
}

}  // namespace

RenderingSession::RenderingSession(const RenderingSessionOptions& options)
    : context_(std::make_unique<VulkanTestContext>(contextOptions(options))) {
  VulkanTestContext& ctx = *context_;
  ZelSwapchainConfig config = ctx.colorOnlyConfig(options.clearColor);
  if (options.withDepthAttachment) {
    // One depth image is made at the context's extent and shared by every swapchain image's
    // framebuffer.
    depthImage_ = zelCreateDeviceLocalImageWithBackingMemory(ctx.physicalDevice, ctx.device, ctx.extent.width,
                                                             ctx.extent.height, VK_FORMAT_D32_SFLOAT,
                                                             VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    for (ZelSwapchainFramebufferComposition& composition : config.swapchainImages) {
      ZelSwapchainImageDetails& depth = composition.depthAttachmentImageDetails;
      depth.imageHandle = depthImage_;
      depth.imageFormat = VK_FORMAT_D32_SFLOAT;
      depth.imageUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
      // Clearing depth to 1.0 puts the starting depth at the far plane.
      depth.clearValue.depthStencil = {1.0f, 0};
    }
  }
  // The enabled features are given to the framework before it starts.
  zelSetEnabledDeviceFeatures(ctx.enabledFeatures, ctx.enabledShaderDrawParameters);
  zelInitFramework(ctx.instance, ctx.surface, ctx.physicalDevice, ctx.device, ctx.queue, config);
}

RenderingSession::~RenderingSession() {
  // The framework is torn down only once, and only when it is still running.
  if (!finished_ && zelIsInitialized()) {
    finish();
  }
}

std::vector<std::string> RenderingSession::finish() {
  // This is set first, so the destructor will not tear down again if a later step throws.
  finished_ = true;
  VulkanTestContext& ctx = *context_;
  if (depthImage_ != VK_NULL_HANDLE) {
    // The depth image is destroyed before the framework.
    zelDestroyImageAndItsBackingMemory(depthImage_);
    depthImage_ = VK_NULL_HANDLE;
  }
  zelDestroyFramework();
  // After the framework is gone, the device has to finish its work before the swapchain and device
  // are destroyed.
  vkDeviceWaitIdle(ctx.device);
  vkDestroySwapchainKHR(ctx.device, ctx.swapchain, nullptr);
  ctx.swapchain = VK_NULL_HANDLE;
  vkDestroyDevice(ctx.device, nullptr);
  ctx.device = VK_NULL_HANDLE;
  return ctx.validationMessages();
}

Bgra RenderingSession::renderFrame(const std::function<void(VkCommandBuffer)>& record) {
  zelWaitForSwapchainImage();
  zelStartRecordingCommands();
  record(zelGetCurrentCommandBuffer());
  zelEndRecordingCommands();
  // The pixel is read after recording ends and before presenting. The read waits for the queue,
  // and the image index still refers to this frame's image.
  const Bgra pixel = readCentrePixel(context_->swapchainImages.at(zelGetCurrentSwapchainImageIndex()));
  zelPresentSwapchainImage();
  return pixel;
}

Bgra RenderingSession::readCentrePixel(VkImage image) {
  // The centre is found by integer halving, so an extent of 800 x 600 gives the pixel (400, 300).
  const std::array<uint8_t, 4> bytes =
      readPresentedPixel(*context_, image, static_cast<int32_t>(context_->extent.width / 2),
                         static_cast<int32_t>(context_->extent.height / 2));
  Bgra pixel{};
  // The four bytes are copied in the image's own channel order.
  std::memcpy(&pixel, bytes.data(), bytes.size());
  return pixel;
}

std::string fullScreenVertexShader(float z) {
  // The three corners form one triangle that covers the whole clip square. Its long edge runs
  // along x + y = 2, so the corner (1, 1) lies on that edge. z becomes the depth of every
  // fragment.
  return "#version 450\n"
         "void main() {\n"
         "  vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
         "  gl_Position = vec4(corners[gl_VertexIndex], " +
         std::to_string(z) + ", 1.0);\n}\n";
}

std::string constantColorFragmentShader(float r, float g, float b, float a) {
  // std::to_string writes six decimals, so 0.5 becomes 0.500000, which is a valid GLSL float
  // literal.
  return "#version 450\n"
         "layout(location = 0) out vec4 outColor;\n"
         "void main() { outColor = vec4(" +
         std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ", " + std::to_string(a) +
         "); }\n";
}

// The fields are shader paths, and culling is off, so the full-screen triangle draws whatever its
// winding.
ZelPipelineConfig plainPipelineConfig(const char* vertexShader, const char* fragmentShader) {
  ZelPipelineConfig config;
  config.vertexShaderPath = vertexShader;
  config.fragmentShaderPath = fragmentShader;
  config.polygonMode = VK_POLYGON_MODE_FILL;
  config.cullMode = VK_CULL_MODE_NONE;
  return config;
}

Bgra drawThrough(RenderingSession& session, std::initializer_list<VkPipeline> pipelines) {
  return session.renderFrame([&](VkCommandBuffer commands) {
    // The pipelines draw in list order, so each one draws over the ones before it. Each draw uses
    // 3 vertices and 1 instance, which is the full-screen triangle.
    for (VkPipeline pipeline : pipelines) {
      zelCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
      vkCmdDraw(commands, 3, 1, 0, 0);
    }
  });
}

// The single-pipeline case goes through the list form.
Bgra drawThrough(RenderingSession& session, VkPipeline pipeline) { return drawThrough(session, {pipeline}); }
