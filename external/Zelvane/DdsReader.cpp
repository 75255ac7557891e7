// DDS files: a four-byte magic, the 124-byte legacy header with its pixel format, optionally
// the 20-byte DX10 extension header, then the images one after the other (for each array layer,
// each face, its whole mip chain). Only the first image is ever handed out, but the header's
// promises are checked against the file's length for all images before anything is used.
#include "DdsReader.h"

#include <bitset>
#include <fstream>

namespace {

constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;
constexpr size_t kLegacyHeaderEnd = 4 + kHeaderSize;
constexpr size_t kDx10HeaderEnd = kLegacyHeaderEnd + 20;

// Byte offsets in the file.
constexpr size_t kHeaderSizeAt = 4;
constexpr size_t kFlagsAt = 8;
constexpr size_t kHeightAt = 12;
constexpr size_t kWidthAt = 16;
constexpr size_t kDepthAt = 24;
constexpr size_t kMipMapCountAt = 28;
constexpr size_t kPixelFormatSizeAt = 76;
constexpr size_t kPixelFormatFlagsAt = 80;
constexpr size_t kFourCCAt = 84;
constexpr size_t kCaps2At = 112;
constexpr size_t kDxgiFormatAt = 128;
constexpr size_t kResourceDimensionAt = 132;
constexpr size_t kMiscFlagAt = 136;
constexpr size_t kArraySizeAt = 140;

constexpr uint32_t kFlagDepth = 0x800000;
constexpr uint32_t kPixelFormatAlphaPixels = 0x1;
constexpr uint32_t kPixelFormatFourCC = 0x4;
constexpr uint32_t kCaps2Cubemap = 0x200;
constexpr uint32_t kCaps2CubemapFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kDimensionTexture1D = 2;
constexpr uint32_t kDimensionTexture2D = 3;
constexpr uint32_t kMiscTextureCube = 0x4;

constexpr uint32_t fourCC(const char (&code)[5]) {
  return static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 |
         static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
}

// DXGI format codes of the block formats read here.
enum DxgiFormat : uint32_t {
  kDxgiBc1Unorm = 71,
  kDxgiBc1UnormSrgb = 72,
  kDxgiBc2Unorm = 74,
  kDxgiBc2UnormSrgb = 75,
  kDxgiBc3Unorm = 77,
  kDxgiBc3UnormSrgb = 78,
};

// What the headers say about the file's images.
struct DdsLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t levelCount = 1;
  uint64_t imageCount = 1;
  size_t dataOffset = kLegacyHeaderEnd;
  VkFormat format = VK_FORMAT_UNDEFINED;
};

uint32_t readU32(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream.is_open()) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  char chunk[65536];
  while (stream.read(chunk, sizeof(chunk)) || stream.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + stream.gcount());
  }
  // A read error (a directory, say) sets badbit; the end of the file only eofbit and failbit.
  if (stream.bad()) {
    return std::nullopt;
  }
  return bytes;
}

// DXT1 says nothing about alpha, so BC1 is the variant with alpha when the pixel format
// announces alpha pixels; the same rule holds for the DXGI BC1 codes.
VkFormat formatOfFourCC(uint32_t code, bool alphaPixels) {
  if (code == fourCC("DXT1")) {
    return alphaPixels ? VK_FORMAT_BC1_RGBA_UNORM_BLOCK : VK_FORMAT_BC1_RGB_UNORM_BLOCK;
  }
  if (code == fourCC("DXT3")) {
    return VK_FORMAT_BC2_UNORM_BLOCK;
  }
  if (code == fourCC("DXT5")) {
    return VK_FORMAT_BC3_UNORM_BLOCK;
  }
  return VK_FORMAT_UNDEFINED;
}

VkFormat formatOfDxgiCode(uint32_t code, bool alphaPixels) {
  switch (code) {
    case kDxgiBc1Unorm:
      return alphaPixels ? VK_FORMAT_BC1_RGBA_UNORM_BLOCK : VK_FORMAT_BC1_RGB_UNORM_BLOCK;
    case kDxgiBc1UnormSrgb:
      return alphaPixels ? VK_FORMAT_BC1_RGBA_SRGB_BLOCK : VK_FORMAT_BC1_RGB_SRGB_BLOCK;
    case kDxgiBc2Unorm:
      return VK_FORMAT_BC2_UNORM_BLOCK;
    case kDxgiBc2UnormSrgb:
      return VK_FORMAT_BC2_SRGB_BLOCK;
    case kDxgiBc3Unorm:
      return VK_FORMAT_BC3_UNORM_BLOCK;
    case kDxgiBc3UnormSrgb:
      return VK_FORMAT_BC3_SRGB_BLOCK;
    default:
      return VK_FORMAT_UNDEFINED;
  }
}

uint64_t blockBytesOf(VkFormat format) {
  const bool bc1 = format == VK_FORMAT_BC1_RGB_UNORM_BLOCK || format == VK_FORMAT_BC1_RGB_SRGB_BLOCK ||
                   format == VK_FORMAT_BC1_RGBA_UNORM_BLOCK || format == VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
  return bc1 ? 8 : 16;
}

// The number of levels down to 1 x 1.
uint32_t fullChainLength(uint32_t width, uint32_t height) {
  uint32_t largest = width > height ? width : height;
  uint32_t length = 1;
  while (largest > 1) {
    largest >>= 1;
    ++length;
  }
  return length;
}

// Fills in what the DX10 extension header says; false for a volume or an unknown dimension.
bool readDx10Header(const std::vector<uint8_t>& bytes, bool alphaPixels, DdsLayout& layout) {
  if (bytes.size() < kDx10HeaderEnd) {
    return false;
  }
  const uint32_t dimension = readU32(bytes, kResourceDimensionAt);
  const uint32_t arraySize = readU32(bytes, kArraySizeAt);
  if ((dimension != kDimensionTexture1D && dimension != kDimensionTexture2D) || arraySize == 0) {
    return false;
  }
  const bool cube = (readU32(bytes, kMiscFlagAt) & kMiscTextureCube) != 0;
  layout.imageCount = static_cast<uint64_t>(arraySize) * (cube ? 6 : 1);
  layout.dataOffset = kDx10HeaderEnd;
  layout.format = formatOfDxgiCode(readU32(bytes, kDxgiFormatAt), alphaPixels);
  return true;
}

std::optional<DdsLayout> readHeaders(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kLegacyHeaderEnd || readU32(bytes, 0) != kDdsMagic ||
      readU32(bytes, kHeaderSizeAt) != kHeaderSize ||
      readU32(bytes, kPixelFormatSizeAt) != kPixelFormatSize) {
    return std::nullopt;
  }
  const uint32_t flags = readU32(bytes, kFlagsAt);
  const uint32_t caps2 = readU32(bytes, kCaps2At);
  const bool volume = (caps2 & kCaps2Volume) != 0 || ((flags & kFlagDepth) != 0 && readU32(bytes, kDepthAt) > 1);
  if (volume) {
    return std::nullopt;
  }

  DdsLayout layout;
  layout.width = readU32(bytes, kWidthAt);
  layout.height = readU32(bytes, kHeightAt);
  // Writers disagree on the mip-count flag; a count of 0 means a single level.
  const uint32_t mipMapCount = readU32(bytes, kMipMapCountAt);
  layout.levelCount = mipMapCount > 0 ? mipMapCount : 1;
  if (layout.width == 0 || layout.height == 0 || layout.levelCount > fullChainLength(layout.width, layout.height)) {
    return std::nullopt;
  }
  if ((caps2 & kCaps2Cubemap) != 0) {
    const size_t faces = std::bitset<32>(caps2 & kCaps2CubemapFaces).count();
    layout.imageCount = faces > 0 ? faces : 1;
  }

  const uint32_t pixelFormatFlags = readU32(bytes, kPixelFormatFlagsAt);
  const bool alphaPixels = (pixelFormatFlags & kPixelFormatAlphaPixels) != 0;
  if ((pixelFormatFlags & kPixelFormatFourCC) == 0) {
    return layout;
  }
  const uint32_t code = readU32(bytes, kFourCCAt);
  if (code != fourCC("DX10")) {
    layout.format = formatOfFourCC(code, alphaPixels);
    return layout;
  }
  if (!readDx10Header(bytes, alphaPixels, layout)) {
    return std::nullopt;
  }
  return layout;
}

// The levels of the first image, each with its bytes' place in the file. False when the file is
// too short to hold every image the header declares.
bool placeLevels(const DdsLayout& layout, size_t fileSize, std::vector<ZelDdsLevel>& levels) {
  const uint64_t available = fileSize - layout.dataOffset;
  const uint64_t blockBytes = blockBytesOf(layout.format);
  uint64_t offset = layout.dataOffset;
  uint64_t chainBytes = 0;
  for (uint32_t level = 0; level < layout.levelCount; ++level) {
    const uint32_t width = layout.width >> level > 0 ? layout.width >> level : 1;
    const uint32_t height = layout.height >> level > 0 ? layout.height >> level : 1;
    uint64_t size = 0;
    if (layout.format != VK_FORMAT_UNDEFINED) {
      const uint64_t blocks = (static_cast<uint64_t>(width) + 3) / 4 * ((static_cast<uint64_t>(height) + 3) / 4);
      if (blocks > available / blockBytes) {
        return false;
      }
      size = blocks * blockBytes;
      chainBytes += size;
      if (chainBytes > available) {
        return false;
      }
    }
    levels.push_back({{width, height}, static_cast<size_t>(offset), static_cast<size_t>(size)});
    offset += size;
  }
  return chainBytes == 0 || layout.imageCount <= available / chainBytes;
}

}  // namespace

std::optional<ZelDdsTexture> zelReadDdsTexture(const std::string& path) {
  std::optional<std::vector<uint8_t>> bytes = readFileBytes(path);
  if (!bytes) {
    return std::nullopt;
  }
  const std::optional<DdsLayout> layout = readHeaders(*bytes);
  ZelDdsTexture texture;
  if (!layout || !placeLevels(*layout, bytes->size(), texture.levels)) {
    return std::nullopt;
  }
  texture.format = layout->format;
  texture.fileBytes = std::move(*bytes);
  return texture;
}
