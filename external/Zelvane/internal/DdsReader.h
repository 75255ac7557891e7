// Reads DDS texture files as one 2D image with its mip chain. Internal to the framework:
// callers use zelGetDdsImageInfo and zelLoadDdsIntoHostCoherentBuffer.
#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One mip level of the file's first image: its extent and where its bytes lie in the file.
struct ZelDdsLevel {
  VkExtent2D extent;
  size_t offset;
  size_t size;
};

// A DDS file viewed as a single 2D image. For a cube map or a texture array this is the first
// face of the first layer.
struct ZelDdsTexture {
  // The file's own format when it is BC1 (with or without alpha), BC2 or BC3, UNORM or sRGB.
  // Every other format is VK_FORMAT_UNDEFINED; its levels then carry extents only, no bytes.
  VkFormat format = VK_FORMAT_UNDEFINED;
  std::vector<ZelDdsLevel> levels;
  std::vector<uint8_t> fileBytes;

  uint32_t maxLevel() const { return static_cast<uint32_t>(levels.size()) - 1; }
  const uint8_t* data(uint32_t level) const { return fileBytes.data() + levels.at(level).offset; }
};

// The texture of the DDS file at path; nothing when the file cannot be read, is no DDS file,
// holds a volume, or its header promises a mip chain or image data that the file lacks. Block
// data is checked to lie inside the file for every face, layer and level the header declares.
std::optional<ZelDdsTexture> zelReadDdsTexture(const std::string& path);
