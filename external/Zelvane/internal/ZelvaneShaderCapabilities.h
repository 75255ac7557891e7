// The SPIR-V capabilities that need an optional device feature, checked against the features
// the framework was told the device has (zelSetEnabledDeviceFeatures). Vulkan does not allow a
// shader module that declares a capability whose feature the device was created without. A
// feature the caller has not told the framework about is not checked: Vulkan's checks stand.
// Internal to the framework: callers include Zelvane.h only.
#pragma once

#include <spirv_cross_c.h>

#include <string>
#include <vector>

// One line for each declared capability whose device feature the caller said is not enabled,
// naming the capability and the feature, in the order of the declarations. Capabilities that
// every device has (Shader, Matrix, ...) and those that only GLSL extensions reach are not named.
std::vector<std::string> zelCapabilitiesTheDeviceLacks(const std::vector<SpvCapability>& declared);
