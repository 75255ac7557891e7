// The per-frame calls (wait for an image, record, submit, present) with one frame in flight,
// and the read-only accessors of the frame state and the framework's core handles.
#include "ZelvanePipelineState.h"
#include "ZelvaneShaderRound.h"
#include "ZelvaneState.h"

#include <algorithm>
#include <cassert>

namespace {

// The sync index is -1 from set-up until the first frame wait; nothing may index the
// synchronisation arrays with it.
void requireFrameStarted() {
  if (mSyncIndex < 0) {
    ZEL_REPORT_FATAL("No swapchain image has been acquired since zelInitFramework. Have you called "
                     "zelWaitForSwapchainImage beforehand?");
  }
}

void waitForFence(VkFence fence) { ZEL_REPORT_VK_FAILURE(vkWaitForFences(mDevice, 1, &fence, VK_TRUE, UINT64_MAX)); }

// The image that the current slot presented last is no longer in flight once its fence passed.
void releaseImageOfCurrentSlot() {
  const auto entry = std::find(mImagesInFlight.begin(), mImagesInFlight.end(), mSyncIndex);
  if (entry != mImagesInFlight.end()) *entry = -1;
}

void acquireNextImage() {
  mCurrentImageIndex = vk::Device(mDevice)
                           .acquireNextImageKHR(mSwapchainConfig.swapchainHandle, UINT64_MAX,
                                                *mImageAvailableSemaphores[mSyncIndex], nullptr)
                           .value;
}

// Holds back the work submitted after this on the queue until the acquired image is available.
void submitImageAvailableWait() {
  const vk::Semaphore waitSemaphore = *mImageAvailableSemaphores[mSyncIndex];
  const vk::PipelineStageFlags waitStage(mDependencyDstStageMask);
  vk::Queue(mQueue).submit(vk::SubmitInfo().setWaitSemaphores(waitSemaphore).setWaitDstStageMask(waitStage));
}

// Frees all but the newest command buffers, keeping one per swapchain image, so that no buffer
// is freed while a frame that may still use it is in flight.
void dropOldCommandBuffers() {
  const int32_t keepCount = std::max<int32_t>(1, static_cast<int32_t>(mAttachmentViews.size()));
  const size_t numToErase = static_cast<size_t>(
      std::max<int32_t>(0, static_cast<int32_t>(mSingleUseCommandBuffers.size()) - keepCount));
  assert(numToErase <= mSingleUseCommandBuffers.size());
  assert(numToErase < mSingleUseCommandBuffers.size() || mFrameId < 10);
  mSingleUseCommandBuffers.erase(mSingleUseCommandBuffers.begin(),
                                 mSingleUseCommandBuffers.begin() + static_cast<std::ptrdiff_t>(numToErase));
}

void allocateCommandBuffer() {
  std::vector<vk::UniqueCommandBuffer> tmp = vk::Device(mDevice).allocateCommandBuffersUnique(
      vk::CommandBufferAllocateInfo(*mCommandPool, vk::CommandBufferLevel::ePrimary, 1));
  assert(!tmp.empty());
  mSingleUseCommandBuffers.push_back(std::move(tmp.front()));
}

void beginRenderPass(vk::CommandBuffer commandBuffer) {
  const VkFramebuffer framebuffer = zelGetFramebuffer(mCurrentImageIndex);
  const std::vector<VkClearValue>& clearValues = mClearValues[mCurrentImageIndex];
  const vk::RenderPassBeginInfo info(*mRenderPass, framebuffer, vk::Rect2D({0, 0}, mSwapchainConfig.imageExtent),
                                     static_cast<uint32_t>(clearValues.size()),
                                     reinterpret_cast<const vk::ClearValue*>(clearValues.data()));
  commandBuffer.beginRenderPass(info, vk::SubpassContents::eInline);
}

}  // namespace

double zelWaitForSwapchainImage() {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedBeforeUse);
  zelDestroyScheduledPipelines();
  zelEndShaderRound();
  ++mFrameId;
  mSyncIndex = 0;

  const double startTime = glfwGetTime();
  const VkFence frameFence = *mFrameFences[mSyncIndex];
  waitForFence(frameFence);
  ZEL_REPORT_VK_FAILURE(vkResetFences(mDevice, 1, &frameFence));
  releaseImageOfCurrentSlot();
  acquireNextImage();
  const int32_t slotOfImage = mImagesInFlight.at(mCurrentImageIndex);
  if (slotOfImage >= 0) waitForFence(*mFrameFences[slotOfImage]);
  submitImageAvailableWait();
  return glfwGetTime() - startTime;
}

void zelStartRecordingCommands() {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedBeforeUse);
  dropOldCommandBuffers();
  allocateCommandBuffer();
  const vk::CommandBuffer commandBuffer = *mSingleUseCommandBuffers.back();
  commandBuffer.begin(vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit));
  beginRenderPass(commandBuffer);
}

void zelEndRecordingCommands() {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedBeforeUse);
  if (mSingleUseCommandBuffers.empty()) {
    ZEL_REPORT_FATAL("There are no command buffers which could be recording.Have you called "
                     "zelStartRecordingCommands beforehand?");
  }
  const vk::CommandBuffer commandBuffer = *mSingleUseCommandBuffers.back();
  commandBuffer.endRenderPass();
  commandBuffer.end();
  vk::Queue(mQueue).submit(vk::SubmitInfo().setCommandBuffers(commandBuffer));
}

void zelPresentSwapchainImage() {
  ZEL_REQUIRE_INITIALIZED(kNotInitializedBeforeUse);
  requireFrameStarted();
  const vk::Semaphore renderFinished = *mRenderFinishedSemaphores[mSyncIndex];
  const vk::Queue queue(mQueue);
  queue.submit(vk::SubmitInfo().setSignalSemaphores(renderFinished), *mFrameFences[mSyncIndex]);

  // A suboptimal swapchain is presented to as it is; the framework never recreates it.
  const vk::SwapchainKHR swapchain(mSwapchainConfig.swapchainHandle);
  static_cast<void>(queue.presentKHR(
      vk::PresentInfoKHR().setWaitSemaphores(renderFinished).setSwapchains(swapchain).setImageIndices(mCurrentImageIndex)));
  mImagesInFlight[mCurrentImageIndex] = mSyncIndex;
}

uint32_t zelGetCurrentSwapchainImageIndex() { return mCurrentImageIndex; }

size_t zelGetFramebufferCount() { return mFramebuffers.size(); }

size_t zelGetClearValueListCount() { return mClearValues.size(); }

VkFramebuffer zelGetFramebuffer(uint32_t index) {
  if (index >= mFramebuffers.size()) {
    ZEL_REPORT_FATAL("The given index[" << index << "] is larger than the number of available framebuffers["
                                        << mFramebuffers.size() << "]");
  }
  return *mFramebuffers[index];
}

VkFramebuffer zelGetCurrentFramebuffer() { return zelGetFramebuffer(zelGetCurrentSwapchainImageIndex()); }

VkRenderPass zelGetRenderPass() { return *mRenderPass; }

VkCommandBuffer zelGetCurrentCommandBuffer() {
  if (mSingleUseCommandBuffers.empty()) {
    ZEL_REPORT_FATAL("There are no command buffers. Have you called zelStartRecordingCommands beforehand?");
  }
  return *mSingleUseCommandBuffers.back();
}

VkPipeline zelGetDefaultPipeline() { return mDefaultPipeline; }

VkDevice zelGetDevice() { return mDevice; }
