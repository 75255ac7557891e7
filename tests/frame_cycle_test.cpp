// The frame cycle on a real swapchain: frame ids, image bookkeeping and the command buffers
// kept per frame, the cleared image; and the fatal reports of the frame functions and accessors
// and of a teardown without a set-up.
#include "FatalReport.h"
#include "ReadBack.h"
#include "TestImage.h"
#include "VulkanTestContext.h"
#include "ZelvaneState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>

namespace {

// Passes the context's handles to zelInitFramework in the order it takes them, and returns its
// success flag.
bool initWith(const VulkanTestContext& context, const ZelSwapchainConfig& config) {
  return zelInitFramework(context.instance, context.surface, context.physicalDevice, context.device, context.queue,
                          config);
}

// Copies the raw handles out of the framework's queue of owned command buffers, oldest first, so
// they can be compared with the handles the test recorded.
std::vector<VkCommandBuffer> keptCommandBuffers() {
  std::vector<VkCommandBuffer> kept;
  for (const vk::UniqueCommandBuffer& buffer : mSingleUseCommandBuffers) kept.push_back(*buffer);
  return kept;
}

// Every frame starts a new command buffer and keeps the newest one per swapchain image
// besides it, so the queue grows to one more than the image count and stays there, whatever
// the image count: the surface's least, and two more.
TEST(FrameCycle, RunsFramesKeepingOneCommandBufferPerImagePlusTheNewest) {
  // The first pass uses the surface's least image count, and the second uses two more images.
  for (const uint32_t extraImages : {0u, 2u}) {
    SCOPED_TRACE(std::to_string(extraImages) + " images beyond the surface's least");
    VulkanTestContextOptions options;
    options.extraSwapchainImages = extraImages;
    VulkanTestContext context(options);
    {
      ASSERT_TRUE(initWith(context, context.colorOnlyConfig()));
      const size_t imageCount = context.swapchainImages.size();
      // The highest valid index is the count minus one, and it must give the last framebuffer
      // stored.
      EXPECT_EQ(zelGetFramebuffer(static_cast<uint32_t>(imageCount - 1)), *mFramebuffers.back());

      std::vector<VkCommandBuffer> started;
      // imageCount + 3 frames fill the queue to imageCount + 1 by frame imageCount, then drop its
      // oldest buffer twice more.
      for (size_t frame = 0; frame < imageCount + 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame) + " of " + std::to_string(imageCount) + " images");
        EXPECT_GE(zelWaitForSwapchainImage(), 0.0);
        EXPECT_EQ(static_cast<int64_t>(frame), mFrameId);
        // The sync index stays 0 in every frame, so the frame fence is the same one each time.
        EXPECT_EQ(0, mSyncIndex);
        const uint32_t image = zelGetCurrentSwapchainImageIndex();
        ASSERT_LT(image, imageCount);
        // After each wait, no image is marked as in flight, including the one presented by the
        // previous frame.
        EXPECT_EQ(std::vector<int32_t>(imageCount, -1), mImagesInFlight) << "the frame fence covers every image";

        zelStartRecordingCommands();
        started.push_back(zelGetCurrentCommandBuffer());
        // Example with 3 images: frame 0 expects 1 buffer, frame 3 expects 4, and frame 5 still
        // expects 4.
        const size_t expectedQueueSize = std::min(frame + 1, imageCount + 1);
        ASSERT_EQ(expectedQueueSize, mSingleUseCommandBuffers.size());
        // These are the last expectedQueueSize handles started. With 3 images at frame 5, six have
        // been started, and started[2] to started[5] must remain.
        const std::vector<VkCommandBuffer> newest(started.end() - static_cast<std::ptrdiff_t>(expectedQueueSize),
                                                  started.end());
        EXPECT_EQ(newest, keptCommandBuffers()) << "the oldest buffers go first";
        EXPECT_EQ(zelGetFramebuffer(image), zelGetCurrentFramebuffer());

        zelEndRecordingCommands();
        EXPECT_EQ(started.back(), zelGetCurrentCommandBuffer()) << "still the frame's buffer after submission";

        zelPresentSwapchainImage();
        // After presenting, only the presented image is marked, with the sync index 0; every other
        // entry stays -1.
        std::vector<int32_t> inFlight(imageCount, -1);
        inFlight[image] = 0;
        EXPECT_EQ(inFlight, mImagesInFlight);
      }
      // Reading back before the device is idle could catch the last frame's image before its clear
      // has finished.
      vkDeviceWaitIdle(context.device);
      const std::array<uint8_t, 4> pixel =
          readPresentedPixel(context, context.swapchainImages[zelGetCurrentSwapchainImageIndex()],
                             static_cast<int32_t>(context.extent.width / 2),
                             static_cast<int32_t>(context.extent.height / 2));
      EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 231, 255}), pixel) << "the clear colour (0.8, 1, 1) in sRGB BGRA";
      zelDestroyFramework();
      // Teardown must release every kept command buffer.
      EXPECT_TRUE(mSingleUseCommandBuffers.empty());
    }
    // gtest evaluates the streamed message only on failure, so front() is read only when the list
    // is not empty.
    EXPECT_TRUE(context.validationMessages().empty()) << context.validationMessages().front();
  }
}

TEST(FrameCycle, FrameFunctionsAreFatalWithoutAFramework) {
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"zelWaitForSwapchainImage", [] { zelWaitForSwapchainImage(); }},
      {"zelStartRecordingCommands", zelStartRecordingCommands},
      {"zelEndRecordingCommands", zelEndRecordingCommands},
      {"zelPresentSwapchainImage", zelPresentSwapchainImage},
  };
  // With a framework set up, the calls below would not reach the not-initialised report.
  ASSERT_FALSE(zelIsInitialized());
  for (const auto& call : calls) {
    SCOPED_TRACE(call.first);
    const FatalReport fatal = fatalReportOf(call.second);
    EXPECT_EQ(kNotInitializedBeforeUse, fatal.message);
    // Position 0 means the captured output must begin with the fatal line naming FrameCycle.cpp.
    EXPECT_EQ(0u, fatal.output.find(fatalLineStart(kNotInitializedBeforeUse, "FrameCycle.cpp")));
  }
  // The count accessors are not fatal without a framework; they report zero.
  EXPECT_EQ(0u, zelGetFramebufferCount());
  EXPECT_EQ(0u, zelGetClearValueListCount());
}

struct OrderFaultCase {
  const char* name;
  std::function<void()> call;
  std::string message;
  // This is the source file whose name the fatal line must carry. SecondTeardown reports from
  // FrameworkSetup.cpp, and the rest report from FrameCycle.cpp.
  const char* reportingFile;
};

// gtest prints each parameter by its case name instead of dumping its bytes.
void PrintTo(const OrderFaultCase& fault, std::ostream* os) { *os << fault.name; }

const std::vector<OrderFaultCase> kOrderFaults = {
    // The sync index is -1 until the first wait; presenting then would index the fence and
    // semaphore arrays at -1.
    {"PresentBeforeTheFirstWait", zelPresentSwapchainImage,
     "No swapchain image has been acquired since zelInitFramework. Have you called zelWaitForSwapchainImage "
     "beforehand?",
     "FrameCycle.cpp"},
    {"EndBeforeStart", zelEndRecordingCommands,
     "There are no command buffers which could be recording.Have you called zelStartRecordingCommands beforehand?",
     "FrameCycle.cpp"},
    {"CurrentCommandBufferBeforeStart", [] { zelGetCurrentCommandBuffer(); },
     "There are no command buffers. Have you called zelStartRecordingCommands beforehand?", "FrameCycle.cpp"},
    {"FramebufferIndexEqualToTheCount", [] { zelGetFramebuffer(2); },
     "The given index[2] is larger than the number of available framebuffers[2]", "FrameCycle.cpp"},
    {"WaitAfterTeardown",
     [] {
       // Tearing down first leaves the wait with no framework, so it gives the not-initialised
       // message.
       zelDestroyFramework();
       zelWaitForSwapchainImage();
     },
     kNotInitializedBeforeUse, "FrameCycle.cpp"},
    {"SecondTeardown",
     [] {
       zelDestroyFramework();
       // The first teardown succeeds, and the second finds the framework already destroyed.
       zelDestroyFramework();
     },
     kNotInitializedAfterDestroy, "FrameworkSetup.cpp"},
};

class FrameOrderFaults : public ::testing::TestWithParam<OrderFaultCase> {};

// Over images of the test's own and no swapchain: the fatal report terminates GLFW, and none
// of these calls gets as far as the swapchain.
TEST_P(FrameOrderFaults, AreFatalWithTheirMessage) {
  const OrderFaultCase& fault = GetParam();
  VulkanTestContext context({800, 800, false});
  {
    // A deque, unlike a vector, never moves the images already emplaced when another is added.
    std::deque<TestImage> images;
    for (int i = 0; i < 2; ++i) {
      images.emplace_back(context, VK_FORMAT_B8G8R8A8_SRGB, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, context.extent);
    }
    // The framework is set up over the two images made above, at the context's extent, so the
    // index 2 case is one past the last framebuffer.
    ASSERT_TRUE(initWith(context, standInSwapchainConfig(images, context.extent)));

    const FatalReport fatal = fatalReportOf(fault.call);
    EXPECT_EQ(fault.message, fatal.message);
    // Unlike the check without a framework, the fatal line may come after other output here, so
    // any position passes.
    EXPECT_NE(std::string::npos, fatal.output.find(fatalLineStart(fault.message, fault.reportingFile))) << fatal.output;
    // The teardown cases leave nothing set up, and a further zelDestroyFramework would itself be
    // fatal.
    if (zelIsInitialized()) zelDestroyFramework();
  }
  EXPECT_TRUE(context.validationMessages().empty()) << context.validationMessages().front();
}

// Each case's name becomes its test name, so the names must be distinct and valid as gtest names.
INSTANTIATE_TEST_SUITE_P(Calls, FrameOrderFaults, ::testing::ValuesIn(kOrderFaults),
                         [](const ::testing::TestParamInfo<OrderFaultCase>& info) { return info.param.name; });

}  // namespace
