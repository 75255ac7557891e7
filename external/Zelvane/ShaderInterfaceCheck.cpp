// The interfaces of a pipeline's shaders, reflected from their SPIR-V through SPIRV-Cross's C
// interface, checked against the pipeline's configuration and the device's enabled features.
// Vulkan leaves a pipeline whose layout or vertex input does not fit its shaders undefined (the
// validation layer reports it, drivers may crash at the first draw), and does not allow a shader
// module that needs a feature the device lacks, so such a build is refused before it reaches
// Vulkan.
#include "ZelvaneShaderCapabilities.h"
#include "ZelvaneShaderCompilation.h"
#include "ZelvaneShaderInterfaceCheck.h"

#include <spirv_cross_c.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <type_traits>

namespace {

// A descriptor (or array of descriptors) that the shader uses.
struct ShaderDescriptor {
  std::string name;
  uint32_t set = 0;
  uint32_t binding = 0;
  uint32_t count = 1;  // 0 when the array's size is not known from the shader alone
  // The descriptor types that can back it; the first is the one named in reports.
  std::vector<VkDescriptorType> acceptedTypes;
};

// A stage input with every location it takes (matrix columns and array elements take one each).
struct ShaderInput {
  std::string name;
  std::vector<uint32_t> locations;
};

// What the check needs to know of one stage.
struct StageInterface {
  std::vector<SpvCapability> capabilities;
  std::vector<ShaderDescriptor> descriptors;
  std::vector<std::string> pushConstantBlocks;
  std::vector<ShaderInput> inputs;
};

struct SpvcContextDeleter {
  void operator()(spvc_context context) const { spvc_context_destroy(context); }
};
using SpvcContext = std::unique_ptr<std::remove_pointer_t<spvc_context>, SpvcContextDeleter>;

const char* descriptorTypeName(VkDescriptorType type) {
  switch (type) {
    case VK_DESCRIPTOR_TYPE_SAMPLER: return "VK_DESCRIPTOR_TYPE_SAMPLER";
    case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER: return "VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER";
    case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE: return "VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE";
    case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE: return "VK_DESCRIPTOR_TYPE_STORAGE_IMAGE";
    case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER: return "VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER";
    case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: return "VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER";
    case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER: return "VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER";
    case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER: return "VK_DESCRIPTOR_TYPE_STORAGE_BUFFER";
    case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC: return "VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC";
    case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC: return "VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC";
    case VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT: return "VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT";
    case VK_DESCRIPTOR_TYPE_INLINE_UNIFORM_BLOCK: return "VK_DESCRIPTOR_TYPE_INLINE_UNIFORM_BLOCK";
    case VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR: return "VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR";
    default: return nullptr;
  }
}

std::string describeDescriptorType(VkDescriptorType type) {
  const char* name = descriptorTypeName(type);
  return name != nullptr ? name : std::to_string(static_cast<int32_t>(type));
}

// The stage bits by name, joined with " | "; "none" for no bits.
std::string describeStageFlags(VkShaderStageFlags flags) {
  static const std::pair<VkShaderStageFlagBits, const char*> names[] = {
      {VK_SHADER_STAGE_VERTEX_BIT, "VK_SHADER_STAGE_VERTEX_BIT"},
      {VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, "VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT"},
      {VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, "VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT"},
      {VK_SHADER_STAGE_GEOMETRY_BIT, "VK_SHADER_STAGE_GEOMETRY_BIT"},
      {VK_SHADER_STAGE_FRAGMENT_BIT, "VK_SHADER_STAGE_FRAGMENT_BIT"},
      {VK_SHADER_STAGE_COMPUTE_BIT, "VK_SHADER_STAGE_COMPUTE_BIT"},
  };
  std::string text;
  VkShaderStageFlags unnamed = flags;
  for (const auto& [bit, name] : names) {
    if ((flags & bit) != 0) {
      text += (text.empty() ? "" : " | ") + std::string(name);
      unnamed &= ~static_cast<VkShaderStageFlags>(bit);
    }
  }
  if (unnamed != 0) {
    std::ostringstream hex;
    hex << "0x" << std::hex << unnamed;
    text += (text.empty() ? "" : " | ") + hex.str();
  }
  return text.empty() ? "none" : text;
}

// The numbers in ascending order, separated by ", ".
std::string joinSorted(std::vector<uint32_t> numbers) {
  std::sort(numbers.begin(), numbers.end());
  std::string text;
  for (const uint32_t number : numbers) {
    text += (text.empty() ? "" : ", ") + std::to_string(number);
  }
  return text;
}

std::string bindingNumbers(const std::vector<VkDescriptorSetLayoutBinding>& bindings) {
  std::vector<uint32_t> numbers;
  for (const VkDescriptorSetLayoutBinding& binding : bindings) {
    numbers.push_back(binding.binding);
  }
  return joinSorted(numbers);
}

std::string attributeLocations(const std::vector<VkVertexInputAttributeDescription>& attributes) {
  std::vector<uint32_t> locations;
  for (const VkVertexInputAttributeDescription& attribute : attributes) {
    locations.push_back(attribute.location);
  }
  return joinSorted(locations);
}

// The descriptor types that can back a resource of SPIRV-Cross's kind (image kinds over a
// buffer dimension are texel buffers); empty for kinds that are no descriptors.
std::vector<VkDescriptorType> acceptedDescriptorTypes(spvc_resource_type kind, bool texelBuffer) {
  switch (kind) {
    case SPVC_RESOURCE_TYPE_UNIFORM_BUFFER:
      return {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
              VK_DESCRIPTOR_TYPE_INLINE_UNIFORM_BLOCK};
    case SPVC_RESOURCE_TYPE_STORAGE_BUFFER:
      return {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC};
    case SPVC_RESOURCE_TYPE_STORAGE_IMAGE:
      return {texelBuffer ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE};
    case SPVC_RESOURCE_TYPE_SAMPLED_IMAGE:
      return {texelBuffer ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER};
    case SPVC_RESOURCE_TYPE_SEPARATE_IMAGE:
      if (texelBuffer) {
        return {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER};
      }
      return {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER};
    case SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS:
      return {VK_DESCRIPTOR_TYPE_SAMPLER, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER};
    case SPVC_RESOURCE_TYPE_SUBPASS_INPUT: return {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT};
    case SPVC_RESOURCE_TYPE_ACCELERATION_STRUCTURE: return {VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR};
    default: return {};
  }
}

// The number of elements of the type's arrays; 1 for no array, 0 when a size is not a literal
// in the shader (a runtime or specialisation-constant size).
uint32_t arrayElementCount(spvc_type type) {
  uint32_t count = 1;
  for (unsigned dimension = 0; dimension < spvc_type_get_num_array_dimensions(type); ++dimension) {
    if (!spvc_type_array_dimension_is_literal(type, dimension)) {
      return 0;
    }
    count *= spvc_type_get_array_dimension(type, dimension);
  }
  return count;
}

const spvc_reflected_resource* resourceList(spvc_resources resources, spvc_resource_type kind, size_t& count) {
  const spvc_reflected_resource* list = nullptr;
  count = 0;
  spvc_resources_get_resource_list_for_type(resources, kind, &list, &count);
  return list;
}

void reflectDescriptors(spvc_compiler compiler, spvc_resources used, StageInterface& stage) {
  static const spvc_resource_type kinds[] = {
      SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, SPVC_RESOURCE_TYPE_STORAGE_BUFFER,   SPVC_RESOURCE_TYPE_STORAGE_IMAGE,
      SPVC_RESOURCE_TYPE_SAMPLED_IMAGE,  SPVC_RESOURCE_TYPE_SEPARATE_IMAGE,   SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS,
      SPVC_RESOURCE_TYPE_SUBPASS_INPUT,  SPVC_RESOURCE_TYPE_ACCELERATION_STRUCTURE,
  };
  for (const spvc_resource_type kind : kinds) {
    size_t count = 0;
    const spvc_reflected_resource* list = resourceList(used, kind, count);
    for (size_t index = 0; index < count; ++index) {
      const spvc_reflected_resource& resource = list[index];
      const spvc_type type = spvc_compiler_get_type_handle(compiler, resource.type_id);
      const bool texelBuffer =
          (kind == SPVC_RESOURCE_TYPE_STORAGE_IMAGE || kind == SPVC_RESOURCE_TYPE_SAMPLED_IMAGE ||
           kind == SPVC_RESOURCE_TYPE_SEPARATE_IMAGE) &&
          spvc_type_get_image_dimension(type) == SpvDimBuffer;
      ShaderDescriptor descriptor;
      descriptor.name = resource.name;
      descriptor.set = spvc_compiler_get_decoration(compiler, resource.id, SpvDecorationDescriptorSet);
      descriptor.binding = spvc_compiler_get_decoration(compiler, resource.id, SpvDecorationBinding);
      descriptor.count = arrayElementCount(type);
      descriptor.acceptedTypes = acceptedDescriptorTypes(kind, texelBuffer);
      stage.descriptors.push_back(descriptor);
    }
  }
  size_t count = 0;
  const spvc_reflected_resource* blocks = resourceList(used, SPVC_RESOURCE_TYPE_PUSH_CONSTANT, count);
  for (size_t index = 0; index < count; ++index) {
    stage.pushConstantBlocks.push_back(blocks[index].name);
  }
}

// The stage's inputs in its entry point's interface (SPIRV-Cross lists built-ins such as
// gl_VertexIndex apart: they have no location). A 64-bit three- or four-component vector takes
// two locations, which one vertex attribute supplies, so only its first is counted.
void reflectInputs(spvc_compiler compiler, spvc_resources declared, StageInterface& stage) {
  size_t count = 0;
  const spvc_reflected_resource* list = resourceList(declared, SPVC_RESOURCE_TYPE_STAGE_INPUT, count);
  for (size_t index = 0; index < count; ++index) {
    const spvc_reflected_resource& resource = list[index];
    const spvc_type type = spvc_compiler_get_type_handle(compiler, resource.type_id);
    const uint32_t step = spvc_type_get_bit_width(type) == 64 && spvc_type_get_vector_size(type) > 2 ? 2 : 1;
    const uint32_t slots = spvc_type_get_columns(type) * std::max(arrayElementCount(type), 1u);
    ShaderInput input{resource.name, {}};
    const uint32_t first = spvc_compiler_get_decoration(compiler, resource.id, SpvDecorationLocation);
    for (uint32_t slot = 0; slot < slots; ++slot) {
      input.locations.push_back(first + slot * step);
    }
    stage.inputs.push_back(input);
  }
}

// Reflects the SPIR-V; nothing, with SPIRV-Cross's reason in error, when it cannot.
std::optional<StageInterface> reflectStage(const std::vector<uint32_t>& spirv, std::string& error) {
  spvc_context rawContext = nullptr;
  if (spvc_context_create(&rawContext) != SPVC_SUCCESS) {
    error = "SPIRV-Cross could not create its context";
    return std::nullopt;
  }
  const SpvcContext context(rawContext);
  // Errors are read from the context; the default handler would also print them to stderr.
  spvc_context_set_error_callback(context.get(), [](void*, const char*) {}, nullptr);
  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  spvc_resources declared = nullptr;
  spvc_set active = nullptr;
  spvc_resources used = nullptr;
  if (spvc_context_parse_spirv(context.get(), spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(context.get(), SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                   &compiler) != SPVC_SUCCESS ||
      spvc_compiler_create_shader_resources(compiler, &declared) != SPVC_SUCCESS ||
      spvc_compiler_get_active_interface_variables(compiler, &active) != SPVC_SUCCESS ||
      spvc_compiler_create_shader_resources_for_active_variables(compiler, &used, active) != SPVC_SUCCESS) {
    error = spvc_context_get_last_error_string(context.get());
    return std::nullopt;
  }
  StageInterface stage;
  const SpvCapability* capabilities = nullptr;
  size_t capabilityCount = 0;
  spvc_compiler_get_declared_capabilities(compiler, &capabilities, &capabilityCount);
  stage.capabilities.assign(capabilities, capabilities + capabilityCount);
  reflectDescriptors(compiler, used, stage);
  reflectInputs(compiler, declared, stage);
  return stage;
}

std::string descriptorLabel(const ShaderDescriptor& descriptor) {
  return "Descriptor[set " + std::to_string(descriptor.set) + ", binding " + std::to_string(descriptor.binding) +
         "] \"" + descriptor.name + "\" (" + describeDescriptorType(descriptor.acceptedTypes.front()) + "): ";
}

// What is wrong with one descriptor the shader uses; empty when the configuration fits it.
std::string descriptorMismatch(const ShaderDescriptor& descriptor, const ZelPipelineConfig& config,
                               VkShaderStageFlagBits stage) {
  const std::string label = descriptorLabel(descriptor);
  if (descriptor.set != 0) {
    return label + "the pipeline has descriptor set 0 only";
  }
  const std::vector<VkDescriptorSetLayoutBinding>& bindings = config.descriptorLayoutBindings;
  const auto binding = std::find_if(bindings.begin(), bindings.end(), [&](const VkDescriptorSetLayoutBinding& b) {
    return b.binding == descriptor.binding;
  });
  const std::string configured = "the configuration's binding " + std::to_string(descriptor.binding);
  if (binding == bindings.end()) {
    return label + "the configuration's set layout has no binding " + std::to_string(descriptor.binding) +
           (bindings.empty() ? " (it has no bindings)" : " (its bindings: " + bindingNumbers(bindings) + ")");
  }
  const auto& accepted = descriptor.acceptedTypes;
  if (std::find(accepted.begin(), accepted.end(), binding->descriptorType) == accepted.end()) {
    return label + configured + " is " + describeDescriptorType(binding->descriptorType);
  }
  if ((binding->stageFlags & stage) == 0) {
    return label + configured + " is for the stages " + describeStageFlags(binding->stageFlags) + ", without " +
           describeStageFlags(stage);
  }
  if (binding->descriptorCount < descriptor.count) {
    return label + "the shader uses " + std::to_string(descriptor.count) + " descriptors, " + configured +
           " holds " + std::to_string(binding->descriptorCount);
  }
  return {};
}

std::string inputMismatch(const ShaderInput& input, const ZelPipelineConfig& config) {
  const std::vector<VkVertexInputAttributeDescription>& attributes = config.inputAttributeDescriptions;
  for (const uint32_t location : input.locations) {
    const bool supplied = std::any_of(attributes.begin(), attributes.end(), [&](const auto& attribute) {
      return attribute.location == location;
    });
    if (!supplied) {
      return "Input[location " + std::to_string(location) + "] \"" + input.name +
             "\": no vertex attribute of the configuration supplies it" +
             (attributes.empty() ? " (it has none)"
                                 : " (its attribute locations: " + attributeLocations(attributes) + ")");
    }
  }
  return {};
}

std::vector<std::string> stageMismatches(const StageInterface& interface, const ZelPipelineConfig& config,
                                         VkShaderStageFlagBits stage) {
  std::vector<std::string> mismatches;
  for (const ShaderDescriptor& descriptor : interface.descriptors) {
    std::string mismatch = descriptorMismatch(descriptor, config, stage);
    if (!mismatch.empty()) {
      mismatches.push_back(std::move(mismatch));
    }
  }
  for (const std::string& block : interface.pushConstantBlocks) {
    mismatches.push_back("Push constants \"" + block + "\": the pipeline layout has no push constant range");
  }
  if (stage == VK_SHADER_STAGE_VERTEX_BIT) {
    for (const ShaderInput& input : interface.inputs) {
      std::string mismatch = inputMismatch(input, config);
      if (!mismatch.empty()) {
        mismatches.push_back(std::move(mismatch));
      }
    }
  }
  return mismatches;
}

// Prints, in the compiler's block form, what the shader does not match, when there is anything.
void printMismatchBlock(const std::string& name, const std::string& kind, const char* matched,
                        const std::vector<std::string>& mismatches) {
  if (mismatches.empty()) {
    return;
  }
  std::cout << "\nERROR:   Failed to match shader[" << name << "] of kind[" << kind << "] with " << matched;
  for (const std::string& mismatch : mismatches) {
    std::cout << "\n         " << mismatch;
  }
  std::cout << std::endl;
}

// Checks one stage and prints its blocks: the capabilities the device lacks first, then what
// the configuration does not hold.
bool stageMatches(const ZelPipelineConfig& config, const std::string& name, const std::vector<uint32_t>& spirv,
                  VkShaderStageFlagBits stage) {
  const std::string kind = zelGlslangStageName(zelGlslangStage(stage));
  std::string error;
  const std::optional<StageInterface> interface = reflectStage(spirv, error);
  if (!interface) {
    std::cout << "\nERROR:   Failed to reflect shader[" << name << "] of kind[" << kind << "]"
              << "\n         Reason[" << error << "]" << std::endl;
    return false;
  }
  const std::vector<std::string> lacking = zelCapabilitiesTheDeviceLacks(interface->capabilities);
  const std::vector<std::string> mismatches = stageMismatches(*interface, config, stage);
  printMismatchBlock(name, kind, "the device's enabled features", lacking);
  printMismatchBlock(name, kind, "its pipeline configuration", mismatches);
  return lacking.empty() && mismatches.empty();
}

}  // namespace

bool zelShadersMatchConfigAndDevice(const ZelPipelineConfig& config, const std::string& vertexName,
                                    const std::vector<uint32_t>& vertexSpirv, const std::string& fragmentName,
                                    const std::vector<uint32_t>& fragmentSpirv) {
  const bool vertexMatches = stageMatches(config, vertexName, vertexSpirv, VK_SHADER_STAGE_VERTEX_BIT);
  const bool fragmentMatches = stageMatches(config, fragmentName, fragmentSpirv, VK_SHADER_STAGE_FRAGMENT_BIT);
  return vertexMatches && fragmentMatches;
}
