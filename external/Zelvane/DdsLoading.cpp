// DDS image information and loading of one mip level into a host-coherent buffer. The
// compressed blocks are passed on as the file stores them; only the format is reported in its
// sRGB form.
#include "DdsReader.h"
#include "Zelvane.h"

#include <fstream>

namespace {

struct LoadedDdsImage {
  ZelDdsImageInfo info;
  ZelDdsTexture texture;
};

// The family's sRGB format for both forms of BC1 (with and without alpha), BC2 and BC3;
// VK_FORMAT_UNDEFINED for any other format.
VkFormat srgbFormatOf(VkFormat format) {
  switch (format) {
    case VK_FORMAT_BC1_RGB_UNORM_BLOCK:
    case VK_FORMAT_BC1_RGB_SRGB_BLOCK:
      return VK_FORMAT_BC1_RGB_SRGB_BLOCK;
    case VK_FORMAT_BC1_RGBA_UNORM_BLOCK:
    case VK_FORMAT_BC1_RGBA_SRGB_BLOCK:
      return VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
    case VK_FORMAT_BC2_UNORM_BLOCK:
    case VK_FORMAT_BC2_SRGB_BLOCK:
      return VK_FORMAT_BC2_SRGB_BLOCK;
    case VK_FORMAT_BC3_UNORM_BLOCK:
    case VK_FORMAT_BC3_SRGB_BLOCK:
      return VK_FORMAT_BC3_SRGB_BLOCK;
    default:
      return VK_FORMAT_UNDEFINED;
  }
}

LoadedDdsImage loadDdsImage(const char* path, uint32_t level) {
  std::optional<ZelDdsTexture> texture = zelReadDdsTexture(path);
  if (!texture) {
    ZEL_REPORT_FATAL("Unable to load DDS image file from path[" << path << "]");
  }
  if (level > texture->maxLevel()) {
    ZEL_REPORT_FATAL("The specificed level[" << level << "] is not available in the DDS image file at path["
                                             << path
                                             << "]. Your are probably trying to load a level > 0 from a file "
                                                "which does not contain mipmap levels.");
  }
  const VkExtent2D extent = texture->levels[level].extent;
  const VkFormat format = srgbFormatOf(texture->format);
  if (format == VK_FORMAT_UNDEFINED) {
    ZEL_REPORT_FATAL("Unable to load DDS image file [" << path << "] due to an unsupported format.");
  }
  return {{format, extent.width, extent.height}, std::move(*texture)};
}

}  // namespace

ZelDdsImageInfo zelGetDdsImageInfo(const char* path) { return zelGetDdsImageInfo(path, 0); }

ZelDdsImageInfo zelGetDdsImageInfo(const char* path, uint32_t level) { return loadDdsImage(path, level).info; }

VkBuffer zelLoadDdsIntoHostCoherentBuffer(const char* path) { return zelLoadDdsIntoHostCoherentBuffer(path, 0, 0); }

VkBuffer zelLoadDdsIntoHostCoherentBuffer(const char* path, uint32_t level) {
  return zelLoadDdsIntoHostCoherentBuffer(path, 0, level);
}

VkBuffer zelLoadDdsIntoHostCoherentBuffer(const char* path, uint32_t face, uint32_t level) {
  if (!std::ifstream(path).is_open()) {
    ZEL_REPORT_FATAL("Unable to load file[" << path << "].");
  }
  ZEL_REPORT_LOG("Loading DDS image file from path[" << path << "]...");

  const LoadedDdsImage image = loadDdsImage(path, level);
  // The file is viewed as one 2D image; a cube map or array contributes its first face only.
  if (face != 0) {
    ZEL_REPORT_FATAL("The specified face[" << face << "] is not available in the DDS image file at path[" << path
                                           << "]. Only face 0 of a file can be loaded.");
  }
  const ZelDdsLevel& stored = image.texture.levels[level];
  const VkBuffer buffer = zelCreateHostCoherentBufferWithBackingMemory(
      stored.size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  zelCopyDataIntoHostCoherentBuffer(buffer, image.texture.data(level), stored.size);
  return buffer;
}
