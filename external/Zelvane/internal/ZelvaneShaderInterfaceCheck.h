// The check of a pipeline's compiled shaders against its configuration, so that a shader that
// does not fit is refused like one that does not compile instead of reaching Vulkan.
// Internal to the framework: callers include Zelvane.h only.
#pragma once

#include "Zelvane.h"

#include <cstdint>
#include <string>
#include <vector>

// Checks both stages' SPIR-V against the configuration: every descriptor a shader uses must be
// a binding of the configuration's set layout (set 0) of a matching type, with enough
// descriptors and the shader's stage in its stage flags; no shader may use push constants (the
// pipeline layout has none); every vertex-shader input location must be supplied by a vertex
// attribute. Prints one block per stage that does not match, naming the shader and each
// mismatch, and returns whether both stages match. The names label the blocks.
bool zelShaderInterfacesMatchConfig(const ZelPipelineConfig& config, const std::string& vertexName,
                                    const std::vector<uint32_t>& vertexSpirv, const std::string& fragmentName,
                                    const std::vector<uint32_t>& fragmentSpirv);
