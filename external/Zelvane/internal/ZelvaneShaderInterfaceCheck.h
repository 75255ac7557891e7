// The check of a pipeline's compiled shaders against its configuration and the device's
// enabled features, so that a shader that does not fit is refused like one that does not
// compile instead of reaching Vulkan.
// Internal to the framework: callers include Zelvane.h only.
#pragma once

#include "Zelvane.h"

#include <cstdint>
#include <string>
#include <vector>

// Checks both stages' SPIR-V against the device and the configuration: every SPIR-V capability
// a shader declares must have its device feature enabled, once the caller has told the framework
// the device's features (ZelvaneShaderCapabilities.h); every descriptor a shader uses must be a
// binding of the configuration's set layout (set 0) of a matching type, with enough descriptors
// and the shader's stage in its stage flags; no shader may use push constants (the pipeline
// layout has none); every vertex-shader input location must be supplied by a vertex attribute.
// Prints, vertex stage first, a block for the features and a block for the configuration of
// each stage that does not match, naming the shader and each mismatch, and returns whether both
// stages match. The names label the blocks.
bool zelShadersMatchConfigAndDevice(const ZelPipelineConfig& config, const std::string& vertexName,
                                    const std::vector<uint32_t>& vertexSpirv, const std::string& fragmentName,
                                    const std::vector<uint32_t>& fragmentSpirv);
