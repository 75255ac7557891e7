// An initialised framework over a real window, device and swapchain, for tests that build
// pipelines and render with them: frames go through the framework's frame cycle, and a pixel of
// the rendered image can be read back before it is presented.
#pragma once

#include "VulkanTestContext.h"
#include "Zelvane.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

struct RenderingSessionOptions {
  bool withDepthAttachment = false;
  // Cleared to opaque black so that drawn colours read back unchanged.
  VkClearColorValue clearColor = {{0.0f, 0.0f, 0.0f, 1.0f}};
  // The device's features, which the framework is told of, shaderDrawParameters included.
  VkPhysicalDeviceFeatures deviceFeatures = VulkanTestContextOptions::defaultFeatures();
  VkBool32 shaderDrawParameters = VK_FALSE;
};

// A pixel as read from the swapchain image (B8G8R8A8: blue, green, red, alpha).
struct Bgra {
  uint8_t b, g, r, a;
};

// Pure red, green or blue, as a constant-colour shader of that colour draws it.
inline bool isRed(Bgra pixel) { return pixel.r == 255 && pixel.g == 0 && pixel.b == 0; }
inline bool isGreen(Bgra pixel) { return pixel.r == 0 && pixel.g == 255 && pixel.b == 0; }
inline bool isBlue(Bgra pixel) { return pixel.r == 0 && pixel.g == 0 && pixel.b == 255; }

class RenderingSession {
 public:
  explicit RenderingSession(const RenderingSessionOptions& options = {});
  ~RenderingSession();
  RenderingSession(const RenderingSession&) = delete;
  RenderingSession& operator=(const RenderingSession&) = delete;

  VulkanTestContext& context() { return *context_; }

  // One whole frame: wait, start recording, record, end recording, present. Returns the centre
  // pixel of the rendered image, read back before it was presented.
  Bgra renderFrame(const std::function<void(VkCommandBuffer)>& record);

  // Tears the framework down, then destroys the swapchain and the device, so that objects left
  // alive show up as validation messages; returns every validation warning and error seen.
  std::vector<std::string> finish();

 private:
  Bgra readCentrePixel(VkImage image);

  std::unique_ptr<VulkanTestContext> context_;
  VkImage depthImage_ = VK_NULL_HANDLE;
  bool finished_ = false;
};

// GLSL drawing one triangle that covers the whole viewport at depth z.
std::string fullScreenVertexShader(float z = 0.5f);
// GLSL writing one constant colour.
std::string constantColorFragmentShader(float r, float g, float b, float a = 1.0f);
// A configuration with no vertex input, fill mode, no culling, no descriptors.
ZelPipelineConfig plainPipelineConfig(const char* vertexShader, const char* fragmentShader);

// One frame that draws three vertices (no vertex input) through each pipeline in turn, bound
// through zelCmdBindPipeline as callers must once pipelines can be reloaded; returns the frame's
// centre pixel.
Bgra drawThrough(RenderingSession& session, std::initializer_list<VkPipeline> pipelines);
Bgra drawThrough(RenderingSession& session, VkPipeline pipeline);
