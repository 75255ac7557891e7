// Device memory choice and allocation, buffers and images with framework-owned memory.
#include "DeviceTeardown.h"
#include "ExampleMemoryProperties.h"
#include "FatalReport.h"
#include "LoaderFunction.h"
#include "OneTimeCommands.h"
#include "OutputCapture.h"
#include "VulkanTestContext.h"
#include "Zelvane.h"
#include "ZelvaneMemoryState.h"
#include "ZelvaneState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

// vkAllocateMemory made to fail on demand, memory types shown without HOST_COHERENT, a larger
// non-coherent atom and a record of flushes: this program's own definitions take the place of
// the loader's and hand every call on to the loader.
namespace {
// While true, the interposed vkAllocateMemory fails every allocation with
// VK_ERROR_OUT_OF_DEVICE_MEMORY before the loader is reached.
bool failAllocations = false;
// While true, the memory properties reported to any caller lack HOST_COHERENT on every memory
// type.
bool hideHostCoherence = false;
VkDeviceSize shownAtomSize = 0;  // 0 shows the device's own
// Every range passed to vkFlushMappedMemoryRanges is appended here; tests clear it right before
// the call they want to watch.
std::vector<VkMappedMemoryRange> flushedRanges;
}  // namespace

// The properties are filled through the loader first and only then is the coherent bit stripped,
// so heaps, sizes and all other flags stay as the device reports them.
extern "C" VKAPI_ATTR void VKAPI_CALL vkGetPhysicalDeviceMemoryProperties(VkPhysicalDevice physicalDevice,
                                                                          VkPhysicalDeviceMemoryProperties* properties) {
  // Resolved on the first call and kept in a function-local static for the rest of the process.
  static const auto next = loaderFunction<PFN_vkGetPhysicalDeviceMemoryProperties>("vkGetPhysicalDeviceMemoryProperties");
  next(physicalDevice, properties);
  // The flag sits in the loop condition, so with it off the loop runs zero times.
  for (uint32_t i = 0; hideHostCoherence && i < properties->memoryTypeCount; ++i) {
    properties->memoryTypes[i].propertyFlags &= ~VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  }
}

extern "C" VKAPI_ATTR void VKAPI_CALL vkGetPhysicalDeviceProperties(VkPhysicalDevice physicalDevice,
                                                                    VkPhysicalDeviceProperties* properties) {
  static const auto next = loaderFunction<PFN_vkGetPhysicalDeviceProperties>("vkGetPhysicalDeviceProperties");
  next(physicalDevice, properties);
  // Only the atom size is replaced; every other limit stays as the device reports it.
  if (shownAtomSize != 0) {
    properties->limits.nonCoherentAtomSize = shownAtomSize;
  }
}

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkFlushMappedMemoryRanges(VkDevice device, uint32_t count,
                                                                    const VkMappedMemoryRange* ranges) {
  static const auto next = loaderFunction<PFN_vkFlushMappedMemoryRanges>("vkFlushMappedMemoryRanges");
  // The ranges are copied by value before forwarding, so the record does not depend on the
  // caller's array after the call; a count of 0 adds nothing.
  flushedRanges.insert(flushedRanges.end(), ranges, ranges + count);
  return next(device, count, ranges);
}

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkAllocateMemory(VkDevice device, const VkMemoryAllocateInfo* info,
                                                           const VkAllocationCallbacks* allocator,
                                                           VkDeviceMemory* memory) {
  // Checked before the loader lookup, so the failing path returns without touching the output
  // handle or the device.
  if (failAllocations) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  }
  static const auto next = loaderFunction<PFN_vkAllocateMemory>("vkAllocateMemory");
  return next(device, info, allocator, memory);
}

namespace {

// Each row gives the wanted flags, a type mask in which bit i allows type i of the example
// properties, and the index expected; an empty mask or empty wanted flags leave no candidate, so
// nothing is chosen.
TEST(MemoryTypeChoice, TakesTheTypeWithAWantedFlagOnTheLargestHeap) {
  const struct {
    VkMemoryPropertyFlags wanted;
    uint32_t memoryTypeBits;
    std::optional<uint32_t> chosen;
  } cases[] = {
      {kHostVisible | kHostCoherent, 0b1111, 1u},  // one wanted flag suffices; lower index on a tie
      {kHostVisible | kHostCoherent, 0b1100, 2u},  // the larger heap beats the full match
      {kDeviceLocal, 0b1111, 0u},
      {kDeviceLocal, 0b0110, std::nullopt},
      {kDeviceLocal, 0, std::nullopt},
      {0, 0b1111, std::nullopt},
  };
  // The same example properties serve every row; the streamed text names the row that failed.
  const VkPhysicalDeviceMemoryProperties properties = exampleMemoryProperties();
  for (const auto& c : cases) {
    EXPECT_EQ(zelFindMemoryTypeOnLargestHeap(properties, c.memoryTypeBits, c.wanted), c.chosen)
        << "wanted " << c.wanted << ", bits " << c.memoryTypeBits;
  }
}

// Setting heap 0's size to 0 takes its types out of the contest: with only types 0 and 3 allowed
// nothing is chosen, while with all four allowed type 1 still wins.
TEST(MemoryTypeChoice, ATypeOnAnEmptyHeapNeverWins) {
  VkPhysicalDeviceMemoryProperties properties = exampleMemoryProperties();
  properties.memoryHeaps[0].size = 0;
  EXPECT_EQ(zelFindMemoryTypeOnLargestHeap(properties, 0b1001, kDeviceLocal), std::nullopt);
  EXPECT_EQ(zelFindMemoryTypeOnLargestHeap(properties, 0b1111, kDeviceLocal | kHostVisible), 1u);
}

// The count is floor(log2(max(width, height))) + 1: 800 gives 9 + 1 = 10, 1024 gives 11, 1023
// stays at 10, and a tall 1 x 4096 gives 12 + 1 = 13, so only the larger side matters.
TEST(ImageMipLevels, CoverTheFullChainOfTheLargerSide) {
  const struct {
    uint32_t width, height, levels;
  } cases[] = {{800, 800, 10}, {800, 600, 10}, {1024, 1024, 11}, {1023, 1, 10}, {1920, 1080, 11}, {1, 1, 1},
               {1, 4096, 13}};
  for (const auto& c : cases) {
    EXPECT_EQ(zelFullMipLevelCount(c.width, c.height), c.levels) << c.width << " x " << c.height;
  }
}

// Without zelInitFramework every entry point is fatal: creators, copies and allocation report
// kNotInitializedBeforeUse, and the destroy functions report kNotInitializedAfterDestroy.
TEST(FrameworkMemory, EveryFunctionNeedingTheFrameworkRefusesWithoutIt) {
  const int byte = 0;
  // Nonzero so that a null-handle check cannot be what fires; the image destroy row passes
  // VK_NULL_HANDLE and still expects the not-initialised message, so that check must come first.
  VkBuffer someBuffer = reinterpret_cast<VkBuffer>(uintptr_t{0x1234});
  const struct {
    const char* name;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"host-coherent creator", [] { zelCreateHostCoherentBufferWithBackingMemory(64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT); },
       kNotInitializedBeforeUse},
      {"device-local creator", [] { zelCreateDeviceLocalBufferWithBackingMemory(64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT); },
       kNotInitializedBeforeUse},
      {"creator with data", [&] { zelCreateHostCoherentBufferWithData(&byte, 1, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT); },
       kNotInitializedBeforeUse},
      {"copy", [&] { zelCopyDataIntoHostCoherentBuffer(someBuffer, &byte, 1); }, kNotInitializedBeforeUse},
      {"copy with offset", [&] { zelCopyDataIntoHostCoherentBuffer(someBuffer, 4, &byte, 1); },
       kNotInitializedBeforeUse},
      {"image", [] { zelCreateDeviceLocalImageWithBackingMemory(64, 64, VK_FORMAT_D32_SFLOAT, 0); },
       kNotInitializedBeforeUse},
      {"image with layers",
       [] { zelCreateDeviceLocalImageWithBackingMemory(64, 64, VK_FORMAT_D32_SFLOAT, 0, 6, 0); },
       kNotInitializedBeforeUse},
      {"allocation", [] { zelAllocateMemory(64, VkMemoryRequirements{64, 4, 1}, kHostVisible); },
       kNotInitializedBeforeUse},
      {"host-coherent destroy", [&] { zelDestroyHostCoherentBufferAndItsBackingMemory(someBuffer); },
       kNotInitializedAfterDestroy},
      {"device-local destroy", [&] { zelDestroyDeviceLocalBufferAndItsBackingMemory(someBuffer); },
       kNotInitializedAfterDestroy},
      {"image destroy", [] { zelDestroyImageAndItsBackingMemory(VK_NULL_HANDLE); }, kNotInitializedAfterDestroy},
  };
  for (const auto& c : cases) {
    // fatalReportOf runs the call and returns the fatal message together with the text printed on
    // the way.
    const FatalReport fatal = fatalReportOf(c.call);
    EXPECT_EQ(fatal.message, c.message) << c.name;
    // rfind at position 0 can match only at the start, so the printed output must begin with
    // ERROR:, three spaces, the message and the opening of the source location.
    EXPECT_EQ(fatal.output.rfind(std::string("ERROR:   ") + c.message + " (in ", 0), 0u) << c.name;
  }
}

// A window, device and swapchain without the framework.
class DeviceWithoutFramework : public ::testing::Test {
 protected:
  // Every test must have released its images, and destroying the device must yield no validation
  // message, which also covers objects left alive on it.
  void TearDown() override {
    EXPECT_TRUE(mImageMemories.empty());
    EXPECT_TRUE(destroyDeviceAndCollectValidationMessages(ctx).empty());
  }

  // Frees an image that the framework can only destroy once it runs.
  void releaseImage(VkImage image) {
    // The record is erased as well as the image destroyed, so the empty-map check in TearDown
    // passes.
    mImageMemories.erase(image);
    vkDestroyImage(ctx.device, image, nullptr);
  }

  // A fresh window, device and swapchain for each test, destroyed in TearDown.
  VulkanTestContext ctx;
};

TEST_F(DeviceWithoutFramework, ExplicitHandleImageIsMadeAndRecordedBeforeTheFramework) {
  // The overload that takes explicit physical-device and device handles runs without the framework
  // and still records the image's memory in mImageMemories.
  const VkImage image = zelCreateDeviceLocalImageWithBackingMemory(ctx.physicalDevice, ctx.device, 800, 800,
                                                                   VK_FORMAT_D32_SFLOAT,
                                                                   VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
  ASSERT_NE(image, VK_NULL_HANDLE);
  ASSERT_EQ(mImageMemories.count(image), 1u);
  // The entry for the image tests true, so memory was stored with it rather than an empty value.
  EXPECT_TRUE(mImageMemories.at(image));

  // The memory type is the image variant of the rule on this device's real memory types.
  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(ctx.device, image, &requirements);
  VkPhysicalDeviceMemoryProperties properties{};
  vkGetPhysicalDeviceMemoryProperties(ctx.physicalDevice, &properties);
  // The chosen type must be allowed by the image, with its bit set in memoryTypeBits, and must
  // carry DEVICE_LOCAL on this device.
  const uint32_t chosen = zelChooseMemoryTypeIndex(ctx.physicalDevice, requirements);
  EXPECT_NE(requirements.memoryTypeBits & (1u << chosen), 0u);
  EXPECT_NE(properties.memoryTypes[chosen].propertyFlags & kDeviceLocal, 0u);

  // Destroying needs the framework, even for an image that was made without it.
  EXPECT_EQ(fatalReportOf([&] { zelDestroyImageAndItsBackingMemory(image); }).message, kNotInitializedAfterDestroy);
  // The refused destroy left both the image and its record in place, so the test releases them
  // itself.
  EXPECT_EQ(mImageMemories.count(image), 1u);
  releaseImage(image);
}

TEST_F(DeviceWithoutFramework, CubeCompatibleImageHasTheLayersAndFlagsAskedFor) {
  // The trailing 6 and flag ask for six array layers and cube compatibility.
  const VkImage image = zelCreateDeviceLocalImageWithBackingMemory(
      ctx.physicalDevice, ctx.device, 64, 64, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 6,
      VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT);
  // A cube view over six layers and the whole mip chain is valid only for such an image.
  VkImageViewCreateInfo viewInfo{};
  viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  viewInfo.image = image;
  viewInfo.viewType = VK_IMAGE_VIEW_TYPE_CUBE;
  viewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
  // A level count of 7 is the full chain of a 64 x 64 image, log2(64) + 1, so the creator must
  // have made every mip level; six layers from layer 0 cover the cube faces.
  viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 7, 0, 6};
  VkImageView view = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateImageView(ctx.device, &viewInfo, nullptr, &view), VK_SUCCESS);
  vkDestroyImageView(ctx.device, view, nullptr);
  // Creating the view raises no validation message only when the layers, flag and levels are as
  // asked.
  EXPECT_TRUE(ctx.validationMessages().empty());
  releaseImage(image);
}

// A zero in either dimension is fatal, and the message repeats both dimensions as given.
TEST_F(DeviceWithoutFramework, EmptyImageExtentIsFatal) {
  const struct {
    uint32_t width, height;
    const char* message;
  } cases[] = {
      {0, 600, "Cannot create an image of 0 x 600 texels: both width and height must be at least 1"},
      {800, 0, "Cannot create an image of 800 x 0 texels: both width and height must be at least 1"},
  };
  for (const auto& c : cases) {
    const FatalReport fatal = fatalReportOf([&] {
      zelCreateDeviceLocalImageWithBackingMemory(ctx.physicalDevice, ctx.device, c.width, c.height,
                                                 VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    });
    EXPECT_EQ(fatal.message, c.message);
  }
}

// An initialised framework over a real device; every test leaves the memory maps empty and the
// device free of leftover objects.
class InitializedFramework : public ::testing::Test {
 protected:
  // ASSERT stops the test when initialisation fails, so no test body runs on an uninitialised
  // framework; TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(zelInitFramework(ctx.instance, ctx.surface, ctx.physicalDevice, ctx.device, ctx.queue,
                                 ctx.colorOnlyConfig()));
  }

  void TearDown() override {
    // Some tests shut the framework down themselves, so it is destroyed here only while it is
    // still up.
    if (zelIsInitialized()) {
      zelDestroyFramework();
    }
    // Each test must destroy or clear every buffer and image record it made; a record still
    // present here is one the test leaked.
    EXPECT_TRUE(mHostCoherentBufferMemories.empty());
    EXPECT_TRUE(mDeviceLocalBufferMemories.empty());
    EXPECT_TRUE(mImageMemories.empty());
    EXPECT_TRUE(destroyDeviceAndCollectValidationMessages(ctx).empty());
  }

  // Reads back a buffer recorded by the host-coherent creator: it maps that memory from offset 0
  // over the buffer's requirement size, which may exceed the size asked for, copies the bytes out
  // and unmaps.
  std::vector<uint8_t> contentsOf(VkBuffer buffer) {
    const VkDeviceMemory memory = *mHostCoherentBufferMemories.at(buffer);
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(ctx.device, buffer, &requirements);
    void* mapped = nullptr;
    EXPECT_EQ(vkMapMemory(ctx.device, memory, 0, requirements.size, 0, &mapped), VK_SUCCESS);
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(mapped), static_cast<const uint8_t*>(mapped) + requirements.size);
    vkUnmapMemory(ctx.device, memory);
    return bytes;
  }

  VulkanTestContext ctx;
};

TEST_F(InitializedFramework, AllocationRequestTakesTheLargerSizeAndTheFrameworkRule) {
  VkPhysicalDeviceMemoryProperties properties{};
  vkGetPhysicalDeviceMemoryProperties(ctx.physicalDevice, &properties);
  // One bit per reported type, for example 0b111 = 7 for three types, so the requirements leave
  // the choice wholly to the framework's rule.
  const uint32_t allTypes = (1u << properties.memoryTypeCount) - 1;
  // Size 1024 and alignment 256, in that order.
  const VkMemoryRequirements requirements{1024, 256, allTypes};

  // The allocation size is the larger of the asked and required sizes: 1000 against 1024 gives
  // 1024, while 4096 against 1024 gives 4096; the type is the one zelFindMemoryTypeOnLargestHeap
  // picks, and nothing is chained.
  const VkMemoryAllocateInfo small = zelMakeMemoryAllocateInfo(1000, requirements, kHostVisible | kHostCoherent);
  EXPECT_EQ(small.allocationSize, 1024u);
  EXPECT_EQ(small.memoryTypeIndex, zelFindMemoryTypeOnLargestHeap(properties, allTypes, kHostVisible | kHostCoherent));
  EXPECT_EQ(small.pNext, nullptr);
  EXPECT_EQ(zelMakeMemoryAllocateInfo(4096, requirements, kHostVisible | kHostCoherent).allocationSize, 4096u);
  // The vulkan-hpp overload follows the same size rule.
  const vk::MemoryAllocateInfo bound =
      zelMakeMemoryAllocateInfo(vk::DeviceSize{1000}, vk::MemoryRequirements(requirements),
                                vk::MemoryPropertyFlagBits::eHostVisible);
  EXPECT_EQ(bound.allocationSize, 1024u);

  // A type mask of 0 leaves no candidate; the message lists the requirements as alignment, type
  // mask and size, here [256, 0, 1024].
  const FatalReport noType = fatalReportOf([] { zelAllocateMemory(1000, VkMemoryRequirements{1024, 256, 0}, kHostVisible); });
  EXPECT_EQ(noType.message, "ERROR: Couldn't find suitable memory of size[1000] and requirements[256, 0, 1024]");
  // The message itself starts with ERROR:, so the printed line carries that prefix twice.
  EXPECT_EQ(noType.output.rfind("ERROR:   ERROR: Couldn't find suitable memory of size[1000]", 0), 0u);

  // Reset straight after the fatal call, so the allocation below and the teardown reach the loader
  // again.
  failAllocations = true;
  const FatalReport failed = fatalReportOf([&] { zelAllocateMemory(1000, requirements, kHostVisible | kHostCoherent); });
  failAllocations = false;
  // The type mask appears in decimal, and the second line names the VkResult that the interposed
  // call returned.
  const std::string firstLine = "Error allocating memory of size [1000] and requirements[256, " +
                                std::to_string(allTypes) + ", 1024]\n    Error Code: VK_ERROR_OUT_OF_DEVICE_MEMORY";
  EXPECT_EQ(failed.message, firstLine);
  // fatalLineStart builds the expected opening of the printed report from the message and the
  // source file Memory.cpp.
  EXPECT_EQ(failed.output.rfind(fatalLineStart(firstLine, "Memory.cpp"), 0), 0u) << failed.output;

  // The caller owns what zelAllocateMemory returns: it maps and frees it itself.
  const VkDeviceMemory memory = zelAllocateMemory(1000, requirements, kHostVisible | kHostCoherent);
  void* mapped = nullptr;
  // Mapping 1024 bytes is valid only because the allocation size was raised to the required 1024.
  ASSERT_EQ(vkMapMemory(ctx.device, memory, 0, 1024, 0, &mapped), VK_SUCCESS);
  vkUnmapMemory(ctx.device, memory);
  // Freed by its owner here; if left alive it would show up when TearDown destroys the device.
  vkFreeMemory(ctx.device, memory, nullptr);
}

TEST_F(InitializedFramework, CopyWritesExactlyTheAskedRange) {
  const VkBuffer buffer = zelCreateHostCoherentBufferWithBackingMemory(256, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  ASSERT_EQ(mHostCoherentBufferMemories.count(buffer), 1u);
  // Fresh memory holds no defined bytes, so the whole buffer is zeroed first; after 16 marks at
  // offset 64 and an empty copy at 200, only bytes 64 to 79 may read 0xAB.
  const std::vector<uint8_t> zeros(256, 0);
  zelCopyDataIntoHostCoherentBuffer(buffer, zeros.data(), zeros.size());
  const std::vector<uint8_t> marks(16, 0xAB);
  zelCopyDataIntoHostCoherentBuffer(buffer, 64, marks.data(), marks.size());
  zelCopyDataIntoHostCoherentBuffer(buffer, 200, marks.data(), 0);  // nothing to copy, nothing written

  const std::vector<uint8_t> bytes = contentsOf(buffer);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(bytes[i], i >= 64 && i < 80 ? 0xAB : 0) << "byte " << i;
  }
  zelDestroyHostCoherentBufferAndItsBackingMemory(buffer);
}

TEST_F(InitializedFramework, CopyIntoHostCoherentMemoryIsNotFlushed) {
  const VkBuffer buffer = zelCreateHostCoherentBufferWithBackingMemory(256, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  const std::vector<uint8_t> marks(16, 0xAB);
  // Cleared right before the copy so that only this copy's flushes count; the memory reports
  // HOST_COHERENT, so none is expected.
  flushedRanges.clear();
  zelCopyDataIntoHostCoherentBuffer(buffer, 64, marks.data(), marks.size());
  EXPECT_TRUE(flushedRanges.empty());
  EXPECT_EQ(contentsOf(buffer)[64], 0xAB);
  zelDestroyHostCoherentBufferAndItsBackingMemory(buffer);
}

// A device whose host-visible memory is not host-coherent, with atoms of 256 bytes: the
// framework's rule still picks that memory, and every copy flushes the whole atoms it touched.
TEST_F(InitializedFramework, CopyIntoMemoryThatIsNotHostCoherentFlushesTheAtomsItTouched) {
  // 1088 bytes of memory: four whole atoms and a part of one at the end.
  const VkBuffer buffer = zelCreateHostCoherentBufferWithBackingMemory(1088, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(ctx.device, buffer, &requirements);
  // The flush cases assume exactly 1088 bytes of memory; the assertion stops the test on a device
  // that sizes it differently.
  ASSERT_EQ(requirements.size, 1088u);
  const VkDeviceMemory memory = *mHostCoherentBufferMemories.at(buffer);
  // A flushed range runs from the start of the atom holding the first byte to the end of the atom
  // holding the last, cut at the memory's end: for 1000 + 50 it starts at 3 * 256 = 768, and the
  // end 1050 rounds up to 1280, cut to 1088, giving 320 bytes.
  const struct {
    size_t offset, size;
    VkDeviceSize flushOffset, flushSize;
  } cases[] = {
      {0, 16, 0, 256},        // the first atom
      {300, 10, 256, 256},    // inside one atom
      {250, 20, 0, 512},      // across an atom boundary
      {256, 256, 256, 256},   // exactly one atom
      {0, 1088, 0, 1088},     // everything
      {1080, 8, 1024, 64},    // the last, partial atom ends with the memory
      {1000, 50, 768, 320},
  };
  // Set only after the buffer exists, so its memory was chosen from the real types; the copies
  // below see no coherent type and 256-byte atoms.
  hideHostCoherence = true;
  shownAtomSize = 256;
  for (const auto& c : cases) {
    // Each case writes its own byte value, offset plus size cut to 8 bits (1050 becomes 26), so
    // bytes left by an earlier case cannot pass.
    const std::vector<uint8_t> data(c.size, static_cast<uint8_t>(c.offset + c.size));
    flushedRanges.clear();
    zelCopyDataIntoHostCoherentBuffer(buffer, c.offset, data.data(), data.size());
    // A copy makes exactly one flush with one range, and that range lies on the buffer's recorded
    // memory.
    ASSERT_EQ(flushedRanges.size(), 1u) << "offset " << c.offset;
    EXPECT_EQ(flushedRanges[0].memory, memory);
    EXPECT_EQ(flushedRanges[0].offset, c.flushOffset) << "offset " << c.offset;
    EXPECT_EQ(flushedRanges[0].size, c.flushSize) << "offset " << c.offset;
    const std::vector<uint8_t> bytes = contentsOf(buffer);
    // The bytes must land at the asked offset, read back through a fresh mapping.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + c.offset, bytes.begin() + c.offset + c.size), data);
  }
  // Reset before the buffer is destroyed, so teardown and later tests see the device's real
  // properties.
  hideHostCoherence = false;
  shownAtomSize = 0;
  // The flushed ranges lay inside the mapped ranges: the validation layer saw nothing wrong.
  EXPECT_TRUE(ctx.validationMessages().empty()) << ctx.validationMessages().front();
  zelDestroyHostCoherentBufferAndItsBackingMemory(buffer);
}

// The memory behind a 100-byte buffer may be larger; copies are measured against that memory size,
// taken from the requirements.
TEST_F(InitializedFramework, CopyIsBoundByTheMemoryNotTheBufferSize) {
  const VkBuffer buffer = zelCreateHostCoherentBufferWithBackingMemory(100, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(ctx.device, buffer, &requirements);
  const size_t memorySize = static_cast<size_t>(requirements.size);
  // One byte longer than the memory, so the over-long copy below has a source to read from.
  const std::vector<uint8_t> data(memorySize + 1, 0x5A);

  // A copy that fills the whole memory, past the 100 bytes asked for, succeeds.
  zelCopyDataIntoHostCoherentBuffer(buffer, data.data(), memorySize);
  EXPECT_EQ(contentsOf(buffer), std::vector<uint8_t>(memorySize, 0x5A));

  const struct {
    size_t offset, size;
  } pastTheEnd[] = {{0, memorySize + 1}, {memorySize - 8, 16}, {memorySize + 1, 1}, {8, SIZE_MAX}};
  for (const auto& c : pastTheEnd) {
    EXPECT_EQ(fatalReportOf([&] { zelCopyDataIntoHostCoherentBuffer(buffer, c.offset, data.data(), c.size); }).message,
              "Cannot copy " + std::to_string(c.size) + " bytes at offset " + std::to_string(c.offset) +
                  " into a buffer whose memory holds " + std::to_string(memorySize) + " bytes");
  }
  zelDestroyHostCoherentBufferAndItsBackingMemory(buffer);
}

TEST_F(InitializedFramework, CopyNeedsAHostCoherentBufferOfTheFramework) {
  const VkBuffer deviceLocal = zelCreateDeviceLocalBufferWithBackingMemory(64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  ASSERT_EQ(mDeviceLocalBufferMemories.count(deviceLocal), 1u);
  const int data = 7;
  // The device-local buffer is recorded in the other map, so the copy finds no host-coherent
  // memory for it; a null handle is refused with its own message that names the function.
  EXPECT_EQ(fatalReportOf([&] { zelCopyDataIntoHostCoherentBuffer(deviceLocal, &data, sizeof data); }).message,
            "Couldn't find backing memory for the given VkBuffer => Can't copy data. Have you created the buffer via "
            "zelCreateHostCoherentBufferWithBackingMemory(...)?");
  EXPECT_EQ(fatalReportOf([&] { zelCopyDataIntoHostCoherentBuffer(VK_NULL_HANDLE, &data, sizeof data); }).message,
            "Invalid buffer handle passed to zelCopyDataIntoHostCoherentBuffer(...)");
  zelDestroyDeviceLocalBufferAndItsBackingMemory(deviceLocal);
}

// With the framework up, the null-handle checks are the ones that fire, each naming its function;
// a buffer size of 0 is fatal too.
TEST_F(InitializedFramework, DestroyFunctionsRefuseNullHandles) {
  EXPECT_EQ(fatalReportOf([] { zelDestroyHostCoherentBufferAndItsBackingMemory(VK_NULL_HANDLE); }).message,
            "Invalid buffer handle passed to zelDestroyHostCoherentBufferAndItsBackingMemory(...)");
  EXPECT_EQ(fatalReportOf([] { zelDestroyDeviceLocalBufferAndItsBackingMemory(VK_NULL_HANDLE); }).message,
            "Invalid buffer handle passed to zelDestroyDeviceLocalBufferAndItsBackingMemory(...)");
  EXPECT_EQ(fatalReportOf([] { zelDestroyImageAndItsBackingMemory(VK_NULL_HANDLE); }).message,
            "Invalid image handle passed to zelDestroyImageAndItsBackingMemory(...)");
  EXPECT_EQ(fatalReportOf([] { zelCreateHostCoherentBufferWithBackingMemory(0, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT); }).message,
            "Cannot create a buffer of size 0");
}

// Destroying a host-coherent buffer through the device-local destroy finds no device-local record:
// it warns and destroys the buffer but leaves the host-coherent record alone.
TEST_F(InitializedFramework, DestroyingWithTheWrongKindWarnsAndKeepsTheOtherRecord) {
  const VkBuffer buffer = zelCreateHostCoherentBufferWithBackingMemory(64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  // A reference into the map; the raw handle is copied out so that it can still be compared after
  // the call.
  vk::UniqueDeviceMemory& recorded = mHostCoherentBufferMemories.at(buffer);
  const VkDeviceMemory memory = static_cast<VkDeviceMemory>(*recorded);
  {
    // The capture covers only this block, so just the wrong destroy's output is checked.
    OutputCapture capture;
    zelDestroyDeviceLocalBufferAndItsBackingMemory(buffer);
    EXPECT_EQ(capture.text().rfind("WARNING: VkDeviceMemory for the given VkBuffer not found. Are you sure that you "
                                   "have created this buffer with zelCreateDeviceLocalBufferWithBackingMemory(...)? "
                                   "Are you sure that you haven't already destroyed this VkBuffer? (in Buffers.cpp",
                                   0),
              0u)
        << capture.text();
  }
  // The buffer is gone, its memory still recorded as host-coherent.
  ASSERT_EQ(mHostCoherentBufferMemories.count(buffer), 1u);
  EXPECT_EQ(static_cast<VkDeviceMemory>(*mHostCoherentBufferMemories.at(buffer)), memory);
  // Clearing the map destroys the vk::UniqueDeviceMemory, which frees the memory and leaves the
  // map empty for TearDown.
  mHostCoherentBufferMemories.clear();
}

TEST_F(InitializedFramework, ImageMadeByTheCallerIsDestroyedWithAWarning) {
  // An image made straight with vkCreateImage has no record, so the framework's destroy only
  // warns; TearDown's validation check relies on the call still destroying the image. Zeroed
  // fields give optimal tiling, exclusive sharing and an undefined initial layout.
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = VK_FORMAT_R8G8B8A8_UNORM;
  info.extent = {16, 16, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
  VkImage image = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateImage(ctx.device, &info, nullptr, &image), VK_SUCCESS);
  OutputCapture capture;
  zelDestroyImageAndItsBackingMemory(image);
  EXPECT_EQ(capture.text().rfind("WARNING: VkDeviceMemory for the given VkImage not found. Are you sure that you have "
                                 "created this buffer with zelCreateDeviceLocalImageWithBackingMemory(...)? Are you "
                                 "sure that you haven't already destroyed this VkImage? (in Images.cpp",
                                 0),
            0u)
      << capture.text();
}

// The framework-handle overloads record each image; destroying one removes only its record, and
// destroying the cube as well leaves the map empty for TearDown.
TEST_F(InitializedFramework, ImagesOnTheFrameworkHandlesAreRecordedUntilDestroyed) {
  const VkImage depth = zelCreateDeviceLocalImageWithBackingMemory(800, 800, VK_FORMAT_D32_SFLOAT,
                                                                   VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
  const VkImage cube = zelCreateDeviceLocalImageWithBackingMemory(
      32, 32, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 6, VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT);
  EXPECT_EQ(mImageMemories.size(), 2u);
  zelDestroyImageAndItsBackingMemory(depth);
  EXPECT_EQ(mImageMemories.count(depth), 0u);
  zelDestroyImageAndItsBackingMemory(cube);
}

TEST_F(InitializedFramework, BufferWithDataHoldsItAndTakesTransferWrites) {
  const uint32_t data[4] = {1, 2, 3, 4};
  // memcmp compares only the first 16 bytes, the size of the array.
  const VkBuffer buffer = zelCreateHostCoherentBufferWithData(data, sizeof data, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  EXPECT_EQ(std::memcmp(contentsOf(buffer).data(), data, sizeof data), 0);

  // Filling the buffer on the device is valid only with the transfer-destination usage added.
  runOneTimeCommands(ctx, [&](VkCommandBuffer commands) {
    vkCmdFillBuffer(commands, buffer, 0, sizeof data, 0x09090909u);
  });
  // A fill of 0x09090909 sets every byte to 0x09, so byte 0 reads 0x09 once the commands have run.
  EXPECT_EQ(contentsOf(buffer)[0], 0x09);
  EXPECT_TRUE(ctx.validationMessages().empty());
  zelDestroyHostCoherentBufferAndItsBackingMemory(buffer);
}

TEST_F(InitializedFramework, BuffersLeftAtShutdownCanNoLongerBeDestroyedThroughTheFramework) {
  const VkBuffer buffer = zelCreateHostCoherentBufferWithBackingMemory(64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  // Shutting down with a buffer still recorded: afterwards destroy and create are both fatal, and
  // the record outlives the shutdown.
  zelDestroyFramework();
  EXPECT_EQ(fatalReportOf([&] { zelDestroyHostCoherentBufferAndItsBackingMemory(buffer); }).message,
            kNotInitializedAfterDestroy);
  EXPECT_EQ(fatalReportOf([] { zelCreateHostCoherentBufferWithBackingMemory(64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT); }).message,
            kNotInitializedBeforeUse);
  EXPECT_EQ(mHostCoherentBufferMemories.count(buffer), 1u);
  // Erasing the record frees its memory, and the buffer is destroyed by hand, so TearDown finds
  // the maps empty and the device without live objects.
  mHostCoherentBufferMemories.erase(buffer);
  vkDestroyBuffer(ctx.device, buffer, nullptr);
}

// Memory still recorded when the process ends is let go without touching its device, which the
// program has destroyed by then.
TEST(FrameworkMemoryAtExit, RecordsLeftOverDoNotFailTheExit) {
  // EXPECT_EXIT runs the block in a child process and accepts any stderr through the empty
  // pattern. The image is destroyed directly, so its memory record stays behind, and the context
  // is destroyed at the end of the inner scope; exit code 0 needs the record to be present and the
  // process end to let it go without failing.
  EXPECT_EXIT(
      {
        VkImage image = VK_NULL_HANDLE;
        {
          VulkanTestContextOptions options;
          options.createSwapchain = false;
          VulkanTestContext ctx(options);
          image = zelCreateDeviceLocalImageWithBackingMemory(ctx.physicalDevice, ctx.device, 64, 64,
                                                             VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT);
          vkDestroyImage(ctx.device, image, nullptr);
        }
        std::exit(mImageMemories.count(image) == 1 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
