// Screenshots: the PPM file, the read-back from a real image, and failures along the way.
#include "DeviceTeardown.h"
#include "ExampleMemoryProperties.h"
#include "FatalReport.h"
#include "HostVisibleBuffer.h"
#include "LoaderFunction.h"
#include "OneTimeCommands.h"
#include "OutputCapture.h"
#include "PpmWriter.h"
#include "PrivateMount.h"
#include "ScratchDirectory.h"
#include "Utils.h"
#include "VulkanTestContext.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

// The Vulkan calls that a screenshot checks, made to fail on demand, and memory types made up
// by a test: this program's own definitions take the place of the loader's and hand every
// other call on to the loader.
namespace {
// Name of the one intercepted call that returns kInjectedFailure; a test sets it just before a
// save and clears it right after, so set-up and teardown calls reach the driver.
std::string failingCall;
// The error every failing call returns; the failure test expects it in the logged error line.
const VkResult kInjectedFailure = VK_ERROR_OUT_OF_DEVICE_MEMORY;
// When set, the device's memory types are replaced by these; the test that sets it resets it at
// its end.
std::optional<VkPhysicalDeviceMemoryProperties> shownMemoryProperties;
}  // namespace

// Defined by this program under the Vulkan name, so calls land here; the loader's function is
// looked up once, on first use, and every call made while no table is set goes on to it.
extern "C" VKAPI_ATTR void VKAPI_CALL vkGetPhysicalDeviceMemoryProperties(VkPhysicalDevice physicalDevice,
                                                                          VkPhysicalDeviceMemoryProperties* properties) {
  if (shownMemoryProperties) {
    *properties = *shownMemoryProperties;
    return;
  }
  static const auto next = loaderFunction<PFN_vkGetPhysicalDeviceMemoryProperties>("vkGetPhysicalDeviceMemoryProperties");
  next(physicalDevice, properties);
}

// Each use defines one extern C function with the Vulkan name and signature: a match with
// failingCall returns the error before the driver is reached, so nothing is created and no output
// parameter is written; otherwise the loader's function, found once and kept in a static, gets the
// arguments unchanged.
#define FAILABLE_DEVICE_CALL(name, Pfn, params, args)                                 \
  extern "C" VKAPI_ATTR VkResult VKAPI_CALL name params {                             \
    if (failingCall == #name) {                                                       \
      return kInjectedFailure;                                                        \
    }                                                                                 \
    static const auto next = loaderFunction<Pfn>(#name);                              \
    return next args;                                                                 \
  }

// The ten calls here are the ten steps the failure test makes fail one by one.
FAILABLE_DEVICE_CALL(vkCreateCommandPool, PFN_vkCreateCommandPool,
                     (VkDevice device, const VkCommandPoolCreateInfo* info, const VkAllocationCallbacks* allocator,
                      VkCommandPool* pool),
                     (device, info, allocator, pool))
FAILABLE_DEVICE_CALL(vkAllocateCommandBuffers, PFN_vkAllocateCommandBuffers,
                     (VkDevice device, const VkCommandBufferAllocateInfo* info, VkCommandBuffer* buffers),
                     (device, info, buffers))
FAILABLE_DEVICE_CALL(vkBeginCommandBuffer, PFN_vkBeginCommandBuffer,
                     (VkCommandBuffer buffer, const VkCommandBufferBeginInfo* info), (buffer, info))
FAILABLE_DEVICE_CALL(vkEndCommandBuffer, PFN_vkEndCommandBuffer, (VkCommandBuffer buffer),
                     (buffer))
FAILABLE_DEVICE_CALL(vkCreateImage, PFN_vkCreateImage,
                     (VkDevice device, const VkImageCreateInfo* info, const VkAllocationCallbacks* allocator,
                      VkImage* image),
                     (device, info, allocator, image))
FAILABLE_DEVICE_CALL(vkAllocateMemory, PFN_vkAllocateMemory,
                     (VkDevice device, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks* allocator,
                      VkDeviceMemory* memory),
                     (device, info, allocator, memory))
FAILABLE_DEVICE_CALL(vkBindImageMemory, PFN_vkBindImageMemory,
                     (VkDevice device, VkImage image, VkDeviceMemory memory, VkDeviceSize offset),
                     (device, image, memory, offset))
FAILABLE_DEVICE_CALL(vkCreateFence, PFN_vkCreateFence,
                     (VkDevice device, const VkFenceCreateInfo* info, const VkAllocationCallbacks* allocator,
                      VkFence* fence),
                     (device, info, allocator, fence))
FAILABLE_DEVICE_CALL(vkQueueSubmit, PFN_vkQueueSubmit,
                     (VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence),
                     (queue, count, submits, fence))
FAILABLE_DEVICE_CALL(vkMapMemory, PFN_vkMapMemory,
                     (VkDevice device, VkDeviceMemory memory, VkDeviceSize offset, VkDeviceSize size,
                      VkMemoryMapFlags flags, void** data),
                     (device, memory, offset, size, flags, data))

namespace {

std::string readFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Names only, without the directory, in sorted order; a missing directory throws.
std::set<std::string> directoryEntries(const std::string& path) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(PpmFile, HeaderThenRowsOfThreeBytesSkippingRowPadding) {
  // Two rows of two texels, each row padded to 12 bytes.
  const uint8_t texels[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE,
                            9, 10, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE};
  // Texels are four bytes and the fourth is dropped: red-first takes bytes 0, 1, 2 of a texel and
  // blue-first 2, 1, 0, so texel 1, 2, 3, 4 becomes 1, 2, 3 or 3, 2, 1; the 0xEE padding must
  // never appear.
  const struct {
    TovTexelLayout layout;
    std::string pixels;
  } cases[] = {
      {TovTexelLayout::kRedFirst, std::string("\x01\x02\x03\x05\x06\x07\x09\x0a\x0b\x0d\x0e\x0f", 12)},
      {TovTexelLayout::kBlueFirst, std::string("\x03\x02\x01\x07\x06\x05\x0b\x0a\x09\x0f\x0e\x0d", 12)},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    // After the data come width 2, height 2, and 12 bytes from one row's start to the next.
    tovWritePpm(out, texels, 2, 2, 12, c.layout);
    // The header gives the magic, width, height and maximum value 255, each ended by a newline.
    EXPECT_EQ(out.str(), "P6\n2\n2\n255\n" + c.pixels) << "layout " << static_cast<int>(c.layout);
  }
}

// Packed 10-bit texels, each channel scaled to 8 bits and rounded to the nearest (3 gives 1,
// 512 gives 128, 1021 gives 255 where cutting off would give 0, 127 and 254); the two alpha
// bits are set and must not reach red or blue.
TEST(PpmFile, PackedTenBitChannelsAreScaledToEightBitsInEachFormatsOrder) {
  const struct {
    uint32_t red, green, blue;
    uint8_t expected[3];
  } texels[] = {
      {0, 1, 2, {0, 0, 0}},
      {3, 511, 512, {1, 127, 128}},
      {818, 1023, 1023, {204, 255, 255}},  // the clear colour 0.8, 1, 1
      {1021, 1022, 1023, {255, 255, 255}},
      {1023, 0, 818, {255, 0, 204}},
  };
  const struct {
    TovTexelLayout layout;
    int redShift, blueShift;
  } layouts[] = {{TovTexelLayout::kA2R10G10B10, 20, 0}, {TovTexelLayout::kA2B10G10R10, 0, 20}};
  for (const auto& l : layouts) {
    std::vector<uint8_t> row;
    std::string pixels;
    for (const auto& t : texels) {
      // Alpha 3 fills the top two bits, green sits at bit 10 in both layouts, and red and blue
      // trade places; for example 818 scales to 818 * 255 / 1023, about 203.9, rounded to 204.
      const uint32_t word = 3u << 30 | t.red << l.redShift | t.green << 10 | t.blue << l.blueShift;
      uint8_t bytes[4];
      // The word is copied as it lies in memory, four bytes a texel.
      std::memcpy(bytes, &word, sizeof(word));
      row.insert(row.end(), bytes, bytes + 4);
      pixels.append(reinterpret_cast<const char*>(t.expected), 3);
    }
    std::ostringstream out;
    // Five texels in one row; the row pitch is the row's full 20 bytes, so there is no padding.
    tovWritePpm(out, row.data(), std::size(texels), 1, row.size(), l.layout);
    EXPECT_EQ(out.str(), "P6\n5\n1\n255\n" + pixels) << "layout " << static_cast<int>(l.layout);
  }
}

// The formats of four 8-bit channels in their seven kinds each, the two packed 10-bit UNORM
// formats, and formats beside them that cannot be converted.
TEST(PpmFile, EachFormatHasItsTexelLayoutOrNone) {
  // Only these three formats are expected to give blue-first; every other listed 8-bit format
  // expects red-first.
  const std::set<VkFormat> blueFirst = {VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_SNORM};
  for (VkFormat format : {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_SNORM, VK_FORMAT_R8G8B8A8_USCALED,
                          VK_FORMAT_R8G8B8A8_SSCALED, VK_FORMAT_R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_SINT,
                          VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_SNORM,
                          VK_FORMAT_B8G8R8A8_USCALED, VK_FORMAT_B8G8R8A8_SSCALED, VK_FORMAT_B8G8R8A8_UINT,
                          VK_FORMAT_B8G8R8A8_SINT, VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_A8B8G8R8_UNORM_PACK32,
                          VK_FORMAT_A8B8G8R8_SNORM_PACK32, VK_FORMAT_A8B8G8R8_USCALED_PACK32,
                          VK_FORMAT_A8B8G8R8_SSCALED_PACK32, VK_FORMAT_A8B8G8R8_UINT_PACK32,
                          VK_FORMAT_A8B8G8R8_SINT_PACK32, VK_FORMAT_A8B8G8R8_SRGB_PACK32}) {
    EXPECT_EQ(tovTexelLayoutOf(format),
              blueFirst.count(format) ? TovTexelLayout::kBlueFirst : TovTexelLayout::kRedFirst)
        << format;
  }
  EXPECT_EQ(tovTexelLayoutOf(VK_FORMAT_A2R10G10B10_UNORM_PACK32), TovTexelLayout::kA2R10G10B10);
  EXPECT_EQ(tovTexelLayoutOf(VK_FORMAT_A2B10G10R10_UNORM_PACK32), TovTexelLayout::kA2B10G10R10);
  // Formats with no 8-bit RGB conversion give no layout: three channels, 10-bit SNORM and UINT,
  // packed floats, 16-bit channels and a single channel.
  for (VkFormat format : {VK_FORMAT_UNDEFINED, VK_FORMAT_B8G8R8_SRGB, VK_FORMAT_R8G8B8_UNORM,
                          VK_FORMAT_A2R10G10B10_SNORM_PACK32, VK_FORMAT_A2R10G10B10_UINT_PACK32,
                          VK_FORMAT_A2B10G10R10_SNORM_PACK32, VK_FORMAT_B10G11R11_UFLOAT_PACK32,
                          VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16B16A16_UNORM, VK_FORMAT_R32_UINT}) {
    EXPECT_EQ(tovTexelLayoutOf(format), std::nullopt) << format;
  }
}

TEST(PpmFile, OnlyTheThreeBgraFormatsSwapRedAndBlue) {
  for (VkFormat format : {VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_SNORM}) {
    EXPECT_TRUE(tovFormatStoresBlueFirst(format)) << format;
  }
  // The counter-cases include a B8G8R8A8 format of another kind and a packed ABGR one.
  for (VkFormat format : {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UINT,
                          VK_FORMAT_A8B8G8R8_UNORM_PACK32, VK_FORMAT_UNDEFINED}) {
    EXPECT_FALSE(tovFormatStoresBlueFirst(format)) << format;
  }
}

// A device without the framework and an image of known texels in the presentation layout, as a
// swapchain image is after its frame was presented.
class ScreenshotOfKnownImage : public ::testing::Test {
 protected:
  // 37 texels of 4 bytes make rows of 148 bytes and an image of 740.
  static constexpr uint32_t kWidth = 37;
  static constexpr uint32_t kHeight = 5;

  // The context is made without a swapchain; the images come from makeKnownImage instead.
  ScreenshotOfKnownImage() : ctx(withoutSwapchain()) {}

  // Images are destroyed before the memory bound to them is freed; then the device is destroyed,
  // and it must report nothing, including any object a screenshot left behind.
  void TearDown() override {
    for (VkImage image : images_) {
      vkDestroyImage(ctx.device, image, nullptr);
    }
    for (VkDeviceMemory memory : memories_) {
      vkFreeMemory(ctx.device, memory, nullptr);
    }
    EXPECT_TRUE(destroyDeviceAndCollectValidationMessages(ctx).empty());
  }

  static VulkanTestContextOptions withoutSwapchain() {
    VulkanTestContextOptions options;
    options.createSwapchain = false;
    return options;
  }

  // Texel (x, y) holds the bytes x, y, x + y, 255 - x.
  static std::vector<uint8_t> texelBytes() {
    // The last texel, (36, 4), holds 36, 4, 40, 219; no value passes 255, so none wraps.
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        bytes.insert(bytes.end(), {uint8_t(x), uint8_t(y), uint8_t(x + y), uint8_t(255 - x)});
      }
    }
    return bytes;
  }

  // The memory is recorded for TearDown to free; the type index comes from the search tested at
  // the end of this file.
  VkDeviceMemory allocate(VkMemoryRequirements requirements, VkMemoryPropertyFlags flags) {
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = tovFindMemoryTypeIndex(requirements.memoryTypeBits, ctx.physicalDevice, flags);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    EXPECT_EQ(vkAllocateMemory(ctx.device, &info, nullptr, &memory), VK_SUCCESS);
    memories_.push_back(memory);
    return memory;
  }

  // An image of the format holding the bytes, which must fill it exactly.
  VkImage makeKnownImage(VkFormat format, const std::vector<uint8_t>& bytes = texelBytes()) {
    // A zeroed create info leaves optimal tiling and the undefined initial layout that the first
    // barrier starts from.
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = format;
    imageInfo.extent = {kWidth, kHeight, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    VkImage image = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateImage(ctx.device, &imageInfo, nullptr, &image), VK_SUCCESS);
    images_.push_back(image);
    VkMemoryRequirements imageRequirements{};
    vkGetImageMemoryRequirements(ctx.device, image, &imageRequirements);
    vkBindImageMemory(ctx.device, image, allocate(imageRequirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 0);

    // The bytes go through a host-visible staging buffer, since the image's memory is
    // device-local.
    HostVisibleBuffer staging(ctx, bytes.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    staging.write(bytes);

    // Undefined to transfer destination, the copy, then the present layout, so the screenshot
    // finds the image as a presented frame leaves it; a zero row length in the region means
    // tightly packed rows, so the bytes must hold exactly width × height texels.
    runOneTimeCommands(ctx, [&](VkCommandBuffer commands) {
      barrier(commands, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
      VkBufferImageCopy region{};
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      region.imageExtent = {kWidth, kHeight, 1};
      vkCmdCopyBufferToImage(commands, staging.handle(), image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
      barrier(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    });
    return image;
  }

  bool save(const std::string& name, VkImage image, VkFormat format) {
    return tovSaveScreenshot(name, image, kWidth, kHeight, format, ctx.device, ctx.physicalDevice, ctx.queue, 0);
  }

  // Texel (2, 1) holds 2, 1, 3, 253 and becomes 2, 1, 3, or 3, 1, 2 when swapped; the alpha byte
  // never reaches the file. The header is 12 bytes and the pixels 555, 567 in all.
  std::string expectedFile(bool swap) {
    std::string file = "P6\n37\n5\n255\n";
    const std::vector<uint8_t> bytes = texelBytes();
    for (size_t texel = 0; texel < bytes.size(); texel += 4) {
      file += char(bytes[texel + (swap ? 2 : 0)]);
      file += char(bytes[texel + 1]);
      file += char(bytes[texel + (swap ? 0 : 2)]);
    }
    return file;
  }

  VulkanTestContext ctx;

 private:
  // Transfer stage and access on both sides: the change waits for earlier transfer writes and
  // holds back later transfer reads and writes.
  static void barrier(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to) {
    recordColorLayoutChange(commands, image, from, to, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT);
  }

  // Everything makeKnownImage made, released in TearDown.
  std::vector<VkImage> images_;
  std::vector<VkDeviceMemory> memories_;
};

TEST_F(ScreenshotOfKnownImage, WritesTheTexelsAsRgbAndLeavesTheImagePresentable) {
  // The two B8G8R8A8 formats store blue first and are expected swapped back to RGB.
  const struct {
    VkFormat format;
    bool swap;
  } cases[] = {{VK_FORMAT_R8G8B8A8_UNORM, false}, {VK_FORMAT_B8G8R8A8_UNORM, true}, {VK_FORMAT_B8G8R8A8_SRGB, true}};
  for (const auto& c : cases) {
    const VkImage image = makeKnownImage(c.format);
    // Twice: the second read-back only validates if the first left the presentation layout.
    for (int round = 0; round < 2; ++round) {
      OutputCapture capture;
      EXPECT_TRUE(save("known", image, c.format));
      // Eight successful Vulkan checks in the screenshot code on each save.
      EXPECT_EQ(countOccurrences(capture.text(),
                                 "CHECK:   Vulkan operation returned status code: VK_SUCCESS (in Screenshot.cpp"),
                8u)
          << capture.text();
      // The success line, 25 characters with its newline, ends the output.
      EXPECT_EQ(capture.text().substr(capture.text().size() - 25), "Screenshot saved to disk\n");
      // The name given without an extension is saved with .ppm added.
      EXPECT_EQ(readFile("known.ppm"), expectedFile(c.swap)) << "format " << c.format;
    }
  }
  // The file lands in the working directory, so it is removed here.
  std::remove("known.ppm");
  EXPECT_TRUE(ctx.validationMessages().empty());
}

// Every texel holds red 1023, green 512, blue 0 and alpha 3 at its format's bit positions.
TEST_F(ScreenshotOfKnownImage, PackedTenBitImagesAreSavedScaledToEightBitsAChannel) {
  const struct {
    VkFormat format;
    uint32_t word;
  } cases[] = {
      {VK_FORMAT_A2R10G10B10_UNORM_PACK32, 3u << 30 | 1023u << 20 | 512u << 10},
      {VK_FORMAT_A2B10G10R10_UNORM_PACK32, 3u << 30 | 512u << 10 | 1023u},
  };
  std::string expected = "P6\n37\n5\n255\n";
  for (uint32_t pixel = 0; pixel < kWidth * kHeight; ++pixel) {
    // Red 1023 gives 255, green 512 gives 512 * 255 / 1023, about 127.6, rounded to 128, and blue
    // 0 stays 0; the zero byte is appended on its own, because a zero inside a string literal
    // would end it.
    expected += "\xff\x80";
    expected += '\0';
  }
  for (const auto& c : cases) {
    // 740 bytes, every texel the same four-byte word.
    std::vector<uint8_t> bytes(kWidth * kHeight * 4);
    for (size_t texel = 0; texel < bytes.size(); texel += 4) {
      std::memcpy(&bytes[texel], &c.word, 4);
    }
    const VkImage image = makeKnownImage(c.format, bytes);
    OutputCapture capture;
    EXPECT_TRUE(save("packed", image, c.format)) << capture.text();
    EXPECT_EQ(readFile("packed.ppm"), expected) << "format " << c.format;
  }
  std::remove("packed.ppm");
  EXPECT_TRUE(ctx.validationMessages().empty()) << ctx.validationMessages().front();
}

// A format that cannot be turned into 8-bit RGB is refused before anything is made: a copy of
// texels of another size would not even be valid. An earlier file of the name stays as it was.
TEST_F(ScreenshotOfKnownImage, AFormatWithoutConversionIsRefusedByName) {
  // 8-byte texels need 1480 bytes to fill the image; they are all zero, since the texels are never
  // read.
  const VkImage wide = makeKnownImage(VK_FORMAT_R16G16B16A16_SFLOAT, std::vector<uint8_t>(kWidth * kHeight * 8));
  const VkImage tenBitIntegers =
      makeKnownImage(VK_FORMAT_A2R10G10B10_UINT_PACK32, std::vector<uint8_t>(kWidth * kHeight * 4));
  // The warning names a format by its short name, or by its number when the value is unknown.
  const struct {
    VkImage image;
    VkFormat format;
    std::string name;
  } cases[] = {
      {wide, VK_FORMAT_R16G16B16A16_SFLOAT, "R16G16B16A16Sfloat"},
      {tenBitIntegers, VK_FORMAT_A2R10G10B10_UINT_PACK32, "A2R10G10B10UintPack32"},
      {wide, static_cast<VkFormat>(1000999999), "VkFormat 1000999999"},  // a value the headers do not know
  };
  ScratchDirectory directory;
  // An old file under the target name, which must survive every refusal.
  directory.write("refused.ppm", "old");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputCapture capture;
    EXPECT_FALSE(save(directory.pathOf("refused"), c.image, c.format));
    const std::string warning = "WARNING: Screenshot not saved: the image format " + c.name +
                                " has no conversion to 8-bit RGB (in Screenshot.cpp";
    // rfind at position 0 checks that the output starts with the warning; a single newline makes
    // it the only line.
    EXPECT_EQ(capture.text().rfind(warning, 0), 0u) << capture.text();
    EXPECT_EQ(countOccurrences(capture.text(), "\n"), 1u) << "nothing but the warning:\n" << capture.text();
    EXPECT_EQ(readFile(directory.pathOf("refused.ppm")), "old");
    // Only the old file: no partial or temporary file is left.
    EXPECT_EQ(directoryEntries(directory.pathOf("")), std::set<std::string>{"refused.ppm"});
  }
  EXPECT_TRUE(ctx.validationMessages().empty()) << ctx.validationMessages().front();
}

TEST_F(ScreenshotOfKnownImage, ReplacesAnExistingFileAndKeepsAPpmEndingInTheName) {
  { std::ofstream("again.ppm.ppm") << std::string(100000, 'x'); }
  const VkImage image = makeKnownImage(VK_FORMAT_R8G8B8A8_UNORM);
  OutputCapture capture;
  // A name already ending in .ppm still gets .ppm added, giving again.ppm.ppm.
  EXPECT_TRUE(save("again.ppm", image, VK_FORMAT_R8G8B8A8_UNORM));
  // The old file held 100000 bytes, far more than the 567 the image gives, so this matches only if
  // the old content was truncated.
  EXPECT_EQ(readFile("again.ppm.ppm"), expectedFile(false));
  std::remove("again.ppm.ppm");
}

TEST_F(ScreenshotOfKnownImage, AnEmptyNameSavesTheDefaultName) {
  const VkImage image = makeKnownImage(VK_FORMAT_R8G8B8A8_UNORM);
  // Removed first, so a file from an earlier run can neither satisfy nor spoil the checks.
  for (const char* name : {"screenshot.ppm", ".ppm"}) std::remove(name);
  OutputCapture capture;
  EXPECT_TRUE(save("", image, VK_FORMAT_R8G8B8A8_UNORM));
  EXPECT_EQ(readFile("screenshot.ppm"), expectedFile(false));
  // The empty name does not become a bare .ppm.
  EXPECT_FALSE(std::filesystem::exists(".ppm"));
  for (const char* name : {"screenshot.ppm", ".ppm"}) std::remove(name);
}

TEST_F(ScreenshotOfKnownImage, AFileThatCannotBeWrittenIsNotSavedAndLeavesNothingBehind) {
  ScratchDirectory directory;
  // A directory takes the name taken.ppm, with a file inside that must stay untouched.
  std::filesystem::create_directories(directory.pathOf("taken.ppm"));
  directory.write("taken.ppm/inside", "kept");
  // The warnings carry the system's text for the error: a missing parent directory fails at
  // creating the file, a directory in the way fails at opening it.
  const struct {
    std::string name;
    std::string warning;
  } cases[] = {
      {directory.pathOf("no-such-directory/shot"),
       "creating the file \"" + directory.pathOf("no-such-directory/shot.ppm") + "\" failed: No such file or directory"},
      // The name is taken by a directory, which cannot be opened for output.
      {directory.pathOf("taken"), "opening the file \"" + directory.pathOf("taken.ppm") + "\" failed: Is a directory"},
  };
  const VkImage image = makeKnownImage(VK_FORMAT_R8G8B8A8_UNORM);
  for (const auto& c : cases) {
    OutputCapture capture;
    EXPECT_FALSE(save(c.name, image, VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(capture.text().find("Screenshot saved to disk"), std::string::npos) << capture.text();
    EXPECT_NE(capture.text().find("WARNING: Screenshot not saved: " + c.warning + " (in Screenshot.cpp"),
              std::string::npos)
        << capture.text();
  }
  // No stray file, and the missing directory was not created.
  EXPECT_EQ(directoryEntries(directory.pathOf("")), std::set<std::string>{"taken.ppm"});
  EXPECT_EQ(readFile(directory.pathOf("taken.ppm/inside")), "kept");
  // Everything the screenshot made is released (the teardown destroys the device and expects
  // no leftover objects), and the image is presentable again.
  OutputCapture capture;
  // Succeeds after both failures, so the image was left in the present layout.
  EXPECT_TRUE(save(directory.pathOf("after-failure"), image, VK_FORMAT_R8G8B8A8_UNORM));
}

// Fills what is left of a file system with the file at path.
void fillFileSystemWith(const std::string& path) {
  // Writes at most 64 blocks of 4096 bytes, 256 KiB, and stops at the first write that fails or
  // writes nothing; on the 64 KiB mount the space runs out first. The loop's condition does all
  // the work.
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::vector<char> block(4096, 0);
  for (int i = 0; i < 64 && write(descriptor, block.data(), block.size()) > 0; ++i) {
  }
  close(descriptor);
}

// The save is a plain write: on a full file system it fails with the system's reason, and the
// file it made keeps what fitted (here nothing). With room again the next save writes the whole image.
TEST_F(ScreenshotOfKnownImage, OnAFullFileSystemTheSaveFailsWithTheSystemsReason) {
  ScratchDirectory directory;
  // A small file system mounted over the scratch directory; the test is skipped where mounting is
  // not possible.
  const PrivateMount fileSystem = PrivateMount::fileSystem(directory.pathOf(""), "size=64k");
  if (!fileSystem.problem().empty()) {
    GTEST_SKIP() << "cannot mount a small file system here: " << fileSystem.problem();
  }
  const std::string name = directory.pathOf("shot");
  const VkImage image = makeKnownImage(VK_FORMAT_R8G8B8A8_UNORM);
  fillFileSystemWith(directory.pathOf("filler"));
  OutputCapture capture;
  EXPECT_FALSE(save(name, image, VK_FORMAT_R8G8B8A8_UNORM));
  EXPECT_NE(capture.text().find("WARNING: Screenshot not saved: writing the file \"" + name +
                                ".ppm\" failed: No space left on device (in Screenshot.cpp"),
            std::string::npos)
      << capture.text();
  EXPECT_EQ(capture.text().find("Screenshot saved to disk"), std::string::npos) << capture.text();
  // The file was created and stays empty, since none of its bytes fitted.
  EXPECT_EQ(readFile(name + ".ppm"), "");

  // Freeing the filler gives room again; the next save replaces the empty file with the whole
  // image.
  std::remove(directory.pathOf("filler").c_str());
  EXPECT_TRUE(save(name, image, VK_FORMAT_R8G8B8A8_UNORM));
  EXPECT_EQ(readFile(name + ".ppm"), expectedFile(false));
  // The filler is gone and no other file was left.
  EXPECT_EQ(directoryEntries(directory.pathOf("")), std::set<std::string>{"shot.ppm"});
}

TEST_F(ScreenshotOfKnownImage, AFailedStepEndsTheScreenshotAndReleasesWhatItMade) {
  const struct {
    const char* call;
    const char* step;
  } cases[] = {
      {"vkCreateCommandPool", "creating the command pool"},
      {"vkAllocateCommandBuffers", "allocating the command buffer"},
      {"vkBeginCommandBuffer", "beginning the command buffer"},
      {"vkCreateImage", "creating the destination image"},
      {"vkAllocateMemory", "allocating the destination memory"},
      {"vkBindImageMemory", "binding the destination memory"},
      {"vkEndCommandBuffer", "ending the command buffer"},
      {"vkCreateFence", "creating the fence"},
      {"vkQueueSubmit", "submitting the copy"},
      {"vkMapMemory", "mapping the destination memory"},
  };
  // Made before any call is set to fail, so the image's own creation and memory reach the driver.
  const VkImage image = makeKnownImage(VK_FORMAT_R8G8B8A8_UNORM);
  for (const auto& c : cases) {
    std::remove("failed.ppm");
    OutputCapture capture;
    // Set only for this save and cleared at once, so the checks and the next round are unaffected.
    failingCall = c.call;
    const bool saved = save("failed", image, VK_FORMAT_R8G8B8A8_UNORM);
    failingCall.clear();
    EXPECT_FALSE(saved) << c.call;
    // No file is made when a Vulkan step fails, whichever step it is.
    EXPECT_FALSE(std::ifstream("failed.ppm").good()) << c.call;
    EXPECT_EQ(capture.text().find("Screenshot saved to disk"), std::string::npos) << c.call;
    // The failing call's error is logged, and the warning names the step that failed.
    EXPECT_NE(capture.text().find("ERROR:   Vulkan operation was not successful with error code "
                                  "VK_ERROR_OUT_OF_DEVICE_MEMORY (in Screenshot.cpp"),
              std::string::npos)
        << c.call << "\n" << capture.text();
    EXPECT_NE(capture.text().find(std::string("WARNING: Screenshot not saved: ") + c.step + " failed"),
              std::string::npos)
        << c.call << "\n" << capture.text();
    // Nothing was used that was missing, nothing was waited for in vain.
    EXPECT_TRUE(ctx.validationMessages().empty()) << c.call << ": " << ctx.validationMessages().front();
  }
  // The image was left presentable by every failed attempt; the teardown finds nothing left over.
  OutputCapture capture;
  // A last save with no failing call must succeed, so no attempt left the image out of the present
  // layout.
  EXPECT_TRUE(save("failed", image, VK_FORMAT_R8G8B8A8_UNORM));
  std::remove("failed.ppm");
}

// The device shows the example's memory types: the search takes the first allowed type that has
// every required flag, whatever its heap; none found ends the program.
TEST_F(ScreenshotOfKnownImage, MemoryTypeSearchTakesTheFirstTypeWithEveryRequiredFlag) {
  // Bit i of memoryTypeBits allows type i: with 0b1011, types 0, 1 and 3 are allowed, neither 0
  // nor 1 has both flags, and the search settles on 3.
  const struct {
    VkMemoryPropertyFlags required;
    uint32_t memoryTypeBits;
    std::optional<uint32_t> chosen;
  } cases[] = {
      {kHostVisible | kHostCoherent, 0b1111, 2u},  // type 1 is host-visible but not coherent
      {kHostVisible | kHostCoherent, 0b1011, 3u},
      {kHostVisible | kHostCoherent, 0b0011, std::nullopt},
      {kHostVisible, 0b1111, 1u},
      {kDeviceLocal, 0b1110, 3u},  // the smaller heap does not matter
      {0, 0b0100, 2u},
      {0, 0b10000, std::nullopt},  // only the device's four types count
      {kDeviceLocal, 0, std::nullopt},
  };
  // Replaces the device's memory types for every search below, through the override at the top of
  // this file.
  shownMemoryProperties = exampleMemoryProperties();
  for (const auto& c : cases) {
    SCOPED_TRACE("required " + std::to_string(c.required) + ", bits " + std::to_string(c.memoryTypeBits));
    const auto search = [&] { return tovFindMemoryTypeIndex(c.memoryTypeBits, ctx.physicalDevice, c.required); };
    // A case with a chosen index expects that index; the rest expect the search to end the
    // program.
    if (c.chosen) {
      EXPECT_EQ(search(), *c.chosen);
      continue;
    }
    // The search must end the program with this message, and its output must start with the fatal
    // line.
    const FatalReport fatal = fatalReportOf(search);
    EXPECT_EQ(fatal.message, "ERROR: Couldn't find suitable memory.");
    EXPECT_EQ(fatal.output.rfind(fatalLineStart("ERROR: Couldn't find suitable memory.", "Screenshot.cpp"), 0), 0u)
        << fatal.output;
  }
  // Reset so later tests see the device's own memory types.
  shownMemoryProperties.reset();
}

}  // namespace
