// The teapot mesh, the framework start-up wrapper, and a real frame with the teapot in it.
#include "DeviceTeardown.h"
#include "FatalReport.h"
#include "LoaderFunction.h"
#include "OutputCapture.h"
#include "TeapotMesh.h"
#include "Utils.h"
#include "VulkanTestContext.h"
#include "ZelvaneMemoryState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

// The Vulkan calls of the teapot's upload, made to fail on demand: this program's own
// definitions take the place of the loader's and hand every other call on to the loader.
namespace {
// The name of the call that injectFailure matches; calls with any other name always go to the
// loader.
std::string failingCall;
// How many matching calls succeed before one fails.
int callsBeforeFailure = 0;

// The post-decrement compares the old count with 0 and only runs when the name matches. For
// example, with 1 the first call sees 1 and passes, and the second sees 0 and fails. After that
// the count is negative, so exactly one call fails.
bool injectFailure(const char* call) {
  return failingCall == call && callsBeforeFailure-- == 0;
}
}  // namespace

// Defines an extern "C" function under the Vulkan name itself. An injected failure returns the
// given code without reaching the loader; otherwise the loader's function, looked up once into a
// static local, gets the same arguments.
#define FAILABLE_DEVICE_CALL(name, Pfn, failure, params, args)                           \
  extern "C" VKAPI_ATTR VkResult VKAPI_CALL name params {                                \
    if (injectFailure(#name)) {                                                          \
      return failure;                                                                    \
    }                                                                                    \
    static const auto next = loaderFunction<Pfn>(#name);                                 \
    return next args;                                                                    \
  }

// These are the four steps of the upload that can fail: creating, binding, mapping and flushing a
// buffer.
FAILABLE_DEVICE_CALL(vkCreateBuffer, PFN_vkCreateBuffer, VK_ERROR_OUT_OF_DEVICE_MEMORY,
                     (VkDevice device, const VkBufferCreateInfo* info, const VkAllocationCallbacks* allocator,
                      VkBuffer* buffer),
                     (device, info, allocator, buffer))
FAILABLE_DEVICE_CALL(vkBindBufferMemory, PFN_vkBindBufferMemory, VK_ERROR_OUT_OF_DEVICE_MEMORY,
                     (VkDevice device, VkBuffer buffer, VkDeviceMemory memory, VkDeviceSize offset),
                     (device, buffer, memory, offset))
FAILABLE_DEVICE_CALL(vkMapMemory, PFN_vkMapMemory, VK_ERROR_MEMORY_MAP_FAILED,
                     (VkDevice device, VkDeviceMemory memory, VkDeviceSize offset, VkDeviceSize size,
                      VkMemoryMapFlags flags, void** data),
                     (device, memory, offset, size, flags, data))
FAILABLE_DEVICE_CALL(vkFlushMappedMemoryRanges, PFN_vkFlushMappedMemoryRanges, VK_ERROR_OUT_OF_HOST_MEMORY,
                     (VkDevice device, uint32_t count, const VkMappedMemoryRange* ranges), (device, count, ranges))

namespace {

TEST(TeapotMesh, PositionsFollowTheBezierConstruction) {
  const std::vector<glm::vec3> positions = tovComputeTeapotTablePositions();
  // 512 vertices is 32 patches of 16 (a 4 by 4 grid each), as the patch check in the index test
  // also relies on.
  ASSERT_EQ(positions.size(), 512u);
  const struct {
    size_t vertex;
    glm::vec3 position;
  } rows[] = {
      {0, {-0.0112664f, 0.188986f, -0.392027f}},  {1, {0.187941f, 0.188986f, -0.339176f}},
      {2, {0.327909f, 0.188986f, -0.199208f}},    {4, {-0.0112664f, 0.213487f, -0.387619f}},
      {196, {-0.0112664f, 0.375665f, -0.1118f}},  {385, {-0.438555f, 0.130648f, -0.0560038f}},
  };
  for (const auto& row : rows) {
    for (int axis = 0; axis < 3; ++axis) {
      // A tolerance of 1.1e-6 allows float rounding in the Bezier evaluation while still catching
      // a wrong control point.
      EXPECT_NEAR(positions[row.vertex][axis], row.position[axis], 1.1e-6f) << "vertex " << row.vertex << " axis " << axis;
    }
  }
}

TEST(TeapotMesh, TurnedTeapotHasTheHandleTowardPlusXAndItsKnobOnTop) {
  std::vector<glm::vec3> positions = tovComputeTeapotTablePositions();
  const glm::mat3 rotation(tovGetTeapotRotationMatrix());
  // The sentinels of 1e9 start outside any position, so the first rotated vertex sets both bounds.
  glm::vec3 low(1e9f), high(-1e9f);
  for (glm::vec3& position : positions) {
    position = rotation * position;
    low = glm::min(low, position);
    high = glm::max(high, position);
  }
  // After the rotation, vertex 0 keeps its y and has x and z negated.
  EXPECT_NEAR(positions[0].x, 0.0112664f, 1.1e-6f);
  EXPECT_NEAR(positions[0].y, 0.188986f, 1.1e-6f);
  EXPECT_NEAR(positions[0].z, 0.392027f, 1.1e-6f);
  // These bounds are reused by the screenshot test to place the red region on screen.
  const glm::vec3 expectedLow(-0.9491f, -0.48306f, -0.5600f), expectedHigh(0.8513f, 0.399f, 0.5600f);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(low[axis], expectedLow[axis], 1e-4f) << "axis " << axis;
    EXPECT_NEAR(high[axis], expectedHigh[axis], 1e-4f) << "axis " << axis;
  }
}

TEST(TeapotMesh, EveryPatchIsTwoTrianglesPerGridCellOfItsOwnVertices) {
  const std::vector<uint32_t> indices = tovComputeTeapotIndices();
  // 1728 indices is 32 patches times 54, where 54 is 3 by 3 grid cells times 2 triangles times 3
  // indices.
  ASSERT_EQ(indices.size(), 1728u);
  EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.begin() + 12),
            (std::vector<uint32_t>{0, 5, 4, 0, 1, 5, 1, 6, 5, 1, 2, 6}));
  // The largest index is 511, the last of the 512 vertices.
  EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 511u);
  for (size_t i = 0; i < indices.size(); ++i) {
    // Index i belongs to patch i/54 and must name a vertex of the same patch, vertex/16; for
    // example indices 54 to 107 must lie in 16 to 31.
    EXPECT_EQ(indices[i] / 16, i / 54) << "index " << i << " leaves its patch";
  }

  // The knob's top and the bottom's centre collapse a row of each of their eight patches.
  const std::vector<glm::vec3> positions = tovComputeTeapotTablePositions();
  size_t degenerate = 0;
  // A triangle counts as degenerate when its cross product, whose length is twice its area, is
  // shorter than 1e-9.
  for (size_t i = 0; i < indices.size(); i += 3) {
    const glm::vec3 a = positions[indices[i]], b = positions[indices[i + 1]], c = positions[indices[i + 2]];
    degenerate += glm::length(glm::cross(b - a, c - a)) < 1e-9f ? 1 : 0;
  }
  EXPECT_EQ(degenerate, 24u);
}

// Each failure ends the program through the fatal report, so each runs in a process of its own.
TEST(TeapotUpload, AFailedStepEndsTheProgramNamingTheBuffer) {
  // The positions buffer is made before the indices buffer, so a callsBefore of 1 on
  // vkCreateBuffer, vkMapMemory or vkFlushMappedMemoryRanges makes the indices step fail.
  const struct {
    const char* call;
    int callsBefore;
    const char* message;
  } cases[] = {
      {"vkCreateBuffer", 0, "Failed to create buffer for teapot positions with error: VK_ERROR_OUT_OF_DEVICE_MEMORY"},
      {"vkBindBufferMemory", 0,
       "Failed to bind the buffer memory for the teapot positions with error: VK_ERROR_OUT_OF_DEVICE_MEMORY"},
      {"vkMapMemory", 0, "Failed to map the buffer memory for the teapot positions with error: VK_ERROR_MEMORY_MAP_FAILED"},
      {"vkCreateBuffer", 1, "Failed to create buffer for teapot indices with error: VK_ERROR_OUT_OF_DEVICE_MEMORY"},
      {"vkMapMemory", 1, "Failed to map the buffer memory for the teapot indices with error: VK_ERROR_MEMORY_MAP_FAILED"},
      // The copies are flushed, so that they reach the device on memory that is not host-coherent.
      {"vkFlushMappedMemoryRanges", 0,
       "Failed to flush the buffer memory for the teapot positions with error: VK_ERROR_OUT_OF_HOST_MEMORY"},
      {"vkFlushMappedMemoryRanges", 1,
       "Failed to flush the buffer memory for the teapot indices with error: VK_ERROR_OUT_OF_HOST_MEMORY"},
  };
  for (const auto& c : cases) {
    // The block runs in a child process, which keeps the injected counters and the framework's
    // globals out of this one. It exits with 7 only when a fatal report fired, and its stderr must
    // match "fatal: " followed by the message; std::_Exit skips destructors and atexit handlers.
    EXPECT_EXIT(
        {
          VulkanTestContext ctx;
          failingCall = c.call;
          callsBeforeFailure = c.callsBefore;
          const FatalReport fatal = fatalReportOf([&] {
            tovInitFramework(ctx.instance, ctx.surface, ctx.physicalDevice, ctx.device, ctx.queue,
                             ctx.colorOnlyConfig());
          });
          std::cerr << "fatal: " << fatal.message << std::endl;
          std::_Exit(fatal.reported ? 7 : 0);
        },
        ::testing::ExitedWithCode(7), std::string("fatal: ") + c.message)
        << c.call << " " << c.callsBefore;
  }
}

// A window, device and swapchain, started through the utility library's wrapper; at the end the
// device must hold no object that was left behind.
class TeapotFramework : public ::testing::Test {
 protected:
  // Destroys the framework only if the test left it running. Afterwards no buffer or image memory
  // may remain tracked, and destroying the device must produce no validation message.
  void TearDown() override {
    if (zelIsInitialized()) {
      tovDestroyFramework();
    }
    EXPECT_TRUE(mHostCoherentBufferMemories.empty());
    EXPECT_TRUE(mImageMemories.empty());
    EXPECT_TRUE(destroyDeviceAndCollectValidationMessages(ctx).empty());
  }

  // Starts the framework on the context's device with the swapchain images as colour attachments
  // cleared to the default colour.
  bool start() {
    return tovInitFramework(ctx.instance, ctx.surface, ctx.physicalDevice, ctx.device, ctx.queue,
                            ctx.colorOnlyConfig());
  }

  // The default options give an 800 by 800 window with a swapchain, which the screenshot test
  // relies on.
  VulkanTestContext ctx;
};

// Both drawing calls report the same message when tovInitFramework has not run; no context is
// needed.
TEST(TeapotDrawing, NeedsTheFrameworkStarted) {
  const std::string notStarted = "Framework not initialized. Ensure to invoke tovInitFramework beforehand!";
  EXPECT_EQ(fatalReportOf([] { tovDrawTeapot(VK_NULL_HANDLE); }).message, notStarted);
  EXPECT_EQ(fatalReportOf([] { tovDrawTeapotWithDefaultPipeline(); }).message, notStarted);
}

TEST_F(TeapotFramework, TeapotExistsExactlyWhileTheFrameworkRuns) {
  // Before start-up there are no teapot buffers and the index count is 0.
  EXPECT_EQ(tovGetTeapotPositionsBuffer(), VK_NULL_HANDLE);
  EXPECT_EQ(tovGetTeapotIndicesBuffer(), VK_NULL_HANDLE);
  EXPECT_EQ(tovGetTeapotIndexCount(), 0u);

  ASSERT_TRUE(start());
  EXPECT_TRUE(zelIsInitialized());
  EXPECT_NE(tovGetTeapotPositionsBuffer(), VK_NULL_HANDLE);
  EXPECT_NE(tovGetTeapotIndicesBuffer(), VK_NULL_HANDLE);
  // 1728 matches the size of tovComputeTeapotIndices.
  EXPECT_EQ(tovGetTeapotIndexCount(), 1728u);
  // Drawing needs a frame being recorded.
  EXPECT_EQ(fatalReportOf([] { tovDrawTeapotWithDefaultPipeline(); }).message,
            "There are no command buffers. Have you called zelStartRecordingCommands beforehand?");

  // Once the framework is destroyed, zelIsInitialized is false, so TearDown does not destroy it a
  // second time.
  tovDestroyFramework();
  EXPECT_FALSE(zelIsInitialized());
}

TEST_F(TeapotFramework, FrameWithTheTeapotIsSavedAsAScreenshot) {
  ASSERT_TRUE(start());
  // The frame calls must come in this order: wait for an image, record, draw, end recording,
  // present.
  zelWaitForSwapchainImage();
  zelStartRecordingCommands();
  tovDrawTeapotWithDefaultPipeline();
  zelEndRecordingCommands();
  zelPresentSwapchainImage();
  // at() fails loudly if the framework's current image index is outside the context's swapchain
  // image list.
  const VkImage image = ctx.swapchainImages.at(zelGetCurrentSwapchainImageIndex());
  {
    OutputCapture capture;
    // tovSaveScreenshot writes the image to teapot.ppm, which is read back below.
    ASSERT_TRUE(tovSaveScreenshot("teapot", image, 800, 800, ctx.swapchainFormat, ctx.device, ctx.physicalDevice,
                                  ctx.queue, 0));
  }
  // Waits for the device to go idle so that nothing is still running when TearDown destroys the
  // device.
  vkDeviceWaitIdle(ctx.device);

  std::ifstream file("teapot.ppm", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The file is removed before the assertions, so a failing assertion leaves nothing on disk.
  std::remove("teapot.ppm");
  // 1920015 bytes is the 15-byte header plus 800 times 800 pixels of 3 bytes each.
  ASSERT_EQ(bytes.size(), 1920015u);
  ASSERT_EQ(bytes.substr(0, 15), "P6\n800\n800\n255\n");
  const auto pixel = [&](int x, int y) {
    // Offset of a pixel after the header; for example pixel (400, 400) starts at 15 + 3 × 320400 =
    // 961215.
    const size_t at = 15 + 3 * (static_cast<size_t>(y) * 800 + x);
    return std::vector<int>{uint8_t(bytes[at]), uint8_t(bytes[at + 1]), uint8_t(bytes[at + 2])};
  };
  // The clear value 0.8, 1, 1 stored in an sRGB format encodes to 231, 255, 255; the teapot is
  // drawn in pure red.
  const std::vector<int> clear{231, 255, 255}, red{255, 0, 0};
  EXPECT_EQ(pixel(0, 0), clear);
  EXPECT_EQ(pixel(799, 799), clear);
  EXPECT_EQ(pixel(400, 400), red);

  // The red region spans the turned teapot: spout at the left, knob on top (the default
  // pipeline turns +y up on the screen).
  int left = 800, right = -1, top = 800, bottom = -1;
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 800; ++x) {
      if (pixel(x, y) == red) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      } else {
        // Every pixel that is not red must equal the clear colour exactly, so no blended edge
        // colours are allowed.
        ASSERT_EQ(pixel(x, y), clear) << x << ", " << y;
      }
    }
  }
  // Screen x is (1 + x) × 400 and screen y is (1 − y) × 400, so the rotated bounds give about 20,
  // 741, 240 and 593 pixels, each within 8.
  EXPECT_NEAR(left, (1 - 0.9491) * 400, 8);
  EXPECT_NEAR(right, (1 + 0.8513) * 400, 8);
  EXPECT_NEAR(top, (1 - 0.399) * 400, 8);
  EXPECT_NEAR(bottom, (1 + 0.48306) * 400, 8);
}

}  // namespace
