// Writes the DDS fuzzer's seed files into the directory given as the only argument: small but
// well-formed files of each kind the reader distinguishes (FourCC and DX10 headers, single
// levels and mip chains, a cube map, an array, an uncompressed image).
#include "DdsWriter.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDxgiBc1Unorm = 71;
constexpr uint32_t kDxgiBc2UnormSrgb = 75;
constexpr uint32_t kDxgiBc3UnormSrgb = 78;

struct Seed {
  std::string name;
  DdsHeader header;
  uint32_t bytesPerBlockOrPixel;  // 8 or 16 per 4 x 4 block, 4 per uncompressed pixel
  uint32_t images;                // faces times array layers
};

DdsHeader withFourCC(const char* fourCC, uint32_t width, uint32_t height, uint32_t mipMapCount) {
  DdsHeader header;
  header.fourCC = fourCC;
  header.width = width;
  header.height = height;
  header.mipMapCount = mipMapCount;
  return header;
}

DdsHeader withDx10(uint32_t dxgiFormat, uint32_t width, uint32_t height, uint32_t mipMapCount) {
  DdsHeader header = withFourCC("DX10", width, height, mipMapCount);
  header.dxgiFormat = dxgiFormat;
  return header;
}

std::vector<Seed> seeds() {
  DdsHeader dxt1Alpha = withFourCC("DXT1", 8, 4, 4);
  dxt1Alpha.pixelFormatFlags |= kPixelFormatAlphaPixels;
  DdsHeader cube = withFourCC("DXT1", 4, 4, 1);
  cube.caps2 = kCaps2CubemapAllFaces;
  DdsHeader dx10Array = withDx10(kDxgiBc1Unorm, 4, 4, 1);
  dx10Array.arraySize = 2;
  DdsHeader dx10Cube = withDx10(kDxgiBc2UnormSrgb, 4, 4, 1);
  dx10Cube.miscFlag = kDx10MiscTextureCube;
  return {
      {"dxt1_4x4.dds", withFourCC("DXT1", 4, 4, 1), 8, 1},
      {"dxt1_alpha_8x4_chain.dds", dxt1Alpha, 8, 1},
      {"dxt3_8x8.dds", withFourCC("DXT3", 8, 8, 1), 16, 1},
      {"dxt5_16x8_chain.dds", withFourCC("DXT5", 16, 8, 5), 16, 1},
      {"dxt1_cube_4x4.dds", cube, 8, 6},
      {"dx10_bc3_srgb_8x8_chain.dds", withDx10(kDxgiBc3UnormSrgb, 8, 8, 4), 16, 1},
      {"dx10_bc1_array_4x4.dds", dx10Array, 8, 2},
      {"dx10_bc2_cube_4x4.dds", dx10Cube, 16, 6},
      {"rgba_4x4.dds", uncompressedRgbaHeader(4, 4), 4, 1},
  };
}

// The bytes of every level of every image: blocks of 4 x 4 pixels, or single pixels for an
// uncompressed image.
size_t dataBytes(const Seed& seed) {
  const uint32_t pixelsPerUnit = (seed.header.pixelFormatFlags & kPixelFormatFourCC) != 0 ? 4 : 1;
  size_t bytes = 0;
  for (uint32_t level = 0; level < seed.header.mipMapCount; ++level) {
    const uint32_t width = seed.header.width >> level > 0 ? seed.header.width >> level : 1;
    const uint32_t height = seed.header.height >> level > 0 ? seed.header.height >> level : 1;
    bytes += size_t{(width + pixelsPerUnit - 1) / pixelsPerUnit} * ((height + pixelsPerUnit - 1) / pixelsPerUnit) *
             seed.bytesPerBlockOrPixel;
  }
  return bytes * seed.images;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  for (const Seed& seed : seeds()) {
    const std::string bytes = headerBytes(seed.header) + blockData(dataBytes(seed));
    std::ofstream file(std::string(argv[1]) + "/" + seed.name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
      std::fprintf(stderr, "cannot write %s into %s\n", seed.name.c_str(), argv[1]);
      return 1;
    }
  }
  return 0;
}
