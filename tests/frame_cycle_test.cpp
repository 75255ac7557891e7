// The frame cycle on a real swapchain: frame ids, image bookkeeping and the command buffers
// kept per frame, the cleared image; and the fatal reports of the frame functions and accessors
// and of a teardown without a set-up.
#include "OutputCapture.h"
#include "TestImage.h"
#include "VulkanTestContext.h"
#include "ZelvaneState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>

namespace {

const std::string kNotInitialized = "Framework not initialized. Ensure to invoke zelInitFramework beforehand!";

bool initWith(const VulkanTestContext& context, const ZelSwapchainConfig& config) {
  return zelInitFramework(context.instance, context.surface, context.physicalDevice, context.device, context.queue,
                          config);
}

std::vector<VkCommandBuffer> keptCommandBuffers() {
  std::vector<VkCommandBuffer> kept;
  for (const vk::UniqueCommandBuffer& buffer : mSingleUseCommandBuffers) kept.push_back(*buffer);
  return kept;
}

uint32_t hostVisibleMemoryType(VkPhysicalDevice physicalDevice, uint32_t allowedTypes) {
  VkPhysicalDeviceMemoryProperties properties{};
  vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
  const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
    if ((allowedTypes & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
  }
  throw std::runtime_error("no host-visible memory type");
}

void transition(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout from, VkImageLayout to) {
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT;
  barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT;
  barrier.oldLayout = from;
  barrier.newLayout = to;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                       nullptr, 0, nullptr, 1, &barrier);
}

// Copies one pixel of a presented swapchain image back to the host, on an idle device.
std::array<uint8_t, 4> readPixel(const VulkanTestContext& context, VkImage image, int32_t x, int32_t y) {
  VkBufferCreateInfo bufferInfo{};
  bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  bufferInfo.size = 4;
  bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  VkBuffer buffer = VK_NULL_HANDLE;
  vkCreateBuffer(context.device, &bufferInfo, nullptr, &buffer);
  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(context.device, buffer, &requirements);
  VkMemoryAllocateInfo allocation{};
  allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocation.allocationSize = requirements.size;
  allocation.memoryTypeIndex = hostVisibleMemoryType(context.physicalDevice, requirements.memoryTypeBits);
  VkDeviceMemory memory = VK_NULL_HANDLE;
  vkAllocateMemory(context.device, &allocation, nullptr, &memory);
  vkBindBufferMemory(context.device, buffer, memory, 0);

  VkCommandPoolCreateInfo poolInfo{};
  poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  VkCommandPool pool = VK_NULL_HANDLE;
  vkCreateCommandPool(context.device, &poolInfo, nullptr, &pool);
  VkCommandBufferAllocateInfo commandInfo{};
  commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  commandInfo.commandPool = pool;
  commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  commandInfo.commandBufferCount = 1;
  VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
  vkAllocateCommandBuffers(context.device, &commandInfo, &commandBuffer);

  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  vkBeginCommandBuffer(commandBuffer, &begin);
  transition(commandBuffer, image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageOffset = {x, y, 0};
  region.imageExtent = {1, 1, 1};
  vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
  transition(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  vkEndCommandBuffer(commandBuffer);
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commandBuffer;
  vkQueueSubmit(context.queue, 1, &submit, VK_NULL_HANDLE);
  vkQueueWaitIdle(context.queue);

  std::array<uint8_t, 4> pixel{};
  void* mapped = nullptr;
  vkMapMemory(context.device, memory, 0, 4, 0, &mapped);
  std::copy_n(static_cast<const uint8_t*>(mapped), 4, pixel.begin());
  vkUnmapMemory(context.device, memory);
  vkDestroyCommandPool(context.device, pool, nullptr);
  vkDestroyBuffer(context.device, buffer, nullptr);
  vkFreeMemory(context.device, memory, nullptr);
  return pixel;
}

// Every frame starts a new command buffer and keeps the newest one per swapchain image
// besides it, so the queue grows to one more than the image count and stays there.
TEST(FrameCycle, RunsFramesKeepingOneCommandBufferPerImagePlusTheNewest) {
  VulkanTestContext context;
  {
    ASSERT_TRUE(initWith(context, context.colorOnlyConfig()));
    const size_t imageCount = context.swapchainImages.size();
    ASSERT_EQ(3u, imageCount) << "lavapipe under Xvfb gives three images";
    EXPECT_EQ(zelGetFramebuffer(static_cast<uint32_t>(imageCount - 1)), *mFramebuffers.back());

    const std::vector<size_t> expectedQueueSizes = {1, 2, 3, 4, 4, 4};
    std::vector<VkCommandBuffer> started;
    for (size_t frame = 0; frame < expectedQueueSizes.size(); ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      EXPECT_GE(zelWaitForSwapchainImage(), 0.0);
      EXPECT_EQ(static_cast<int64_t>(frame), mFrameId);
      EXPECT_EQ(0, mSyncIndex);
      const uint32_t image = zelGetCurrentSwapchainImageIndex();
      ASSERT_LT(image, imageCount);
      EXPECT_EQ(std::vector<int32_t>(imageCount, -1), mImagesInFlight) << "the frame fence covers every image";

      zelStartRecordingCommands();
      started.push_back(zelGetCurrentCommandBuffer());
      ASSERT_EQ(expectedQueueSizes[frame], mSingleUseCommandBuffers.size());
      const std::vector<VkCommandBuffer> newest(started.end() - static_cast<std::ptrdiff_t>(expectedQueueSizes[frame]),
                                                started.end());
      EXPECT_EQ(newest, keptCommandBuffers()) << "the oldest buffers go first";
      EXPECT_EQ(zelGetFramebuffer(image), zelGetCurrentFramebuffer());

      zelEndRecordingCommands();
      EXPECT_EQ(started.back(), zelGetCurrentCommandBuffer()) << "still the frame's buffer after submission";

      zelPresentSwapchainImage();
      std::vector<int32_t> inFlight(imageCount, -1);
      inFlight[image] = 0;
      EXPECT_EQ(inFlight, mImagesInFlight);
    }
    vkDeviceWaitIdle(context.device);
    const std::array<uint8_t, 4> pixel =
        readPixel(context, context.swapchainImages[zelGetCurrentSwapchainImageIndex()], 400, 400);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 231, 255}), pixel) << "the clear colour (0.8, 1, 1) in sRGB BGRA";
    zelDestroyFramework();
    EXPECT_TRUE(mSingleUseCommandBuffers.empty());
  }
  EXPECT_TRUE(context.validationMessages().empty()) << context.validationMessages().front();
}

TEST(FrameCycle, FrameFunctionsAreFatalWithoutAFramework) {
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"zelWaitForSwapchainImage", [] { zelWaitForSwapchainImage(); }},
      {"zelStartRecordingCommands", zelStartRecordingCommands},
      {"zelEndRecordingCommands", zelEndRecordingCommands},
      {"zelPresentSwapchainImage", zelPresentSwapchainImage},
  };
  ASSERT_FALSE(zelIsInitialized());
  for (const auto& call : calls) {
    SCOPED_TRACE(call.first);
    OutputCapture output;
    try {
      call.second();
      ADD_FAILURE() << "no fatal report";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(kNotInitialized, error.what());
    }
    EXPECT_EQ(0u, output.text().find("ERROR:   " + kNotInitialized + " (in FrameCycle.cpp at line #"));
  }
  EXPECT_EQ(0u, zelGetFramebufferCount());
  EXPECT_EQ(0u, zelGetClearValueListCount());
}

struct OrderFaultCase {
  const char* name;
  std::function<void()> call;
  std::string message;
  const char* reportingFile;
};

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
       zelDestroyFramework();
       zelWaitForSwapchainImage();
     },
     kNotInitialized, "FrameCycle.cpp"},
    {"SecondTeardown",
     [] {
       zelDestroyFramework();
       zelDestroyFramework();
     },
     "Framework not initialized. Ensure to not invoke zelDestroyFramework beforehand!", "FrameworkSetup.cpp"},
};

class FrameOrderFaults : public ::testing::TestWithParam<OrderFaultCase> {};

// Over images of the test's own and no swapchain: the fatal report terminates GLFW, and none
// of these calls gets as far as the swapchain.
TEST_P(FrameOrderFaults, AreFatalWithTheirMessage) {
  const OrderFaultCase& fault = GetParam();
  VulkanTestContext context({800, 800, false});
  {
    std::deque<TestImage> images;
    for (int i = 0; i < 2; ++i) {
      images.emplace_back(context, VK_FORMAT_B8G8R8A8_SRGB, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, context.extent);
    }
    ASSERT_TRUE(initWith(context, standInSwapchainConfig(images, context.extent)));

    OutputCapture output;
    try {
      fault.call();
      ADD_FAILURE() << "no fatal report";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(fault.message, error.what());
    }
    const std::string expectedStart = "ERROR:   " + fault.message + " (in " + fault.reportingFile + " at line #";
    EXPECT_NE(std::string::npos, output.text().find(expectedStart))
        << output.text();
    if (zelIsInitialized()) zelDestroyFramework();
  }
  EXPECT_TRUE(context.validationMessages().empty()) << context.validationMessages().front();
}

INSTANTIATE_TEST_SUITE_P(Calls, FrameOrderFaults, ::testing::ValuesIn(kOrderFaults),
                         [](const ::testing::TestParamInfo<OrderFaultCase>& info) { return info.param.name; });

}  // namespace
