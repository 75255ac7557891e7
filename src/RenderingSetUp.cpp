// Rendering set-up of the game over the framework.
#include "RenderingSetUp.h"

#include "Utils.h"

namespace {

// Fills the framework's attachment record: which image, its format and usage, and the value it is
// cleared to.
ZelSwapchainImageDetails imageDetails(VkImage image, VkFormat format, VkImageUsageFlags usage,
                                      VkClearValue clearValue) {
  ZelSwapchainImageDetails details;
  details.imageHandle = image;
  details.imageFormat = format;
  details.imageUsage = usage;
  details.clearValue = clearValue;
  return details;
}

// The scene objects bind their vertex records twice: positions through binding 0, colours
// (at byte 12 of the same 36-byte records) through binding 1.
void useTwoBindingVertexInput(ZelPipelineConfig& config) {
  // Both bindings step 36 bytes per vertex over the same records, so vertex 2's position is read
  // at bytes 72 to 83 and its colour at bytes 84 to 95.
  config.inputBufferBindings = {{0, 36, VK_VERTEX_INPUT_RATE_VERTEX}, {1, 36, VK_VERTEX_INPUT_RATE_VERTEX}};
  config.inputAttributeDescriptions = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 1, VK_FORMAT_R32G32B32_SFLOAT, 12}};
}

// Position, colour and normal of one 36-byte vertex record.
void useOneBindingVertexInput(ZelPipelineConfig& config) {
  // Three 12-byte vec3 attributes at offsets 0, 12 and 24 fill the 36-byte stride exactly, at
  // locations 0, 1 and 2.
  config.inputBufferBindings = {{0, 36, VK_VERTEX_INPUT_RATE_VERTEX}};
  config.inputAttributeDescriptions = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                       {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12},
                                       {2, 0, VK_FORMAT_R32G32B32_SFLOAT, 24}};
}

// Builds one pipeline description; every variant shares shaders, vertex layout and bindings and
// differs only in polygon and cull mode, with alpha blending off for all.
ZelPipelineConfig pipelineConfig(const std::string& vertexShaderPath, const std::string& fragmentShaderPath,
                                 bool twoBindings, VkPolygonMode polygonMode, VkCullModeFlags cullMode,
                                 const std::vector<VkDescriptorSetLayoutBinding>& bindings) {
  ZelPipelineConfig config;
  config.vertexShaderPath = vertexShaderPath.c_str();
  config.fragmentShaderPath = fragmentShaderPath.c_str();
  if (twoBindings) {
    useTwoBindingVertexInput(config);
  } else {
    useOneBindingVertexInput(config);
  }
  config.polygonMode = polygonMode;
  config.cullMode = cullMode;
  config.descriptorLayoutBindings = bindings;
  config.enableAlphaBlending = false;
  return config;
}

// Builds the four variants of one shader pair: wireframe/back, wireframe/none, fill/none, fill/back.
std::vector<VkPipeline> createPipelineVariants(const std::string& vertexShaderPath,
                                               const std::string& fragmentShaderPath, bool twoBindings,
                                               const std::vector<VkDescriptorSetLayoutBinding>& bindings) {
  // The order of these entries is the order of the returned handles, which createGamePipelines
  // reads by index 0 to 3.
  const struct {
    VkPolygonMode polygonMode;
    VkCullModeFlags cullMode;
  } variants[] = {
      {VK_POLYGON_MODE_LINE, VK_CULL_MODE_BACK_BIT},
      {VK_POLYGON_MODE_LINE, VK_CULL_MODE_NONE},
      {VK_POLYGON_MODE_FILL, VK_CULL_MODE_NONE},
      {VK_POLYGON_MODE_FILL, VK_CULL_MODE_BACK_BIT},
  };
  std::vector<VkPipeline> pipelines;
  for (const auto& variant : variants) {
    // Each variant is created and appended in table order, so the vector always holds four
    // handles.
    pipelines.push_back(zelCreateGraphicsPipeline(
        pipelineConfig(vertexShaderPath, fragmentShaderPath, twoBindings, variant.polygonMode, variant.cullMode,
                       bindings),
        false));
  }
  return pipelines;
}

}  // namespace

// Builds one framebuffer composition per swapchain image. Colour clears to (0.8, 1, 1); depth
// clears to 1.0, the far end of Vulkan's 0 to 1 depth range.
ZelSwapchainConfig makeSwapchainConfig(const VulkanContext& vulkan, VkImage depthImage, bool depthtest) {
  VkClearValue depth_clear_value{};
  depth_clear_value.depthStencil = {1.0f, 0};
  VkClearValue color_clear_value{};
  color_clear_value.color = {{0.8f, 1.0f, 1.0f, 1.0f}};

  ZelSwapchainConfig swapchain_config;
  swapchain_config.swapchainHandle = vulkan.vk_swapchain;
  // The extent is the one the swapchain was created with, so the attachments and the depth image
  // agree in size.
  swapchain_config.imageExtent = vulkan.swapchain_create_info.imageExtent;
  for (VkImage image : vulkan.swapchain_image_handles) {
    ZelSwapchainFramebufferComposition framebufferComposition;
    framebufferComposition.colorAttachmentImageDetails =
        imageDetails(image, vulkan.swapchain_create_info.imageFormat, vulkan.swapchain_create_info.imageUsage,
                     color_clear_value);
    // Every composition shares the single depth image; without depth testing none has a depth
    // attachment.
    if (depthtest) {
      framebufferComposition.depthAttachmentImageDetails = imageDetails(
          depthImage, VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, depth_clear_value);
    }
    swapchain_config.swapchainImages.push_back(framebufferComposition);
  }
  return swapchain_config;
}

// Bindings 0, 1 and 2, each one uniform buffer visible to the vertex and fragment stages;
// SceneLights supplies the buffers of bindings 1 and 2.
std::vector<VkDescriptorSetLayoutBinding> sceneDescriptorSetLayoutBindings() {
  std::vector<VkDescriptorSetLayoutBinding> descriptor_set_layout_bindings;
  for (uint32_t binding = 0; binding < 3; ++binding) {
    descriptor_set_layout_bindings.push_back({binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                              VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
  }
  return descriptor_set_layout_bindings;
}

GamePipelines createGamePipelines(const std::vector<VkDescriptorSetLayoutBinding>& bindings) {
  GamePipelines pipelines;
  const std::string vertexShaderPath = tovFindFile("assets/shaders_vk/vertex_shader.vert");
  const std::string fragmentShaderPath = tovFindFile("assets/shaders_vk/fragment_shader.frag");
  // The scene pair reads its vertices through two bindings, the Cornell pair through one that also
  // carries a normal.
  const std::vector<VkPipeline> scene = createPipelineVariants(vertexShaderPath, fragmentShaderPath, true, bindings);
  // Each index here and below relies on the variant order in createPipelineVariants; a reordered
  // table would swap the modes without any error.
  pipelines.custom_teapot_pipeline_wireframe_back = scene[0];
  pipelines.custom_teapot_pipeline_wireframe_no_culling = scene[1];
  pipelines.custom_teapot_pipeline_no_culling = scene[2];
  pipelines.custom_teapot_pipeline_back = scene[3];

  const std::string vertexShaderPathCornell = tovFindFile("assets/shaders_vk/cornell_vertex_shader.vert");
  const std::string fragmentShaderPathCornell = tovFindFile("assets/shaders_vk/cornell_fragment_shader.frag");
  const std::vector<VkPipeline> cornell =
      createPipelineVariants(vertexShaderPathCornell, fragmentShaderPathCornell, false, bindings);
  pipelines.custom_cornell_pipeline_wireframe_back_cornell = cornell[0];
  pipelines.custom_cornell_pipeline_wireframe_no_culling = cornell[1];
  pipelines.custom_cornell_pipeline_no_culling = cornell[2];
  pipelines.custom_cornell_pipeline_back = cornell[3];
  return pipelines;
}

// Each of the eight handles appears exactly once, so main destroys every pipeline once.
std::vector<VkPipeline> pipelinesInDestructionOrder(const GamePipelines& pipelines) {
  return {pipelines.custom_teapot_pipeline_no_culling,        pipelines.custom_teapot_pipeline_wireframe_no_culling,
          pipelines.custom_teapot_pipeline_wireframe_back,    pipelines.custom_teapot_pipeline_back,
          pipelines.custom_cornell_pipeline_back,             pipelines.custom_cornell_pipeline_no_culling,
          pipelines.custom_cornell_pipeline_wireframe_no_culling,
          pipelines.custom_cornell_pipeline_wireframe_back_cornell};
}

// With cullMode 0 or 1 the wireframe flag picks line or fill; any other value returns current
// unchanged, so while cullModeSelection is 2 a toggle of F1 does not change the drawn pipeline
// until F2 steps on to 0.
VkPipeline selectCornellPipeline(const GamePipelines& pipelines, VkPipeline current, bool wireframe,
                                 int32_t cullMode) {
  if (cullMode == 0) {
    return wireframe ? pipelines.custom_cornell_pipeline_wireframe_no_culling
                     : pipelines.custom_cornell_pipeline_no_culling;
  }
  if (cullMode == 1) {
    return wireframe ? pipelines.custom_cornell_pipeline_wireframe_back_cornell : pipelines.custom_cornell_pipeline_back;
  }
  return current;
}

// Compares handles one by one; the fill/no-culling Cornell pipeline and any handle not listed all
// map to the fill/no-culling scene pipeline.
VkPipeline scenePipelineFor(const GamePipelines& pipelines, VkPipeline selectedCornell) {
  if (selectedCornell == pipelines.custom_cornell_pipeline_wireframe_back_cornell) {
    return pipelines.custom_teapot_pipeline_wireframe_back;
  }
  if (selectedCornell == pipelines.custom_cornell_pipeline_wireframe_no_culling) {
    return pipelines.custom_teapot_pipeline_wireframe_no_culling;
  }
  if (selectedCornell == pipelines.custom_cornell_pipeline_back) {
    return pipelines.custom_teapot_pipeline_back;
  }
  return pipelines.custom_teapot_pipeline_no_culling;
}

VkDescriptorPool createSceneDescriptorPool(VkDevice vk_device) {
  // At most 20 sets and 30 uniform-buffer descriptors in all; at 3 descriptors per scene set, the
  // descriptors run out after 10 sets.
  const VkDescriptorPoolSize pool_sizes = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 30};
  VkDescriptorPoolCreateInfo descriptor_pool_create_info{};
  descriptor_pool_create_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  // Without the free-descriptor-set flag, sets from this pool cannot be freed one by one, only all
  // together by resetting or destroying the pool.
  descriptor_pool_create_info.flags = 0;
  descriptor_pool_create_info.maxSets = 20;
  descriptor_pool_create_info.poolSizeCount = 1;
  descriptor_pool_create_info.pPoolSizes = &pool_sizes;
  VkDescriptorPool vk_descriptor_pool = VK_NULL_HANDLE;
  const VkResult result = vkCreateDescriptorPool(vk_device, &descriptor_pool_create_info, nullptr, &vk_descriptor_pool);
  ZEL_REPORT_VK_STATUS(result);
  // Negative VkResult values are errors; positive ones are non-error statuses and pass.
  if (result < 0) {
    ZEL_REPORT_FATAL("Failed to create the descriptor pool of the scene objects.");
  }
  return vk_descriptor_pool;
}

VkDescriptorSetLayout createSceneDescriptorSetLayout(VkDevice vk_device,
                                                     const std::vector<VkDescriptorSetLayoutBinding>& bindings) {
  VkDescriptorSetLayoutCreateInfo descriptor_set_layout_create_info{};
  descriptor_set_layout_create_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  descriptor_set_layout_create_info.flags = 0;
  // The count comes from the vector, so the layout has the same three bindings the pipelines were
  // built with.
  descriptor_set_layout_create_info.bindingCount = static_cast<uint32_t>(bindings.size());
  descriptor_set_layout_create_info.pBindings = bindings.data();
  VkDescriptorSetLayout vk_descriptor_set_layout = VK_NULL_HANDLE;
  const VkResult result =
      vkCreateDescriptorSetLayout(vk_device, &descriptor_set_layout_create_info, nullptr, &vk_descriptor_set_layout);
  ZEL_REPORT_VK_STATUS(result);
  if (result < 0) {
    ZEL_REPORT_FATAL("Failed to create the descriptor set layout of the scene objects.");
  }
  return vk_descriptor_set_layout;
}
