// DDS images: formats, mip levels, refusals of files that are no usable texture, and loading a
// level's compressed bytes into a framework buffer that a BC image on the device takes as it is.
#include "DdsWriter.h"
#include "FatalReport.h"
#include "HostVisibleBuffer.h"
#include "OneTimeCommands.h"
#include "OutputCapture.h"
#include "ScratchDirectory.h"
#include "VulkanTestContext.h"
#include "Zelvane.h"
#include "ZelvaneState.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// 256 x 128 DXT5 with its full chain of nine levels: 32768 + 8192 + 2048 + 512 + 128 + 32 +
// 16 + 16 + 16 bytes. Level 3 (32 x 16, 8 x 4 blocks) starts 43008 bytes into the data.
constexpr size_t kChainBytes256x128 = 43728;
constexpr size_t kLevel3Offset256x128 = 43008;

// Everything but the extent and level count comes from DdsHeader's defaults, which the chain tests
// read back as BC3. 256 x 128 allows exactly nine levels, since the longer side halves eight times
// to reach 1.
DdsHeader dxt5Header256x128() {
  DdsHeader header;
  header.width = 256;
  header.height = 128;
  header.mipMapCount = 9;
  return header;
}

// Header and chain only, with nothing after the last level, so cutting one byte leaves the final 1
// x 1 level incomplete.
std::string fullChainDxt5() { return headerBytes(dxt5Header256x128()) + blockData(kChainBytes256x128); }

// The expected messages must match the loader's text character for character, since every test
// compares them with EXPECT_EQ.
std::string noTextureMessage(const std::string& path) { return "Unable to load DDS image file from path[" + path + "]"; }

std::string unsupportedMessage(const std::string& path) {
  return "Unable to load DDS image file [" + path + "] due to an unsupported format.";
}

std::string levelMessage(uint32_t level, const std::string& path) {
  return "The specificed level[" + std::to_string(level) + "] is not available in the DDS image file at path[" + path +
         "]. Your are probably trying to load a level > 0 from a file which does not contain mipmap levels.";
}

// The data is 3 x 2 blocks of 16 bytes for a 12 x 8 image, which also covers the 8-byte blocks of
// the BC1 rows, so a file may hold more bytes than its format needs.
TEST(DdsImageInfo, BlockFormatsInEitherFormGiveTheirFamilysSrgbFormat) {
  ScratchDirectory directory;
  const struct {
    const char* fourCC;
    uint32_t dxgiFormat;
    uint32_t pixelFormatFlags;
    VkFormat expected;
  } cases[] = {
      {"DXT1", 0, kPixelFormatFourCC, VK_FORMAT_BC1_RGB_SRGB_BLOCK},
      {"DXT1", 0, kPixelFormatFourCC | kPixelFormatAlphaPixels, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
      {"DXT3", 0, kPixelFormatFourCC, VK_FORMAT_BC2_SRGB_BLOCK},
      {"DXT5", 0, kPixelFormatFourCC, VK_FORMAT_BC3_SRGB_BLOCK},
      {"DX10", 71, kPixelFormatFourCC, VK_FORMAT_BC1_RGB_SRGB_BLOCK},
      {"DX10", 72, kPixelFormatFourCC, VK_FORMAT_BC1_RGB_SRGB_BLOCK},
      {"DX10", 71, kPixelFormatFourCC | kPixelFormatAlphaPixels, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
      {"DX10", 72, kPixelFormatFourCC | kPixelFormatAlphaPixels, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
      {"DX10", 74, kPixelFormatFourCC, VK_FORMAT_BC2_SRGB_BLOCK},
      {"DX10", 75, kPixelFormatFourCC, VK_FORMAT_BC2_SRGB_BLOCK},
      {"DX10", 77, kPixelFormatFourCC, VK_FORMAT_BC3_SRGB_BLOCK},
      {"DX10", 78, kPixelFormatFourCC, VK_FORMAT_BC3_SRGB_BLOCK},
  };
  // Each legacy code, and each pair of DXGI values, lands on one family's sRGB format; the
  // alpha-pixels flag alone decides between BC1's RGB and RGBA forms.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fourCC) + " " + std::to_string(c.dxgiFormat) + " flags " +
                 std::to_string(c.pixelFormatFlags));
    DdsHeader header;
    header.width = 12;
    header.height = 8;
    header.fourCC = c.fourCC;
    header.dxgiFormat = c.dxgiFormat;
    header.pixelFormatFlags = c.pixelFormatFlags;
    const std::string path = directory.write("image.dds", headerBytes(header) + blockData(3 * 2 * 16));

    // Captured to show that a successful query prints nothing.
    OutputCapture capture;
    const ZelDdsImageInfo info = zelGetDdsImageInfo(path.c_str());
    EXPECT_EQ(info.imageFormat, c.expected);
    EXPECT_EQ(info.width, 12u);
    EXPECT_EQ(info.height, 8u);
    EXPECT_EQ(capture.text(), "");
  }
}

// Each level halves both sides, flooring at 1: level 3 is 256/8 x 128/8 = 32 x 16, level 7 is
// 256/128 x 128/128 = 2 x 1, and level 8 is 1 x 1.
TEST(DdsImageInfo, EveryLevelOfTheChainHasItsExtentAndNoFurther) {
  ScratchDirectory directory;
  const std::string path = directory.write("chain.dds", fullChainDxt5());
  const struct {
    uint32_t level;
    uint32_t width;
    uint32_t height;
  } cases[] = {{0, 256, 128}, {3, 32, 16}, {7, 2, 1}, {8, 1, 1}};
  for (const auto& c : cases) {
    const ZelDdsImageInfo info = zelGetDdsImageInfo(path.c_str(), c.level);
    EXPECT_EQ(info.width, c.width) << c.level;
    EXPECT_EQ(info.height, c.height) << c.level;
    EXPECT_EQ(info.imageFormat, VK_FORMAT_BC3_SRGB_BLOCK);
  }
  // Level 9 would be a tenth level of a nine-level file, so the query has to end in the fatal
  // report.
  EXPECT_EQ(fatalReportOf([&] { zelGetDdsImageInfo(path.c_str(), 9); }).message, levelMessage(9, path));
}

TEST(DdsImageInfo, SingleLevelFileHasNoLevelOne) {
  ScratchDirectory directory;
  // A level count of 0 and one of 1 both mean a single level; the 128 bytes are the 4 x 4 blocks
  // of 8 bytes that a 16 x 16 BC1 image needs.
  for (uint32_t mipMapCount : {0u, 1u}) {
    DdsHeader header;
    header.width = 16;
    header.height = 16;
    header.mipMapCount = mipMapCount;
    header.fourCC = "DXT1";
    const std::string path = directory.write("single.dds", headerBytes(header) + blockData(4 * 4 * 8));

    EXPECT_EQ(zelGetDdsImageInfo(path.c_str()).width, 16u);
    const FatalReport fatal = fatalReportOf([&] { zelGetDdsImageInfo(path.c_str(), 1); });
    EXPECT_EQ(fatal.message, levelMessage(1, path));
    // rfind at position 0 matches only at the start, so the fatal line must be the first output,
    // with its location naming DdsLoading.cpp.
    EXPECT_EQ(fatal.output.rfind(fatalLineStart(levelMessage(1, path), "DdsLoading.cpp"), 0), 0u)
        << fatal.output;
  }
}

TEST(DdsImageInfo, OtherFormatsAreUnsupported) {
  ScratchDirectory directory;
  const DdsHeader rgba = uncompressedRgbaHeader();
  DdsHeader dx10Rgba;
  dx10Rgba.fourCC = "DX10";
  dx10Rgba.dxgiFormat = 28;  // R8G8B8A8_UNORM
  // Copies the DX10 header so that only the DXGI value differs from the RGBA row.
  DdsHeader bc1Typeless = dx10Rgba;
  bc1Typeless.dxgiFormat = 70;
  DdsHeader bc5;
  bc5.fourCC = "ATI2";
  DdsHeader premultipliedDxt2;
  premultipliedDxt2.fourCC = "DXT2";

  // Every row writes the same file name, replacing the previous row's file, and every row expects
  // the unsupported-format message whatever its extent.
  for (const DdsHeader& header : {rgba, dx10Rgba, bc1Typeless, bc5, premultipliedDxt2}) {
    SCOPED_TRACE(std::string(header.fourCC, 4) + " " + std::to_string(header.dxgiFormat));
    const std::string path = directory.write("other.dds", headerBytes(header) + blockData(4 * 4 * 4));
    EXPECT_EQ(fatalReportOf([&] { zelGetDdsImageInfo(path.c_str()); }).message, unsupportedMessage(path));
  }
}

// Files that give no texture: not a DDS file, or a header that the file cannot honour. None of
// them may be read past its end.
TEST(DdsImageInfo, FilesThatAreNoUsableTextureAreRefused) {
  ScratchDirectory directory;
  const std::string chain = fullChainDxt5();
  // Copies the loadable 256 x 128 header and applies one change, so each row differs from a file
  // that loads in just that field; only captureless lambdas convert to the function pointer it
  // takes.
  auto with = [](void (*change)(DdsHeader&)) {
    DdsHeader header = dxt5Header256x128();
    change(header);
    return header;
  };

  // Face bits for all six faces with one image of data, and for two faces with data one byte
  // short: the rows below refuse both.
  DdsHeader cube = with([](DdsHeader& h) { h.caps2 = kCaps2CubemapAllFaces; });
  DdsHeader twoFaceCube = with([](DdsHeader& h) { h.caps2 = kCaps2CubemapTwoFaces; });
  DdsHeader dx10Array = with([](DdsHeader& h) {
    h.fourCC = "DX10";
    h.dxgiFormat = 77;
    h.arraySize = 3;
  });
  // A DX10 cube holds six faces per array entry, as the twelve images of the two-entry array
  // further down show; the row below supplies five.
  DdsHeader dx10Cube = with([](DdsHeader& h) {
    h.fourCC = "DX10";
    h.dxgiFormat = 77;
    h.miscFlag = kDx10MiscTextureCube;
  });

  // The rows cut at a byte count rely on the layout: 4 magic bytes and a 124-byte header make 128,
  // so 100 bytes stop inside the header, and 140 stop 12 bytes into the 20-byte extension header.
  // With 10 levels, 256 x 128 allows nine, and the 16 extra bytes would hold a tenth 1 x 1 level,
  // so only the count refuses that row.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"text", "v 0 0 0\nf 1 1 1\n"},
      {"header cut short", chain.substr(0, 100)},
      {"wrong magic", "DDT " + chain.substr(4)},
      {"wrong header size", headerBytes(with([](DdsHeader& h) { h.headerSize = 120; })) + blockData(kChainBytes256x128)},
      {"zero width", headerBytes(with([](DdsHeader& h) { h.width = 0; })) + blockData(kChainBytes256x128)},
      {"more levels than the extent allows",
       headerBytes(with([](DdsHeader& h) { h.mipMapCount = 10; })) + blockData(kChainBytes256x128 + 16)},
      {"last level one byte short", chain.substr(0, chain.size() - 1)},
      {"no block data", headerBytes(dxt5Header256x128())},
      {"extent far beyond the data",
       headerBytes(with([](DdsHeader& h) {
         // A single level of this extent needs far more than the 64 bytes that follow, so the size
         // check has to refuse it instead of reading on.
         h.width = 0xFFFFFFFF;
         h.height = 0xFFFFFFFF;
         h.mipMapCount = 1;
       })) + blockData(64)},
      {"extension header cut short", headerBytes(dx10Array).substr(0, 140)},
      {"cube map with one face of six", headerBytes(cube) + blockData(kChainBytes256x128)},
      {"cube map of two faces one byte short", headerBytes(twoFaceCube) + blockData(2 * kChainBytes256x128 - 1)},
      {"extension cube map with five faces", headerBytes(dx10Cube) + blockData(5 * kChainBytes256x128)},
      {"array of three with two layers", headerBytes(dx10Array) + blockData(2 * kChainBytes256x128)},
      {"empty array", headerBytes(with([](DdsHeader& h) {
         // An array size of 0 is refused even though the data holds a full chain.
         h.fourCC = "DX10";
         h.dxgiFormat = 77;
         h.arraySize = 0;
       })) + blockData(kChainBytes256x128)},
      {"volume", headerBytes(with([](DdsHeader& h) {
         // Depth 4 with data for all four slices is still refused: a volume is not loaded as a 2D
         // texture.
         h.caps2 = kCaps2Volume;
         h.flags |= kFlagDepth;
         h.depth = 4;
       })) + blockData(4 * kChainBytes256x128)},
      {"extension volume", headerBytes(with([](DdsHeader& h) {
         // Only the extension's dimension marks this one as a volume; every other field stays as
         // in the loadable header.
         h.fourCC = "DX10";
         h.dxgiFormat = 77;
         h.resourceDimension = kDx10Texture3D;
       })) + blockData(kChainBytes256x128)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = directory.write("broken.dds", c.bytes);
    const FatalReport fatal = fatalReportOf([&] { zelGetDdsImageInfo(path.c_str()); });
    EXPECT_EQ(fatal.message, noTextureMessage(path));
    EXPECT_EQ(fatal.output.rfind(fatalLineStart(noTextureMessage(path), "DdsLoading.cpp"), 0), 0u) << fatal.output;
  }

  // A missing file, and the scratch directory's own path, which names a directory, get the same
  // no-texture message as a broken file.
  const std::string missing = directory.pathOf("missing.dds");
  EXPECT_EQ(fatalReportOf([&] { zelGetDdsImageInfo(missing.c_str()); }).message, noTextureMessage(missing));
  EXPECT_EQ(fatalReportOf([&] { zelGetDdsImageInfo(directory.pathOf("").c_str()); }).message,
            noTextureMessage(directory.pathOf("")));
}

TEST(DdsImageInfo, CubeMapsAndArraysWithAllTheirDataAreViewedAsTheirFirstImage) {
  ScratchDirectory directory;
  DdsHeader cube = dxt5Header256x128();
  cube.caps2 = kCaps2CubemapAllFaces;
  DdsHeader twoFaceCube = dxt5Header256x128();
  twoFaceCube.caps2 = kCaps2CubemapTwoFaces;
  DdsHeader dx10Array = dxt5Header256x128();
  dx10Array.fourCC = "DX10";
  dx10Array.dxgiFormat = 78;
  dx10Array.arraySize = 2;
  // Two array entries of six faces each make 12 images, so the array file holds 12 chains.
  dx10Array.miscFlag = kDx10MiscTextureCube;

  const std::string cubePath = directory.write("cube.dds", headerBytes(cube) + blockData(6 * kChainBytes256x128));
  // A cube map may hold only some of its faces: the header's face bits say how many follow.
  const std::string twoFacePath =
      directory.write("two-faces.dds", headerBytes(twoFaceCube) + blockData(2 * kChainBytes256x128));
  const std::string arrayPath =
      directory.write("array.dds", headerBytes(dx10Array) + blockData(12 * kChainBytes256x128));
  // Every file answers level 3 with the 32 x 16 extent of one image's chain, however many images
  // follow it.
  for (const std::string& path : {cubePath, twoFacePath, arrayPath}) {
    SCOPED_TRACE(path);
    const ZelDdsImageInfo info = zelGetDdsImageInfo(path.c_str(), 3);
    EXPECT_EQ(info.imageFormat, VK_FORMAT_BC3_SRGB_BLOCK);
    EXPECT_EQ(info.width, 32u);
    EXPECT_EQ(info.height, 16u);
  }
}

TEST(DdsBufferLoading, RefusalsComeBeforeAnyBufferIsMade) {
  ScratchDirectory directory;
  const std::string missing = directory.pathOf("missing.dds");
  const std::string text = directory.write("notes.dds", "not a texture\n");
  DdsHeader cube;
  cube.caps2 = kCaps2CubemapAllFaces;
  const std::string cubePath = directory.write("cube.dds", headerBytes(cube) + blockData(6 * 16));
  auto logLine = [](const std::string& path) {
    return "LOG:     Loading DDS image file from path[" + path + "]... (in DdsLoading.cpp at line #";
  };

  // A missing file fails before the loading line is logged, so no LOG text appears at all.
  const FatalReport missingFile = fatalReportOf([&] { zelLoadDdsIntoHostCoherentBuffer(missing.c_str()); });
  EXPECT_EQ(missingFile.message, "Unable to load file[" + missing + "].");
  EXPECT_EQ(missingFile.output.find("LOG:"), std::string::npos) << missingFile.output;

  // A file that exists logs its loading line first and then prints the refusal as an ERROR line.
  const FatalReport notATexture = fatalReportOf([&] { zelLoadDdsIntoHostCoherentBuffer(text.c_str(), 0); });
  EXPECT_EQ(notATexture.message, noTextureMessage(text));
  EXPECT_EQ(notATexture.output.rfind(logLine(text), 0), 0u) << notATexture.output;
  EXPECT_NE(notATexture.output.find("\nERROR:   " + noTextureMessage(text)), std::string::npos);

  // The file is one 2D image: a cube map's other faces are not there to be loaded.
  const FatalReport secondFace = fatalReportOf([&] { zelLoadDdsIntoHostCoherentBuffer(cubePath.c_str(), 1, 0); });
  EXPECT_EQ(secondFace.message, "The specified face[1] is not available in the DDS image file at path[" + cubePath +
                                    "]. Only face 0 of a file can be loaded.");
  EXPECT_EQ(secondFace.output.rfind(logLine(cubePath), 0), 0u) << secondFace.output;

  // Face 0 of the same file passes every check and only then meets the uninitialised framework;
  // that the calls above failed with their own messages shows they stop earlier.
  EXPECT_EQ(fatalReportOf([&] { zelLoadDdsIntoHostCoherentBuffer(cubePath.c_str(), 0, 0); }).message,
            kNotInitializedBeforeUse);
}

// Records a copy of the whole buffer into level 0 of a new image of the file's format and
// extent, and of that image back into a host-visible buffer; returns what arrived there.
std::string roundTripThroughImage(const VulkanTestContext& ctx, VkBuffer source, const ZelDdsImageInfo& info,
                                  size_t size) {
  // The image's usage allows both copies, and its extent comes from the level's info, so the
  // source buffer has to hold exactly that one level.
  const VkImage image = zelCreateDeviceLocalImageWithBackingMemory(
      info.width, info.height, info.imageFormat, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  HostVisibleBuffer readBack(ctx, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT);

  runOneTimeCommands(ctx, [&](VkCommandBuffer commands) {
    // Starts from UNDEFINED because the image's earlier contents need not survive: the copy
    // rewrites the whole level.
    recordColorLayoutChange(commands, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_ACCESS_TRANSFER_WRITE_BIT);
    // Zero offset, row length and image height make Vulkan read the buffer as tightly packed
    // blocks of the given extent, so the buffer must start with the level's first block. For level
    // 3 of the chain that is 8 x 4 blocks of 16 bytes, 512 bytes.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {info.width, info.height, 1};
    vkCmdCopyBufferToImage(commands, source, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);

    // Orders the copy into the image before the copy out of it, and moves the image to the layout
    // the second copy names.
    recordColorLayoutChange(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                            VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    // The same region reads the level back tightly packed, so readBack holds the bytes in the
    // order the source buffer gave them.
    vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readBack.handle(), 1, &region);

    // Makes the transfer's writes to readBack visible to host reads.
    VkBufferMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = readBack.handle();
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                         &toHost, 0, nullptr);
  });

  const std::vector<uint8_t> arrived = readBack.read();
  // The image is destroyed only after its bytes have been read back.
  zelDestroyImageAndItsBackingMemory(image);
  return std::string(arrived.begin(), arrived.end());
}

TEST(DdsBufferLoading, LevelBytesAsStoredFillABlockCompressedImage) {
  ScratchDirectory directory;
  const std::string chainPath = directory.write("chain.dds", fullChainDxt5());

  // An 8 x 8 BC1 image is 2 x 2 blocks of 8 bytes, the 32 bytes that follow the header.
  DdsHeader bc1;
  bc1.width = 8;
  bc1.height = 8;
  bc1.fourCC = "DXT1";
  const std::string bc1Path = directory.write("bc1.dds", headerBytes(bc1) + blockData(4 * 8));

  // Two faces of different content: only the first one's level may arrive.
  DdsHeader cube;
  // The 96 bytes split as 16 of one fill, 16 of another and 64 of a third; face 0's level must
  // arrive as the first 16 alone.
  cube.fourCC = "DX10";
  cube.dxgiFormat = 74;
  cube.miscFlag = kDx10MiscTextureCube;
  const std::string cubePath = directory.write("cube.dds", headerBytes(cube) + blockData(16, 1) +
                                                               blockData(16, 2) + blockData(4 * 16, 3));

  // Level 3 of the chain is the 512 bytes that start 43008 bytes into the block data.
  const struct {
    const char* name;
    std::string path;
    std::optional<uint32_t> face;
    std::optional<uint32_t> level;
    std::string expected;
  } cases[] = {
      {"level 3 of a full chain", chainPath, std::nullopt, 3, blockData(kChainBytes256x128).substr(kLevel3Offset256x128, 512)},
      {"level 0 by default", bc1Path, std::nullopt, std::nullopt, blockData(4 * 8)},
      {"face 0 of a cube map", cubePath, 0, 0, blockData(16, 1)},
  };

  VulkanTestContext ctx;
  {
    OutputCapture quiet;
    // Loading into a buffer needs the initialised framework; its own output is silenced so that no
    // row's capture sees it.
    zelInitFramework(ctx.instance, ctx.surface, ctx.physicalDevice, ctx.device, ctx.queue, ctx.colorOnlyConfig());
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* path = c.path.c_str();
    const uint32_t level = c.level.value_or(0);
    OutputCapture capture;
    // Picks the overload by what the row gives: face and level, level alone, or neither, so the
    // no-argument form with its defaults is exercised too.
    const VkBuffer buffer = c.face    ? zelLoadDdsIntoHostCoherentBuffer(path, *c.face, level)
                            : c.level ? zelLoadDdsIntoHostCoherentBuffer(path, level)
                                      : zelLoadDdsIntoHostCoherentBuffer(path);
    ASSERT_NE(buffer, VK_NULL_HANDLE);
    EXPECT_EQ(capture.text().rfind("LOG:     Loading DDS image file from path[" + c.path + "]...", 0), 0u);

    // The info for the same level gives the image's extent, and the expected size sets how many
    // bytes are read back.
    const std::string arrived = roundTripThroughImage(ctx, buffer, zelGetDdsImageInfo(path, level), c.expected.size());
    EXPECT_TRUE(arrived == c.expected);
    zelDestroyHostCoherentBufferAndItsBackingMemory(buffer);
    // Checked after the buffer is destroyed, so a warning from the loading, the round trip or the
    // destruction fails the row.
    EXPECT_EQ(capture.text().find("WARNING"), std::string::npos) << capture.text();
  }
  {
    OutputCapture quiet;
    // The framework is torn down before the validation check, so any messages it causes count too.
    zelDestroyFramework();
  }
  // The streamed message is built only when the expectation fails, so front() is reached only on a
  // vector holding at least one message.
  EXPECT_TRUE(ctx.validationMessages().empty()) << ctx.validationMessages().front();
}

}  // namespace
