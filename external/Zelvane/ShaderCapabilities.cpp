// Which SPIR-V capabilities a shader may declare on the device the framework was handed.
#include "ZelvaneShaderCapabilities.h"
#include "ZelvaneState.h"

#include <algorithm>
#include <optional>

namespace {

// A capability and the device feature it needs. shaderDrawParameters, the one feature here
// outside VkPhysicalDeviceFeatures, has no member: the caller tells it apart.
struct CapabilityNeed {
  SpvCapability capability;
  const char* capabilityName;
  const char* featureName;
  VkBool32 VkPhysicalDeviceFeatures::*feature;
};

#define ZEL_CORE_FEATURE_NEED(capability, feature) \
  { SpvCapability##capability, #capability, #feature, &VkPhysicalDeviceFeatures::feature }

// Every capability that a core feature enables, and those beyond the core features that plain
// GLSL (no extension) reaches in vertex and fragment shaders.
const CapabilityNeed kCapabilityNeeds[] = {
    ZEL_CORE_FEATURE_NEED(Geometry, geometryShader),
    ZEL_CORE_FEATURE_NEED(Tessellation, tessellationShader),
    ZEL_CORE_FEATURE_NEED(Float64, shaderFloat64),
    ZEL_CORE_FEATURE_NEED(Int64, shaderInt64),
    ZEL_CORE_FEATURE_NEED(Int16, shaderInt16),
    ZEL_CORE_FEATURE_NEED(TessellationPointSize, shaderTessellationAndGeometryPointSize),
    ZEL_CORE_FEATURE_NEED(GeometryPointSize, shaderTessellationAndGeometryPointSize),
    ZEL_CORE_FEATURE_NEED(ImageGatherExtended, shaderImageGatherExtended),
    ZEL_CORE_FEATURE_NEED(StorageImageMultisample, shaderStorageImageMultisample),
    ZEL_CORE_FEATURE_NEED(ImageMSArray, shaderStorageImageMultisample),
    ZEL_CORE_FEATURE_NEED(UniformBufferArrayDynamicIndexing, shaderUniformBufferArrayDynamicIndexing),
    ZEL_CORE_FEATURE_NEED(SampledImageArrayDynamicIndexing, shaderSampledImageArrayDynamicIndexing),
    ZEL_CORE_FEATURE_NEED(StorageBufferArrayDynamicIndexing, shaderStorageBufferArrayDynamicIndexing),
    ZEL_CORE_FEATURE_NEED(StorageImageArrayDynamicIndexing, shaderStorageImageArrayDynamicIndexing),
    ZEL_CORE_FEATURE_NEED(ClipDistance, shaderClipDistance),
    ZEL_CORE_FEATURE_NEED(CullDistance, shaderCullDistance),
    ZEL_CORE_FEATURE_NEED(ImageCubeArray, imageCubeArray),
    ZEL_CORE_FEATURE_NEED(SampledCubeArray, imageCubeArray),
    ZEL_CORE_FEATURE_NEED(SampleRateShading, sampleRateShading),
    ZEL_CORE_FEATURE_NEED(InterpolationFunction, sampleRateShading),
    ZEL_CORE_FEATURE_NEED(SparseResidency, shaderResourceResidency),
    ZEL_CORE_FEATURE_NEED(MinLod, shaderResourceMinLod),
    ZEL_CORE_FEATURE_NEED(StorageImageReadWithoutFormat, shaderStorageImageReadWithoutFormat),
    ZEL_CORE_FEATURE_NEED(StorageImageWriteWithoutFormat, shaderStorageImageWriteWithoutFormat),
    ZEL_CORE_FEATURE_NEED(MultiViewport, multiViewport),
    {SpvCapabilityDrawParameters, "DrawParameters", "shaderDrawParameters", nullptr},
};

#undef ZEL_CORE_FEATURE_NEED

// Whether the device has the feature the capability needs; nothing when the caller has not said.
std::optional<bool> featureEnabled(const CapabilityNeed& need) {
  if (need.feature == nullptr) {
    return mShaderDrawParametersEnabled;
  }
  if (!mEnabledDeviceFeatures) {
    return std::nullopt;
  }
  return (*mEnabledDeviceFeatures).*(need.feature) == VK_TRUE;
}

std::string lackingLine(const CapabilityNeed& need) {
  return "Capability[" + std::string(need.capabilityName) + "]: needs the device feature " + need.featureName +
         ", which is not enabled";
}

}  // namespace

std::vector<std::string> zelCapabilitiesTheDeviceLacks(const std::vector<SpvCapability>& declared) {
  std::vector<std::string> lacking;
  for (const SpvCapability capability : declared) {
    const auto need = std::find_if(std::begin(kCapabilityNeeds), std::end(kCapabilityNeeds),
                                   [&](const CapabilityNeed& n) { return n.capability == capability; });
    if (need == std::end(kCapabilityNeeds)) {
      continue;
    }
    const std::optional<bool> enabled = featureEnabled(*need);
    if (enabled.has_value() && !*enabled) {
      lacking.push_back(lackingLine(*need));
    }
  }
  return lacking;
}
