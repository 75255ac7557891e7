// The framework's process-wide state, all of it defined here. Everything starts empty: null
// handles, false flags, zero numbers and empty lists, until zelInitFramework fills it.
#include "ZelvaneMemoryState.h"
#include "ZelvanePipelineState.h"
#include "ZelvaneShaderRound.h"
#include "ZelvaneState.h"

VkInstance mInstance = VK_NULL_HANDLE;
VkSurfaceKHR mSurface = VK_NULL_HANDLE;
VkPhysicalDevice mPhysicalDevice = VK_NULL_HANDLE;
VkDevice mDevice = VK_NULL_HANDLE;
VkQueue mQueue = VK_NULL_HANDLE;
std::optional<VkPhysicalDeviceFeatures> mEnabledDeviceFeatures;
std::optional<bool> mShaderDrawParametersEnabled;

bool mFrameworkInitialized = false;
ZelSwapchainConfig mSwapchainConfig;
vk::DispatchLoaderDynamic mDynamicDispatcher;
VkDebugUtilsMessengerEXT mDebugUtilsMessenger = VK_NULL_HANDLE;

std::vector<std::vector<VkImageView>> mAttachmentViews;
std::vector<std::vector<VkClearValue>> mClearValues;
vk::UniqueRenderPass mRenderPass;
bool mHasDepthAttachment = false;
uint32_t mDependencySrcStageMask = 0;
uint32_t mDependencySrcAccessMask = 0;
uint32_t mDependencyDstStageMask = 0;
uint32_t mDependencyDstAccessMask = 0;
std::vector<vk::UniqueFramebuffer> mFramebuffers;

std::array<vk::UniqueSemaphore, ZEL_CONCURRENT_FRAMES> mImageAvailableSemaphores;
std::array<vk::UniqueSemaphore, ZEL_CONCURRENT_FRAMES> mRenderFinishedSemaphores;
std::array<vk::UniqueFence, ZEL_CONCURRENT_FRAMES> mFrameFences;
std::vector<int32_t> mImagesInFlight;
int64_t mFrameId = 0;
int32_t mSyncIndex = 0;
uint32_t mCurrentImageIndex = 0;
std::deque<vk::UniqueCommandBuffer> mSingleUseCommandBuffers;
vk::UniqueCommandPool mCommandPool;
VkPipeline mDefaultPipeline = VK_NULL_HANDLE;

std::unordered_map<VkPipeline, std::tuple<vk::UniqueDescriptorSetLayout, vk::UniquePipelineLayout>>
    mPipelineLayouts;
std::unordered_map<VkPipeline, std::tuple<ZelPipelineConfig, std::string, std::string, bool>>
    mPipelineRegistry;
std::unordered_map<VkPipeline, VkPipeline> mPipelineAliases;
std::deque<std::pair<int64_t, VkPipeline>> mPipelinesToDestroy;
GLFWwindow* mHotReloadWindow = nullptr;
int mHotReloadKey = 0;
int mHotReloadMods = 0;
GLFWkeyfun mPreviousKeyCallback = nullptr;

std::map<ZelShaderSource, ZelSpirvCompilation> mRoundCompilations;

std::unordered_map<VkBuffer, vk::UniqueDeviceMemory> mHostCoherentBufferMemories;
std::unordered_map<VkBuffer, vk::UniqueDeviceMemory> mDeviceLocalBufferMemories;
std::unordered_map<VkImage, vk::UniqueDeviceMemory> mImageMemories;

namespace {

template <typename Handle>
void abandon(Handle& owner) {
  static_cast<void>(owner.release());
}

template <typename Key, typename Owner>
void abandonAll(std::unordered_map<Key, Owner>& owners) {
  for (auto& entry : owners) {
    abandon(entry.second);
  }
}

// Lets go of every Vulkan object the state still owns without destroying it. The process can
// end with the framework still running: Xlib ends it from inside event polling when the X
// connection is lost, with frames in flight. Then the device may be busy or gone, and the
// owners, destroyed one by one in no order that Vulkan allows (command buffers after their
// pool), would free objects in use into objects already destroyed. Defined after all the state,
// so destroyed before it at process exit. After zelDestroyFramework, only memory that the caller
// left behind is still recorded here.
struct ZelAbandonStateAtExit {
  ~ZelAbandonStateAtExit() {
    for (vk::UniqueCommandBuffer& commandBuffer : mSingleUseCommandBuffers) {
      abandon(commandBuffer);
    }
    abandon(mCommandPool);
    for (auto& layouts : mPipelineLayouts) {
      abandon(std::get<0>(layouts.second));
      abandon(std::get<1>(layouts.second));
    }
    for (vk::UniqueFramebuffer& framebuffer : mFramebuffers) {
      abandon(framebuffer);
    }
    abandon(mRenderPass);
    for (int slot = 0; slot < ZEL_CONCURRENT_FRAMES; ++slot) {
      abandon(mFrameFences[slot]);
      abandon(mRenderFinishedSemaphores[slot]);
      abandon(mImageAvailableSemaphores[slot]);
    }
    abandonAll(mHostCoherentBufferMemories);
    abandonAll(mDeviceLocalBufferMemories);
    abandonAll(mImageMemories);
  }
} abandonStateAtExit;

}  // namespace
