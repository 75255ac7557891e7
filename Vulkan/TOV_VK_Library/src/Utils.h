// The utility library: command line, asset lookup, framework start-up and shutdown,
// the teapot mesh, screenshots and a perspective projection.
#pragma once

#include "Zelvane.h"

#include <string>

// ---------------------------------------------------------------------------
// Command-line options
// ---------------------------------------------------------------------------

struct TovCommandLineArgs {
  bool runHeadless = false;
  bool initCameraGiven = false;
  bool initRendererGiven = false;
  bool fileNameGiven = false;
  std::string fileName;
  std::string initCameraPath;
  std::string initRendererPath;
};

// Fills args from the process's argument vector. Unknown words are skipped silently; a value
// option as the last word sets its flag and leaves its string empty.
void tovParseCommandLineArguments(TovCommandLineArgs& args, int argc, char** argv);

// ---------------------------------------------------------------------------
// Asset lookup
// ---------------------------------------------------------------------------

// The one asset file found upwards from the executable; a missing file ends the program.
std::string tovFindFile(const std::string& relativePath);

// ---------------------------------------------------------------------------
// Framework start-up and shutdown, teapot
// ---------------------------------------------------------------------------

// Starts the framework with zelInitFramework's arguments, then uploads the teapot mesh.
bool tovInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, const ZelSwapchainConfig& swapchainConfig);

// Frees the teapot, then stops the framework.
void tovDestroyFramework();

// Record the teapot (positions at binding 0, 32-bit indices) into the current frame's command
// buffer with the given pipeline, optionally binding a descriptor set as set 0 first.
void tovDrawTeapot(VkPipeline pipeline);
void tovDrawTeapotWithDescriptorSet(VkPipeline pipeline, VkDescriptorSet descriptorSet);
void tovDrawTeapotWithDefaultPipeline();

VkBuffer tovGetTeapotPositionsBuffer();
VkBuffer tovGetTeapotIndicesBuffer();
uint32_t tovGetTeapotIndexCount();
// The 180 degree turn about +Y that was applied to the teapot's positions.
glm::mat4 tovGetTeapotRotationMatrix();

// ---------------------------------------------------------------------------
// Screenshots
// ---------------------------------------------------------------------------

// Reads the image back (a four-byte-per-texel colour image in VK_IMAGE_LAYOUT_PRESENT_SRC_KHR
// with VK_IMAGE_USAGE_TRANSFER_SRC_BIT) and writes it as the binary PPM file fileName + ".ppm"
// ("screenshot.ppm" for an empty fileName): that name is opened for output, as given, and
// written, flushed and closed, each step checked; a FIFO nobody reads is refused at once, and a
// file another process holds a lease on is waited for. The image is back in
// VK_IMAGE_LAYOUT_PRESENT_SRC_KHR on return. When making or recording one of the copy's objects,
// the submission, the mapping or a step of the file's write fails, the steps after it are
// skipped, everything made so far is released, a warning says why (for the file, the step and
// the system's reason), and the result is false; a write that failed part-way can leave a
// partial file. A failed wait for the copy is reported as an error line and the save goes on,
// since every object stays valid: the image is read as far as the device got. The pixels have 8
// bits a channel: the bytes as they are for a format of four 8-bit channels, scaled from 10 bits
// for A2R10G10B10_UNORM_PACK32 and A2B10G10R10_UNORM_PACK32; any other format is refused before
// anything is made or opened, with a warning naming it, and the result is false.
bool tovSaveScreenshot(std::string fileName, VkImage image, uint32_t width, uint32_t height, VkFormat imageFormat,
                       VkDevice device, VkPhysicalDevice physicalDevice, VkQueue queue, uint32_t queueFamilyIndex);

// The lowest-index memory type allowed by memoryTypeBits that has every required flag; ends the
// program when there is none.
uint32_t tovFindMemoryTypeIndex(uint32_t memoryTypeBits, VkPhysicalDevice physicalDevice,
                                VkMemoryPropertyFlags requiredFlags);

// ---------------------------------------------------------------------------
// Projection and version banner
// ---------------------------------------------------------------------------

// A zero-to-one depth projection for a right-handed, y-up view space looking down -z, in
// Vulkan's y-down clip space; the same matrix as zelCreatePerspectiveProjectionMatrix.
glm::mat4 tovCreatePerspectiveProjectionMatrix(float fovyRadians, float aspectRatio, float zNear, float zFar);

// The library's version banner.
std::string tovGetFrameworkVersion();
