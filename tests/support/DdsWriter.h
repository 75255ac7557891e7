// Writing DDS files byte by byte, for the DDS tests and the DDS fuzzer's seed files: a header
// with any field set (also to values no valid file has) and recognisable block data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kFlagsRequired = 0x1 | 0x2 | 0x4 | 0x1000;  // caps, height, width, pixel format
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kFlagDepth = 0x800000;
constexpr uint32_t kPixelFormatAlphaPixels = 0x1;
constexpr uint32_t kPixelFormatFourCC = 0x4;
constexpr uint32_t kPixelFormatRgb = 0x40;
constexpr uint32_t kCaps2CubemapAllFaces = 0x200 | 0xFC00;
constexpr uint32_t kCaps2CubemapTwoFaces = 0x200 | 0x400 | 0x800;  // positive and negative X
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kDx10Texture2D = 3;
constexpr uint32_t kDx10Texture3D = 4;
constexpr uint32_t kDx10MiscTextureCube = 0x4;

// The header fields a file sets; the rest of the header is zero. The defaults describe a 4 x 4
// DXT5 image of one level.
struct DdsHeader {
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t mipMapCount = 1;
  uint32_t flags = kFlagsRequired;  // the mip map count flag is added when mipMapCount > 1
  uint32_t headerSize = 124;
  uint32_t depth = 0;
  uint32_t pixelFormatFlags = kPixelFormatFourCC;
  const char* fourCC = "DXT5";  // four bytes, written as they are
  uint32_t rgbBitCount = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
  uint32_t caps2 = 0;
  // Written when fourCC is "DX10".
  uint32_t dxgiFormat = 0;
  uint32_t resourceDimension = kDx10Texture2D;
  uint32_t miscFlag = 0;
  uint32_t arraySize = 1;
};

// A header of uncompressed 32-bit RGBA pixels (red in the lowest byte), one level.
DdsHeader uncompressedRgbaHeader(uint32_t width = 4, uint32_t height = 4);

// The magic number, the header and, for "DX10", the extension header.
std::string headerBytes(const DdsHeader& header);

// Recognisable block data: a hash of each byte's position and the seed, so that no stretch of
// the data repeats another one.
std::string blockData(size_t size, uint32_t seed = 7);
