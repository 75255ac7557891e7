// The framework's process-wide state set up by zelInitFramework and used by the frame cycle.
// Internal to the framework: callers include Zelvane.h only.
#pragma once

#include "Zelvane.h"

#include <vulkan/vulkan.hpp>

#include <array>
#include <deque>
#include <optional>
#include <vector>

constexpr int ZEL_CONCURRENT_FRAMES = 1;

extern VkInstance mInstance;
extern VkSurfaceKHR mSurface;
extern VkPhysicalDevice mPhysicalDevice;
extern VkDevice mDevice;
extern VkQueue mQueue;

// The optional core features the device was created with, as the caller said through
// zelSetEnabledDeviceFeatures; empty until it says so, and again after zelDestroyFramework.
extern std::optional<VkPhysicalDeviceFeatures> mEnabledDeviceFeatures;
// Whether the device may run shaders with draw parameters, as the caller said; empty when it
// has not said so (it told the core features alone, or nothing).
extern std::optional<bool> mShaderDrawParametersEnabled;

extern bool mFrameworkInitialized;
extern ZelSwapchainConfig mSwapchainConfig;
extern vk::DispatchLoaderDynamic mDynamicDispatcher;
extern VkDebugUtilsMessengerEXT mDebugUtilsMessenger;

extern std::vector<std::vector<VkImageView>> mAttachmentViews;
extern std::vector<std::vector<VkClearValue>> mClearValues;
extern vk::UniqueRenderPass mRenderPass;
extern bool mHasDepthAttachment;
extern uint32_t mDependencySrcStageMask;
extern uint32_t mDependencySrcAccessMask;
extern uint32_t mDependencyDstStageMask;
extern uint32_t mDependencyDstAccessMask;
extern std::vector<vk::UniqueFramebuffer> mFramebuffers;

extern std::array<vk::UniqueSemaphore, ZEL_CONCURRENT_FRAMES> mImageAvailableSemaphores;
extern std::array<vk::UniqueSemaphore, ZEL_CONCURRENT_FRAMES> mRenderFinishedSemaphores;
extern std::array<vk::UniqueFence, ZEL_CONCURRENT_FRAMES> mFrameFences;
extern std::vector<int32_t> mImagesInFlight;
extern int64_t mFrameId;
extern int32_t mSyncIndex;
extern uint32_t mCurrentImageIndex;
extern std::deque<vk::UniqueCommandBuffer> mSingleUseCommandBuffers;
extern vk::UniqueCommandPool mCommandPool;
extern VkPipeline mDefaultPipeline;

// The fatal messages of a framework call made while the framework is not initialised: a call
// that needs the framework, and a releasing call (which also meets this after zelDestroyFramework).
inline constexpr char kNotInitializedBeforeUse[] =
    "Framework not initialized. Ensure to invoke zelInitFramework beforehand!";
inline constexpr char kNotInitializedAfterDestroy[] =
    "Framework not initialized. Ensure to not invoke zelDestroyFramework beforehand!";

// Ends the calling function with a fatal report of message unless the framework is initialised.
// A macro, so that the report names the calling file and line.
#define ZEL_REQUIRE_INITIALIZED(message)  \
  do {                                    \
    if (!mFrameworkInitialized) {         \
      ZEL_REPORT_FATAL(message);          \
    }                                     \
  } while (false)
