// Pipeline building and bookkeeping shared inside the framework (set-up, frame cycle,
// pipelines and hot reload). Internal to the framework: callers include Zelvane.h only.
#pragma once

#include "Zelvane.h"

// Builds a pipeline for the framework's render pass; null when a shader failed to compile.
// With shadersFromMemory the shader fields hold GLSL text and no initialised framework is needed.
VkPipeline zelBuildGraphicsPipeline(const ZelPipelineConfig& config, bool shadersFromMemory);

// Destroys the replaced pipelines whose scheduled frame has passed; called at every frame start.
void zelDestroyScheduledPipelines();
