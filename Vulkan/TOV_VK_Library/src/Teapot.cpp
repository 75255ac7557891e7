// The built-in teapot mesh in two host-coherent buffers, and the functions that draw it.
#include "Teapot.h"

#include "TeapotMesh.h"
#include "Utils.h"

#include <cstring>
#include <string>

namespace {

// These handles stay VK_NULL_HANDLE until tovCreateTeapot fills them. The draw functions and the
// getters read them, and tovDestroyTeapot releases them.
VkBuffer teapotPositionsBuffer = VK_NULL_HANDLE;
VkDeviceMemory teapotPositionsMemory = VK_NULL_HANDLE;
VkBuffer teapotIndicesBuffer = VK_NULL_HANDLE;
VkDeviceMemory teapotIndicesMemory = VK_NULL_HANDLE;
// Holds 0 until tovCreateTeapot sets it to the length of the index list; tovDrawTeapot uses it as
// the draw's index count.
uint32_t teapotIndexCount = 0;

// Flushes from offset 0 with VK_WHOLE_SIZE, so every byte of the mapping is covered whatever the
// allocation's real size. Vulkan requires the memory to be mapped during the flush, which is why
// createFilledBuffer calls this before vkUnmapMemory.
VkResult flushWholeMapping(VkDevice device, VkDeviceMemory memory) {
  VkMappedMemoryRange range{};
  range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
  range.memory = memory;
  range.offset = 0;
  range.size = VK_WHOLE_SIZE;
  return vkFlushMappedMemoryRanges(device, 1, &range);
}

// Creates a buffer on its own host-visible, host-coherent memory and copies data into it; any
// failure ends the program with a message naming the buffer (what: "positions" or "indices").
void createFilledBuffer(VkDevice device, const void* data, VkDeviceSize size, VkBufferUsageFlags usage,
                        const std::string& what, VkBuffer& buffer, VkDeviceMemory& memory) {
  VkBufferCreateInfo createInfo{};
  createInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  createInfo.size = size;
  createInfo.usage = usage;
  createInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // The buffer handle is written straight into the caller's reference, so the file-level handle is
  // set even before the memory is bound.
  VkResult result = vkCreateBuffer(device, &createInfo, nullptr, &buffer);
  if (result != VK_SUCCESS) {
    ZEL_REPORT_FATAL("Failed to create buffer for teapot " << what << " with error: " << zelResultToString(result));
  }

  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(device, buffer, &requirements);
  // The buffer is bound at offset 0 of this allocation, so the whole allocation belongs to this
  // one buffer.
  memory = zelAllocateMemory(size, requirements,
                             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  result = vkBindBufferMemory(device, buffer, memory, 0);
  if (result != VK_SUCCESS) {
    ZEL_REPORT_FATAL("Failed to bind the buffer memory for the teapot " << what
                                                                        << " with error: " << zelResultToString(result));
  }

  void* mapped = nullptr;
  result = vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
  if (result != VK_SUCCESS) {
    ZEL_REPORT_FATAL("Failed to map the buffer memory for the teapot " << what
                                                                       << " with error: " << zelResultToString(result));
  }
  // Copies exactly size bytes to the start of the mapping, which begins at offset 0 of the memory,
  // where the buffer is bound.
  std::memcpy(mapped, data, static_cast<size_t>(size));
  // The framework's memory rule may pick a host-visible type without HOST_COHERENT, whose writes
  // reach the device only when flushed; flushing the whole mapping is valid for any type.
  result = flushWholeMapping(device, memory);
  // The flush result is checked only after unmapping, so the mapping is already released by the
  // time the fatal report is made.
  vkUnmapMemory(device, memory);
  if (result != VK_SUCCESS) {
    ZEL_REPORT_FATAL("Failed to flush the buffer memory for the teapot " << what
                                                                         << " with error: " << zelResultToString(result));
  }
}

void requireInitializedFramework() {
  if (!zelIsInitialized()) {
    ZEL_REPORT_FATAL("Framework not initialized. Ensure to invoke tovInitFramework beforehand!");
  }
}

}  // namespace

// Both lists are built on the host before any Vulkan object is made. Call this once the
// framework's device exists, because zelGetDevice supplies it.
void tovCreateTeapot() {
  std::vector<glm::vec3> positions = tovComputeTeapotTablePositions();
  const glm::mat3 rotation(tovGetTeapotRotationMatrix());
  for (glm::vec3& position : positions) {
    // Constructing a mat3 from the mat4 keeps its upper-left 3x3, which is diag(-1, 1, -1). For
    // example, (1, 2, 3) becomes (-1, 2, -3).
    position = rotation * position;
  }
  const std::vector<uint32_t> indices = tovComputeTeapotIndices();
  // The index count is recorded here so that tovDrawTeapot and tovGetTeapotIndexCount agree with
  // what is uploaded.
  teapotIndexCount = static_cast<uint32_t>(indices.size());

  const VkDevice device = zelGetDevice();
  createFilledBuffer(device, positions.data(), positions.size() * sizeof(glm::vec3), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                     "positions", teapotPositionsBuffer, teapotPositionsMemory);
  createFilledBuffer(device, indices.data(), indices.size() * sizeof(uint32_t), VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                     "indices", teapotIndicesBuffer, teapotIndicesMemory);
}

void tovDestroyTeapot() {
  const VkDevice device = zelGetDevice();
  // Releases objects in the reverse order of tovCreateTeapot. The handles keep their old values
  // afterwards.
  vkFreeMemory(device, teapotIndicesMemory, nullptr);
  vkDestroyBuffer(device, teapotIndicesBuffer, nullptr);
  vkFreeMemory(device, teapotPositionsMemory, nullptr);
  vkDestroyBuffer(device, teapotPositionsBuffer, nullptr);
}

void tovDrawTeapot(VkPipeline pipeline) {
  requireInitializedFramework();
  // Records into the framework's current command buffer, so this must be called while a frame is
  // being recorded.
  const VkCommandBuffer commandBuffer = zelGetCurrentCommandBuffer();
  zelCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  const VkDeviceSize offset = 0;
  // The pipeline's vertex input must read one vec3 per vertex from binding 0, because the buffer
  // holds tightly packed glm::vec3 positions.
  vkCmdBindVertexBuffers(commandBuffer, 0, 1, &teapotPositionsBuffer, &offset);
  // VK_INDEX_TYPE_UINT32 matches the uint32_t indices from tovComputeTeapotIndices.
  vkCmdBindIndexBuffer(commandBuffer, teapotIndicesBuffer, 0, VK_INDEX_TYPE_UINT32);
  // Draws one instance, starting at index 0 with no vertex offset.
  vkCmdDrawIndexed(commandBuffer, teapotIndexCount, 1, 0, 0, 0);
}

void tovDrawTeapotWithDescriptorSet(VkPipeline pipeline, VkDescriptorSet descriptorSet) {
  // Binds the descriptor set first; tovDrawTeapot then binds the same pipeline and records the
  // draw.
  zelBindDescriptorSetToPipeline(descriptorSet, pipeline);
  tovDrawTeapot(pipeline);
}

void tovDrawTeapotWithDefaultPipeline() {
  requireInitializedFramework();
  tovDrawTeapot(zelGetDefaultPipeline());
}

// This and the next two getters return VK_NULL_HANDLE or 0 before tovCreateTeapot runs.
VkBuffer tovGetTeapotPositionsBuffer() { return teapotPositionsBuffer; }

VkBuffer tovGetTeapotIndicesBuffer() { return teapotIndicesBuffer; }

uint32_t tovGetTeapotIndexCount() { return teapotIndexCount; }

glm::mat4 tovGetTeapotRotationMatrix() {
  // glm::mat4 takes its arguments as columns, so this is diag(-1, 1, -1, 1). It negates x and z,
  // which is a half turn about +Y.
  return glm::mat4(glm::vec4(-1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, -1, 0), glm::vec4(0, 0, 0, 1));
}
