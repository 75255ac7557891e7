// Framework set-up and teardown over a real lavapipe device and swapchain: what zelInitFramework
// builds with and without depth attachments (how its render pass stores and leaves them
// included), that zelDestroyFramework releases it, that a second set-up starts afresh, the extent
// warning, the debug messenger's lines, and a process that ends while the framework runs.
#include "LoaderFunction.h"
#include "OutputCapture.h"
#include "ScratchDirectory.h"
#include "TestImage.h"
#include "VulkanTestContext.h"
#include "ZelvanePipelineState.h"
#include "ZelvaneState.h"

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>

namespace {

// In a sanitizer build, leak checking at the process's exit leaves out what the calling thread
// allocates from now on. For a process that ends with its window surface alive: the loader's
// record of the surface, with each driver's own surface, is then held only through the
// validation layer's table of the handles it hands out, and the layer's exit-time destructors
// free that table before the check, so the record would be reported as leaked. The death test's
// child is a fork of the test program, so its environment cannot switch leak checking off.
void leaveLaterAllocationsOutOfLeakChecking() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
}

// The attachments of the latest render pass made in this program. No Vulkan call reads back how
// a render pass loads, stores and leaves its attachments, and lavapipe keeps what was drawn
// whatever the store op says; so the framework's call of vkCreateRenderPass reaches the
// definition below, which notes them before it passes the call on.
std::vector<VkAttachmentDescription> createdRenderPassAttachments;

}  // namespace

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkCreateRenderPass(VkDevice device, const VkRenderPassCreateInfo* info,
                                                             const VkAllocationCallbacks* allocator,
                                                             VkRenderPass* renderPass) {
  createdRenderPassAttachments.assign(info->pAttachments, info->pAttachments + info->attachmentCount);
  static const auto next = loaderFunction<PFN_vkCreateRenderPass>("vkCreateRenderPass");
  return next(device, info, allocator, renderPass);
}

namespace {

constexpr VkClearColorValue kClearColor = {{0.25f, 0.5f, 0.75f, 1.0f}};

bool initWith(const VulkanTestContext& context, const ZelSwapchainConfig& config) {
  return zelInitFramework(context.instance, context.surface, context.physicalDevice, context.device, context.queue,
                          config);
}

ZelSwapchainConfig withDepth(ZelSwapchainConfig config, const std::deque<TestImage>& depthImages) {
  for (size_t i = 0; i < config.swapchainImages.size(); ++i) {
    ZelSwapchainImageDetails& depth = config.swapchainImages[i].depthAttachmentImageDetails;
    depth.imageHandle = depthImages[i].image;
    depth.imageFormat = depthImages[i].format;
    depth.imageUsage = depthImages[i].usage;
    depth.clearValue.depthStencil = {1.0f, 0};
  }
  return config;
}

void renderFrames(int count) {
  for (int i = 0; i < count; ++i) {
    zelWaitForSwapchainImage();
    zelStartRecordingCommands();
    zelEndRecordingCommands();
    zelPresentSwapchainImage();
  }
}

struct SetUpCase {
  const char* name;
  bool withDepth;
  uint32_t srcStageMask, srcAccessMask, dstStageMask, dstAccessMask;
};

void PrintTo(const SetUpCase& setUp, std::ostream* os) { *os << setUp.name; }

class FrameworkSetUp : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(FrameworkSetUp, BuildsReleasesAndBuildsAgain) {
  const SetUpCase& setUp = GetParam();
  VulkanTestContext context;
  {
    std::deque<TestImage> depthImages;
    for (size_t i = 0; i < context.swapchainImages.size(); ++i) {
      depthImages.emplace_back(context, VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                               context.extent);
    }
    ZelSwapchainConfig config = context.colorOnlyConfig(kClearColor);
    if (setUp.withDepth) config = withDepth(config, depthImages);
    const size_t imageCount = config.swapchainImages.size();
    const size_t attachmentsPerImage = setUp.withDepth ? 2 : 1;

    OutputCapture output;
    ASSERT_TRUE(initWith(context, config));
    EXPECT_TRUE(zelIsInitialized());
    EXPECT_EQ(std::string::npos, output.text().find("WARNING: ")) << "the extent matches the surface";

    EXPECT_EQ(setUp.withDepth, mHasDepthAttachment);
    // The colour attachment keeps what was drawn and is left ready to present; the depth values
    // are not needed once the pass is over.
    ASSERT_EQ(attachmentsPerImage, createdRenderPassAttachments.size());
    const VkAttachmentDescription& color = createdRenderPassAttachments[0];
    EXPECT_EQ(VK_ATTACHMENT_LOAD_OP_CLEAR, color.loadOp);
    EXPECT_EQ(VK_ATTACHMENT_STORE_OP_STORE, color.storeOp);
    EXPECT_EQ(VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, color.finalLayout);
    if (setUp.withDepth) {
      const VkAttachmentDescription& depth = createdRenderPassAttachments[1];
      EXPECT_EQ(VK_ATTACHMENT_LOAD_OP_CLEAR, depth.loadOp);
      EXPECT_EQ(VK_ATTACHMENT_STORE_OP_DONT_CARE, depth.storeOp);
      EXPECT_EQ(VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, depth.finalLayout);
    }
    EXPECT_EQ(setUp.srcStageMask, mDependencySrcStageMask);
    EXPECT_EQ(setUp.srcAccessMask, mDependencySrcAccessMask);
    EXPECT_EQ(setUp.dstStageMask, mDependencyDstStageMask);
    EXPECT_EQ(setUp.dstAccessMask, mDependencyDstAccessMask);

    EXPECT_EQ(imageCount, zelGetFramebufferCount());
    EXPECT_EQ(imageCount, zelGetClearValueListCount());
    ASSERT_EQ(imageCount, mAttachmentViews.size());
    for (size_t i = 0; i < imageCount; ++i) {
      EXPECT_NE(VK_NULL_HANDLE, zelGetFramebuffer(static_cast<uint32_t>(i)));
      ASSERT_EQ(attachmentsPerImage, mAttachmentViews[i].size());
      ASSERT_EQ(attachmentsPerImage, mClearValues[i].size());
      for (VkImageView view : mAttachmentViews[i]) EXPECT_NE(VK_NULL_HANDLE, view);
      EXPECT_EQ(kClearColor.float32[2], mClearValues[i][0].color.float32[2]);
      if (setUp.withDepth) {
        EXPECT_EQ(1.0f, mClearValues[i][1].depthStencil.depth);
      }
    }
    EXPECT_EQ(std::vector<int32_t>(imageCount, -1), mImagesInFlight);
    EXPECT_EQ(-1, mFrameId);
    EXPECT_EQ(-1, mSyncIndex);
    EXPECT_NE(VK_NULL_HANDLE, zelGetRenderPass());
    EXPECT_EQ(context.device, zelGetDevice());
    EXPECT_TRUE(mCommandPool);
    const VkPipeline defaultPipeline = zelGetDefaultPipeline();
    EXPECT_NE(VK_NULL_HANDLE, defaultPipeline);
    EXPECT_EQ(1u, mPipelineLayouts.count(defaultPipeline));
    EXPECT_EQ(0u, mPipelineRegistry.count(defaultPipeline));

    renderFrames(2);
    zelDestroyFramework();

    EXPECT_FALSE(zelIsInitialized());
    EXPECT_EQ(VK_NULL_HANDLE, mDebugUtilsMessenger);
    EXPECT_EQ(0u, zelGetFramebufferCount());
    EXPECT_EQ(0u, zelGetClearValueListCount());
    EXPECT_TRUE(mAttachmentViews.empty());
    EXPECT_TRUE(mImagesInFlight.empty());
    EXPECT_TRUE(mSingleUseCommandBuffers.empty());
    EXPECT_TRUE(mPipelineLayouts.empty());
    EXPECT_FALSE(mRenderPass);
    EXPECT_FALSE(mCommandPool);
    EXPECT_FALSE(mFrameFences[0]);
    EXPECT_FALSE(mImageAvailableSemaphores[0]);
    EXPECT_FALSE(mRenderFinishedSemaphores[0]);
    EXPECT_EQ(1, mFrameId) << "teardown keeps the frame counters";

    // A second set-up with fewer compositions builds exactly as many framebuffers and lists.
    config.swapchainImages.resize(2);
    ASSERT_TRUE(initWith(context, config));
    EXPECT_EQ(2u, zelGetFramebufferCount());
    EXPECT_EQ(2u, zelGetClearValueListCount());
    EXPECT_EQ(2u, mImagesInFlight.size());
    EXPECT_EQ(-1, mFrameId);
    EXPECT_EQ(-1, mSyncIndex);
    EXPECT_NE(VK_NULL_HANDLE, mDebugUtilsMessenger);
    zelDestroyFramework();
  }
  EXPECT_TRUE(context.validationMessages().empty()) << context.validationMessages().front();
}

INSTANTIATE_TEST_SUITE_P(
    Attachments, FrameworkSetUp,
    ::testing::Values(SetUpCase{"ColorOnly", false, 0x1400, 0x1000, 0x480, 0x120},
                      SetUpCase{"ColorAndDepth", true, 0x1300, 0x1400, 0x780, 0x720}),
    [](const ::testing::TestParamInfo<SetUpCase>& info) { return info.param.name; });

// The configured extent wins over the surface's: it is only worth a warning, and frames render
// into framebuffers of the configured size.
TEST(FrameworkSetUpExtent, WarnsWhenTheSurfaceExtentDiffersAndUsesTheConfiguredOne) {
  VulkanTestContext context;
  {
    ZelSwapchainConfig config = context.colorOnlyConfig();
    config.imageExtent = {512, 384};

    OutputCapture output;
    ASSERT_TRUE(initWith(context, config));
    const std::string expected =
        "WARNING: Swapchain config's extents[512x384] do not match the surface capabilities' extents[800x800] "
        "(in FrameworkSetup.cpp at line #";
    const size_t at = output.text().find(expected);
    ASSERT_NE(std::string::npos, at) << output.text();
    EXPECT_EQ(")\n", output.text().substr(output.text().find(')', at), 2));
    EXPECT_EQ(mSwapchainConfig.imageExtent.width, 512u);
    EXPECT_EQ(mSwapchainConfig.imageExtent.height, 384u);

    renderFrames(2);
    zelDestroyFramework();
  }
  EXPECT_TRUE(context.validationMessages().empty()) << context.validationMessages().front();
}

struct MessengerLineCase {
  VkDebugUtilsMessageSeverityFlagBitsEXT severity;
  const char* idName;
  const char* expectedLine;
};

TEST(DebugMessengerCallback, WritesOneLinePerMessageAfterAnEmptyLineAndNeverAborts) {
  const MessengerLineCase cases[] = {
      {VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, "VUID-x",
       "\nERROR:   messageIdNumber[-42], messageIdName[VUID-x], message[what happened]\n"},
      {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, "VUID-x",
       "\nWARNING: messageIdNumber[-42], messageIdName[VUID-x], message[what happened]\n"},
      {VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, nullptr,
       "\nINFO:    messageIdNumber[-42], messageIdName[], message[what happened]\n"},
  };
  for (const MessengerLineCase& line : cases) {
    VkDebugUtilsMessengerCallbackDataEXT data{};
    data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
    data.messageIdNumber = -42;
    data.pMessageIdName = line.idName;
    data.pMessage = "what happened";
    OutputCapture output;
    EXPECT_EQ(VK_FALSE, zelDebugUtilsMessengerCallback(line.severity, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
                                                       &data, nullptr));
    EXPECT_EQ(line.expectedLine, output.text());
  }
}

// Every check of the suite for validation problems in the framework's output relies on its
// messenger asking for warnings and errors: messages submitted on the instance reach its output
// by severity, of the validation type only, and nothing more verbose than information.
TEST(DebugMessengerCallback, WritesTheSeveritiesAndTheTypeItAsksFor) {
  const struct {
    const char* what;
    VkDebugUtilsMessageSeverityFlagBitsEXT severity;
    VkDebugUtilsMessageTypeFlagsEXT type;
    const char* lead;
  } cases[] = {
      {"error", VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
       "\nERROR:   "},
      {"warning", VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
       "\nWARNING: "},
      {"information", VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
       "\nINFO:    "},
      {"verbose", VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
       nullptr},
      {"general warning", VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT,
       nullptr},
      {"performance warning", VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT,
       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT, nullptr},
  };
  VulkanTestContext context;
  const auto submit = reinterpret_cast<PFN_vkSubmitDebugUtilsMessageEXT>(
      vkGetInstanceProcAddr(context.instance, "vkSubmitDebugUtilsMessageEXT"));
  ASSERT_NE(nullptr, submit);
  ASSERT_TRUE(initWith(context, context.colorOnlyConfig()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VkDebugUtilsMessengerCallbackDataEXT data{};
    data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
    data.messageIdNumber = 7;
    data.pMessageIdName = "submitted-by-test";
    data.pMessage = c.what;
    OutputCapture output;
    submit(context.instance, c.severity, c.type, &data);
    if (c.lead != nullptr) {
      EXPECT_EQ(std::string(c.lead) + "messageIdNumber[7], messageIdName[submitted-by-test], message[" + c.what + "]\n",
                output.text());
    } else {
      EXPECT_EQ("", output.text());
    }
  }
  zelDestroyFramework();
}

// Reserved semaphore flags are a validation error the driver ignores: the framework's messenger
// writes it while set up, the call still succeeds, and after teardown nothing is written.
TEST(DebugMessengerCallback, ReportsRealValidationMessagesOnlyWhileSetUp) {
  VulkanTestContext context;
  VkSemaphoreCreateInfo badInfo{};
  badInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  badInfo.flags = 1;
  const std::string vuid = "VUID-VkSemaphoreCreateInfo-flags-zerobitmask";
  {
    ASSERT_TRUE(initWith(context, context.colorOnlyConfig()));
    OutputCapture output;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    EXPECT_EQ(VK_SUCCESS, vkCreateSemaphore(context.device, &badInfo, nullptr, &semaphore));
    vkDestroySemaphore(context.device, semaphore, nullptr);
    EXPECT_EQ(0u, output.text().find("\nERROR:   messageIdNumber[")) << output.text();
    EXPECT_NE(std::string::npos, output.text().find("], messageIdName[" + vuid + "], message[")) << output.text();
    EXPECT_EQ("]\n", output.text().substr(output.text().size() - 2));
    zelDestroyFramework();
  }
  {
    OutputCapture output;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    EXPECT_EQ(VK_SUCCESS, vkCreateSemaphore(context.device, &badInfo, nullptr, &semaphore));
    vkDestroySemaphore(context.device, semaphore, nullptr);
    EXPECT_EQ("", output.text());
  }
  ASSERT_EQ(2u, context.validationMessages().size());
  for (const std::string& message : context.validationMessages()) {
    EXPECT_NE(std::string::npos, message.find(vuid)) << message;
  }
}

// Xlib ends the process from inside event polling when the X connection is lost: the framework
// still runs and frames are in flight. Its state then lets go of its Vulkan objects instead of
// destroying them in the order of process exit, command buffers after their pool.
TEST(FrameworkAtExit, AProcessEndingWhileTheFrameworkRunsLeavesItsObjectsAlone) {
  ScratchDirectory scratch;
  const std::string outputPath = scratch.pathOf("output");
  EXPECT_EXIT(
      {
        if (std::freopen(outputPath.c_str(), "w", stdout) == nullptr) {
          std::exit(2);
        }
        leaveLaterAllocationsOutOfLeakChecking();
        // Never destroyed, and held from a static: the device stays as the process leaves it,
        // busy with the frames.
        static const VulkanTestContext* const context = new VulkanTestContext();
        initWith(*context, context->colorOnlyConfig());
        renderFrames(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::stringstream output;
  output << std::ifstream(outputPath).rdbuf();
  EXPECT_EQ(output.str().find("messageIdNumber"), std::string::npos) << output.str();
}

}  // namespace
