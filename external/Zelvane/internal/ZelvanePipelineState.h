// Pipeline building and bookkeeping shared inside the framework (set-up, frame cycle,
// pipelines and hot reload). Internal to the framework: callers include Zelvane.h only.
#pragma once

#include "Zelvane.h"
#include "ZelvaneShaderCompilation.h"

#include <vulkan/vulkan.hpp>

#include <cstdint>
#include <deque>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

// The descriptor-set layout and pipeline layout made for every pipeline the builder made, the
// default pipeline and rebuilt pipelines included. The map owns them: clearing it (at teardown)
// destroys them all.
extern std::unordered_map<VkPipeline, std::tuple<vk::UniqueDescriptorSetLayout, vk::UniquePipelineLayout>>
    mPipelineLayouts;

// What is needed to build a pipeline made by zelCreateGraphicsPipeline again: its configuration,
// its own copies of both shader texts (paths, or sources when from memory) and the from-memory
// flag. Keyed by the handle the caller holds, which never changes across reloads.
extern std::unordered_map<VkPipeline, std::tuple<ZelPipelineConfig, std::string, std::string, bool>>
    mPipelineRegistry;

// Caller's handle to the pipeline its latest successful reload built; no entry means the handle
// stands for itself. Values are never keys, so there are no chains.
extern std::unordered_map<VkPipeline, VkPipeline> mPipelineAliases;

// Pipelines replaced by a reload with the frame id after which they may go, oldest first.
extern std::deque<std::pair<int64_t, VkPipeline>> mPipelinesToDestroy;

// The reload key: the window it was registered on, the key, its exact modifiers and the key
// callback that was installed on the window before the framework's.
extern GLFWwindow* mHotReloadWindow;
extern int mHotReloadKey;
extern int mHotReloadMods;
extern GLFWkeyfun mPreviousKeyCallback;

// Builds a pipeline for the framework's render pass; null when a shader failed to compile or
// does not match the configuration or the device (ZelvaneShaderInterfaceCheck.h) or, when
// unreadable is Reported, a shader file could not be read. With shadersFromMemory the shader
// fields hold GLSL text and no initialised framework is needed.
VkPipeline zelBuildGraphicsPipeline(const ZelPipelineConfig& config, bool shadersFromMemory,
                                    ZelUnreadableShaderFile unreadable = ZelUnreadableShaderFile::Fatal);

// Destroys the pipeline now and forgets every queue entry and alias that names it.
void zelDestroyPipelineNow(VkPipeline pipeline);

// Destroys the replaced pipelines whose scheduled frame has passed; called at every frame start.
void zelDestroyScheduledPipelines();

// Destroys every pipeline still waiting for its frame. Called by the framework teardown once
// the device is idle, so that replaced pipelines do not outlive the framework.
void zelDestroyAllScheduledPipelines();

// Rebuilds every registered pipeline from its stored configuration and shader texts. A pipeline
// whose shader files cannot be read, no longer compile or no longer match its configuration
// keeps the one standing for it; replaced pipelines are queued.
void zelReloadAllPipelines();

// The framework's GLFW key callback: reloads on the registered key's release with exactly the
// registered modifiers, then forwards every event to the previously installed callback.
void zelHotReloadKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
