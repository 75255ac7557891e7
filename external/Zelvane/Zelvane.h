// Zelvane: a small Vulkan rendering framework over a caller-made device and swapchain.
// This is the framework's one public header.
#pragma once

#include <vulkan/vulkan.h>
#ifndef GLFW_INCLUDE_VULKAN
#define GLFW_INCLUDE_VULKAN
#endif
#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Reports, result names and required instance extensions
// ---------------------------------------------------------------------------

// The source file's name without its directories.
const char* zelSourceFileName(const char* path);

// Writes " (in <file> at line #<line>)" to the stream.
std::ostream& zelWriteLocationSuffix(std::ostream& stream, const char* file, int line);

// The enumerator's name for the results the framework knows, else the value's decimal text.
// The decimal text lives in one shared string that the next unknown value overwrites.
const char* zelResultToString(VkResult result);

// The instance extensions the framework needs; sets count to their number.
const char** zelGetRequiredInstanceExtensions(uint32_t* count);

// Writes the error line, terminates GLFW and throws std::runtime_error with the bare message.
#define ZEL_REPORT_FATAL(message)                                                  \
  do {                                                                             \
    std::cout << "ERROR:   " << message;                                           \
    zelWriteLocationSuffix(std::cout, __FILE__, __LINE__) << std::endl;            \
    glfwTerminate();                                                               \
    std::stringstream ss;                                                          \
    ss << message;                                                                 \
    throw std::runtime_error(ss.str());                                            \
  } while (false)

// The flushed error line of a failed Vulkan result; used by the two result reports below.
#define ZEL_WRITE_VK_ERROR_LINE(result)                                            \
  do {                                                                             \
    std::cout << "ERROR:   Vulkan operation was not successful with error code "   \
              << zelResultToString(result);                                        \
    zelWriteLocationSuffix(std::cout, __FILE__, __LINE__) << std::endl;            \
  } while (false)

// Reports a negative result as an error line; other results write nothing.
#define ZEL_REPORT_VK_FAILURE(result)                                              \
  do {                                                                             \
    const VkResult zelReportedResult = (result);                                   \
    if (zelReportedResult < 0) {                                                   \
      ZEL_WRITE_VK_ERROR_LINE(zelReportedResult);                                  \
    }                                                                              \
  } while (false)

// Reports every result: errors as error lines, the rest as unflushed status lines.
#define ZEL_REPORT_VK_STATUS(result)                                               \
  do {                                                                             \
    const VkResult zelReportedResult = (result);                                   \
    if (zelReportedResult < 0) {                                                   \
      ZEL_WRITE_VK_ERROR_LINE(zelReportedResult);                                  \
    } else {                                                                       \
      std::cout << "CHECK:   Vulkan operation returned status code: "              \
                << zelResultToString(zelReportedResult);                           \
      zelWriteLocationSuffix(std::cout, __FILE__, __LINE__) << '\n';               \
    }                                                                              \
  } while (false)

#define ZEL_REPORT_WARNING(message)                                                \
  do {                                                                             \
    std::cout << "WARNING: " << message;                                           \
    zelWriteLocationSuffix(std::cout, __FILE__, __LINE__) << std::endl;            \
  } while (false)

#define ZEL_REPORT_LOG(message)                                                    \
  do {                                                                             \
    std::cout << "LOG:     " << message;                                           \
    zelWriteLocationSuffix(std::cout, __FILE__, __LINE__) << std::endl;            \
  } while (false)

// ---------------------------------------------------------------------------
// Swapchain configuration
// ---------------------------------------------------------------------------

// One attachment of one framebuffer; a null image handle means the attachment is absent.
// A usage with VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT makes it a depth attachment.
struct ZelSwapchainImageDetails {
  VkImage imageHandle = VK_NULL_HANDLE;
  VkFormat imageFormat = VK_FORMAT_UNDEFINED;
  VkImageUsageFlags imageUsage = 0;
  VkClearValue clearValue = {};
};

// The attachments of one swapchain image's framebuffer.
struct ZelSwapchainFramebufferComposition {
  ZelSwapchainImageDetails colorAttachmentImageDetails;
  ZelSwapchainImageDetails depthAttachmentImageDetails;
};

// What the caller hands to zelInitFramework: one composition per swapchain image, in the
// swapchain's image order.
struct ZelSwapchainConfig {
  VkSwapchainKHR swapchainHandle = VK_NULL_HANDLE;
  VkExtent2D imageExtent = {0, 0};
  std::vector<ZelSwapchainFramebufferComposition> swapchainImages;
};

// ---------------------------------------------------------------------------
// Set-up, teardown and frame cycle
// ---------------------------------------------------------------------------

// Checks the handles and the configuration (fatal on the first fault) and sets up the debug
// messenger, render pass, framebuffers, one frame's synchronisation objects, the default
// pipeline and the command pool. The queue must come from queue family 0. Returns true.
bool zelInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, const ZelSwapchainConfig& swapchainConfig);

bool zelIsInitialized();

// Tells the framework which optional core features the device handed to zelInitFramework was
// created with: the VkPhysicalDeviceFeatures of its VkDeviceCreateInfo. From then on a pipeline
// whose shader declares a SPIR-V capability that needs a feature not enabled here
// (gl_ClipDistance needs shaderClipDistance, a double shaderFloat64, ...) is refused like a
// shader that does not compile. Until the caller tells it, and again after zelDestroyFramework,
// the framework checks no capability: shaders reach Vulkan, whose own checks stand. What is told
// lasts until zelDestroyFramework, so tell it before zelInitFramework or before the first
// pipeline. This form leaves draw parameters (gl_DrawID, gl_BaseVertex, gl_BaseInstance)
// unchecked: their feature, shaderDrawParameters, lies outside VkPhysicalDeviceFeatures.
void zelSetEnabledDeviceFeatures(const VkPhysicalDeviceFeatures& features);

// The same, and also whether the device may run shaders with draw parameters: VK_TRUE when it
// was created with shaderDrawParameters (VkPhysicalDeviceVulkan11Features or
// VkPhysicalDeviceShaderDrawParametersFeatures) or with the VK_KHR_shader_draw_parameters
// extension. With VK_FALSE such shaders are refused too.
void zelSetEnabledDeviceFeatures(const VkPhysicalDeviceFeatures& features, VkBool32 shaderDrawParameters);

// Waits for the device and releases everything zelInitFramework made; the caller's handles stay.
void zelDestroyFramework();

// Writes each validation message as one line preceded by an empty line; never aborts the call.
VKAPI_ATTR VkBool32 VKAPI_CALL zelDebugUtilsMessengerCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                              VkDebugUtilsMessageTypeFlagsEXT types,
                                                              const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                              void* userData);

// Waits for the previous frame, acquires the next image and queues the wait for it.
// Returns the seconds the thread was held up.
double zelWaitForSwapchainImage();

// Begins a fresh command buffer inside the render pass on the acquired image's framebuffer.
void zelStartRecordingCommands();

// Ends the render pass and the command buffer and submits it.
void zelEndRecordingCommands();

// Signals the frame's completion and presents the acquired image.
void zelPresentSwapchainImage();

uint32_t zelGetCurrentSwapchainImageIndex();
size_t zelGetFramebufferCount();
size_t zelGetClearValueListCount();
VkFramebuffer zelGetFramebuffer(uint32_t index);
VkFramebuffer zelGetCurrentFramebuffer();
VkRenderPass zelGetRenderPass();

// The command buffer of the latest zelStartRecordingCommands, still returned after it was submitted.
VkCommandBuffer zelGetCurrentCommandBuffer();
VkPipeline zelGetDefaultPipeline();
VkDevice zelGetDevice();

// ---------------------------------------------------------------------------
// Graphics pipelines and hot reload
// ---------------------------------------------------------------------------

// One graphics pipeline as the caller describes it. The shader fields hold file paths, or GLSL
// source text when the pipeline is created with shadersFromMemory. polygonMode and cullMode
// have no default: every caller sets both.
struct ZelPipelineConfig {
  const char* vertexShaderPath = nullptr;
  const char* fragmentShaderPath = nullptr;
  std::vector<VkVertexInputBindingDescription> inputBufferBindings;
  std::vector<VkVertexInputAttributeDescription> inputAttributeDescriptions;
  VkPolygonMode polygonMode;
  VkCullModeFlags cullMode;
  std::vector<VkDescriptorSetLayoutBinding> descriptorLayoutBindings;
  bool enableAlphaBlending = false;
};

// Builds a graphics pipeline for subpass 0 of the framework's render pass from two GLSL shaders
// (file paths, or source text with shadersFromMemory). A UTF-8 byte-order mark at the start of
// a shader file is left out; source text is compiled exactly as given. Never returns null: a
// shader that fails to compile is fatal. The returned handle keeps naming its pipeline across
// hot reloads.
VkPipeline zelCreateGraphicsPipeline(const ZelPipelineConfig& config, bool shadersFromMemory = false);

// Destroys the pipeline that currently stands for a handle from zelCreateGraphicsPipeline and
// forgets the handle for hot reload. Its layouts stay until zelDestroyFramework.
void zelDestroyGraphicsPipeline(VkPipeline pipeline);

// The pipeline layout of the pipeline that currently stands for the handle.
VkPipelineLayout zelGetPipelineLayout(VkPipeline pipeline);

// Records binding the descriptor set as set 0 of the pipeline's layout into the current
// command buffer.
void zelBindDescriptorSetToPipeline(VkDescriptorSet descriptorSet, VkPipeline pipeline);

// The pipeline that currently stands for a handle from zelCreateGraphicsPipeline.
VkPipeline zelResolvePipelineAlias(VkPipeline pipeline);

// vkCmdBindPipeline with the pipeline that currently stands for the handle; record binds through
// this so that a reloaded pipeline is the one bound.
void zelCmdBindPipeline(VkCommandBuffer commandBuffer, VkPipelineBindPoint bindPoint, VkPipeline pipeline);

// Rebuilds every pipeline made by zelCreateGraphicsPipeline when the key is released with
// exactly these modifiers. The window's earlier key callback keeps receiving every key event,
// so install it before calling this.
void zelEnableHotReloadKey(GLFWwindow* window, int key, int mods);

// ---------------------------------------------------------------------------
// Device memory, buffers and images
// ---------------------------------------------------------------------------

// Allocates max(size, requirements.size) bytes of the memory type the framework's rule picks
// (the allowed type with a wanted flag on the largest heap) on the framework's device. The
// memory is neither bound nor mapped and not recorded: the caller frees it with vkFreeMemory.
VkDeviceMemory zelAllocateMemory(VkDeviceSize size, const VkMemoryRequirements& requirements,
                                 VkMemoryPropertyFlags properties);

// Buffers whose backing memory the framework allocates, binds at offset 0 and keeps until the
// buffer is destroyed through the destroy function of the same kind.
VkBuffer zelCreateHostCoherentBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage);
VkBuffer zelCreateDeviceLocalBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage);
// A host-coherent buffer created with usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT holding the
// first size bytes of data.
VkBuffer zelCreateHostCoherentBufferWithData(const void* data, VkDeviceSize size, VkBufferUsageFlags usage);
void zelDestroyHostCoherentBufferAndItsBackingMemory(VkBuffer buffer);
void zelDestroyDeviceLocalBufferAndItsBackingMemory(VkBuffer buffer);

// Copies size bytes from data into a host-coherent buffer's memory at bufferOffset (0 in the
// three-argument form). A copy of 0 bytes does nothing; a copy reaching past the end of the
// buffer's memory is refused with a fatal report. When the memory type the framework chose has
// no HOST_COHERENT, the whole non-coherent atoms around the copied bytes are flushed.
void zelCopyDataIntoHostCoherentBuffer(VkBuffer buffer, const void* data, size_t size);
void zelCopyDataIntoHostCoherentBuffer(VkBuffer buffer, size_t bufferOffset, const void* data, size_t size);

// Two-dimensional images with a full mip chain on device-local memory that the framework keeps.
// The overloads taking a physical device and a device need no initialised framework, but the
// device must be the one later handed to zelInitFramework, since the image is destroyed on it.
VkImage zelCreateDeviceLocalImageWithBackingMemory(VkPhysicalDevice physicalDevice, VkDevice device,
                                                   uint32_t width, uint32_t height, VkFormat format,
                                                   VkImageUsageFlags usage);
VkImage zelCreateDeviceLocalImageWithBackingMemory(VkPhysicalDevice physicalDevice, VkDevice device,
                                                   uint32_t width, uint32_t height, VkFormat format,
                                                   VkImageUsageFlags usage, uint32_t arrayLayers,
                                                   VkImageCreateFlags flags);
VkImage zelCreateDeviceLocalImageWithBackingMemory(uint32_t width, uint32_t height, VkFormat format,
                                                   VkImageUsageFlags usage);
VkImage zelCreateDeviceLocalImageWithBackingMemory(uint32_t width, uint32_t height, VkFormat format,
                                                   VkImageUsageFlags usage, uint32_t arrayLayers,
                                                   VkImageCreateFlags flags);
void zelDestroyImageAndItsBackingMemory(VkImage image);

// ---------------------------------------------------------------------------
// DDS images and OBJ geometry
// ---------------------------------------------------------------------------

// Format and extent of one mip level of a DDS image. The format is always the sRGB form of one
// of the block-compressed families BC1 (with or without alpha), BC2 and BC3.
struct ZelDdsImageInfo {
  VkFormat imageFormat = VK_FORMAT_UNDEFINED;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Format and extent of level 0, or of the given mip level, of the DDS file at path (used as
// given, relative to the current directory). Needs no initialised framework.
ZelDdsImageInfo zelGetDdsImageInfo(const char* path);
ZelDdsImageInfo zelGetDdsImageInfo(const char* path, uint32_t level);

// A new host-coherent buffer (transfer source and destination) holding exactly the compressed
// bytes of one mip level of the file's image, as the file stores them. Only face 0 exists: a
// cube map or texture array gives its first face. The caller destroys the buffer with
// zelDestroyHostCoherentBufferAndItsBackingMemory.
VkBuffer zelLoadDdsIntoHostCoherentBuffer(const char* path);
VkBuffer zelLoadDdsIntoHostCoherentBuffer(const char* path, uint32_t level);
VkBuffer zelLoadDdsIntoHostCoherentBuffer(const char* path, uint32_t face, uint32_t level);

// One indexed triangle mesh. The three vertex arrays always have the same length; entry i of
// each belongs to vertex i, and every index points into them.
struct ZelGeometry {
  std::vector<glm::vec3> positions;
  std::vector<uint32_t> indices;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> textureCoordinates;
};

// The faces of the Wavefront OBJ file at path (used as given), triangulated. A face corner
// without a normal gets a zero normal, one without a texture coordinate gets (0, 0); texture
// coordinates are stored as (u, 1 - v). Material libraries named by the file are not read.
ZelGeometry zelLoadObjGeometry(const std::string& path);

// ---------------------------------------------------------------------------
// Perspective projection
// ---------------------------------------------------------------------------

// A zero-to-one depth projection for a right-handed, y-up view space looking down -z, in
// Vulkan's y-down clip space: depth 0 at z = -zNear, 1 at z = -zFar.
glm::mat4 zelCreatePerspectiveProjectionMatrix(float fovyRadians, float aspect, float zNear, float zFar);
