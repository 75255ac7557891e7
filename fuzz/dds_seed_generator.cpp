// Writes the DDS fuzzer's seed files into the directory given as the only argument: small but
// well-formed files of each kind the reader distinguishes (FourCC and DX10 headers, single
// levels and mip chains, a cube map, an array, an uncompressed image).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFlagsCapsHeightWidthPixelFormat = 0x1007;
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kPixelFormatAlphaPixels = 0x1;
constexpr uint32_t kPixelFormatFourCC = 0x4;
constexpr uint32_t kPixelFormatRgb = 0x40;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCaps2CubemapAllFaces = 0x200 | 0xFC00;
constexpr uint32_t kMiscTextureCube = 0x4;

struct Seed {
  std::string name;
  uint32_t width;
  uint32_t height;
  uint32_t mipMapCount;
  const char* fourCC;            // nullptr: uncompressed 32-bit RGBA
  uint32_t pixelFormatFlags;     // added to FourCC or RGB
  uint32_t caps2;
  uint32_t dxgiFormat;           // DX10 header only
  uint32_t miscFlag;             // DX10 header only
  uint32_t arraySize;            // DX10 header only
  uint32_t bytesPerBlockOrPixel;  // 8 or 16 per 4 x 4 block, 4 per uncompressed pixel
  uint32_t images;               // faces times array layers
};

void put(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<uint8_t>(value >> shift));
  }
}

uint32_t fourCCCode(const char* code) {
  return static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 |
         static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
}

uint64_t levelBytes(const Seed& seed, uint32_t width, uint32_t height) {
  if (seed.fourCC == nullptr) {
    return uint64_t{width} * height * seed.bytesPerBlockOrPixel;
  }
  return uint64_t{(width + 3) / 4} * ((height + 3) / 4) * seed.bytesPerBlockOrPixel;
}

std::vector<uint8_t> makeFile(const Seed& seed) {
  std::vector<uint8_t> bytes;
  put(bytes, fourCCCode("DDS "));
  put(bytes, 124);
  put(bytes, kFlagsCapsHeightWidthPixelFormat | (seed.mipMapCount > 1 ? kFlagMipMapCount : 0));
  put(bytes, seed.height);
  put(bytes, seed.width);
  put(bytes, 0);  // pitch or linear size
  put(bytes, 0);  // depth
  put(bytes, seed.mipMapCount);
  for (int reserved = 0; reserved < 11; ++reserved) {
    put(bytes, 0);
  }
  // Pixel format.
  put(bytes, 32);
  if (seed.fourCC != nullptr) {
    put(bytes, kPixelFormatFourCC | seed.pixelFormatFlags);
    put(bytes, fourCCCode(seed.fourCC));
    for (int mask = 0; mask < 5; ++mask) {
      put(bytes, 0);
    }
  } else {
    put(bytes, kPixelFormatRgb | kPixelFormatAlphaPixels);
    put(bytes, 0);
    put(bytes, 32);
    put(bytes, 0x000000FF);
    put(bytes, 0x0000FF00);
    put(bytes, 0x00FF0000);
    put(bytes, 0xFF000000);
  }
  put(bytes, kCapsTexture);
  put(bytes, seed.caps2);
  put(bytes, 0);
  put(bytes, 0);
  put(bytes, 0);
  if (seed.fourCC != nullptr && std::string(seed.fourCC) == "DX10") {
    put(bytes, seed.dxgiFormat);
    put(bytes, 3);  // 2D texture
    put(bytes, seed.miscFlag);
    put(bytes, seed.arraySize);
    put(bytes, 0);
  }
  uint8_t pattern = 0;
  for (uint32_t image = 0; image < seed.images; ++image) {
    for (uint32_t level = 0; level < seed.mipMapCount; ++level) {
      const uint32_t width = seed.width >> level > 0 ? seed.width >> level : 1;
      const uint32_t height = seed.height >> level > 0 ? seed.height >> level : 1;
      for (uint64_t byte = 0; byte < levelBytes(seed, width, height); ++byte) {
        bytes.push_back(pattern++);
      }
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::vector<Seed> seeds = {
      {"dxt1_4x4.dds", 4, 4, 1, "DXT1", 0, 0, 0, 0, 0, 8, 1},
      {"dxt1_alpha_8x4_chain.dds", 8, 4, 4, "DXT1", kPixelFormatAlphaPixels, 0, 0, 0, 0, 8, 1},
      {"dxt3_8x8.dds", 8, 8, 1, "DXT3", 0, 0, 0, 0, 0, 16, 1},
      {"dxt5_16x8_chain.dds", 16, 8, 5, "DXT5", 0, 0, 0, 0, 0, 16, 1},
      {"dxt1_cube_4x4.dds", 4, 4, 1, "DXT1", 0, kCaps2CubemapAllFaces, 0, 0, 0, 8, 6},
      {"dx10_bc3_srgb_8x8_chain.dds", 8, 8, 4, "DX10", 0, 0, 78, 0, 1, 16, 1},
      {"dx10_bc1_array_4x4.dds", 4, 4, 1, "DX10", 0, 0, 71, 0, 2, 8, 2},
      {"dx10_bc2_cube_4x4.dds", 4, 4, 1, "DX10", 0, 0, 75, kMiscTextureCube, 1, 16, 6},
      {"rgba_4x4.dds", 4, 4, 1, nullptr, 0, 0, 0, 0, 0, 4, 1},
  };
  for (const Seed& seed : seeds) {
    const std::vector<uint8_t> bytes = makeFile(seed);
    std::ofstream file(std::string(argv[1]) + "/" + seed.name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
      std::fprintf(stderr, "cannot write %s into %s\n", seed.name.c_str(), argv[1]);
      return 1;
    }
  }
  return 0;
}
