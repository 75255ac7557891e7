// Arbitrary bytes as a DDS file: the reader must refuse what it cannot hold to, and every mip
// level it hands out must lie inside the bytes it read and have the size its extent needs.
#include "DdsReader.h"
#include "FuzzInputFile.h"
#include "Zelvane.h"

#include <cstdlib>
#include <numeric>
#include <stdexcept>

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool isBlockFormat(VkFormat format) { return format >= VK_FORMAT_BC1_RGB_UNORM_BLOCK && format <= VK_FORMAT_BC3_SRGB_BLOCK; }

size_t blockBytes(VkFormat format) { return format <= VK_FORMAT_BC1_RGBA_SRGB_BLOCK ? 8 : 16; }

void checkLevels(const ZelDdsTexture& texture, size_t inputSize) {
  require(!texture.levels.empty());
  require(texture.fileBytes.size() == inputSize);
  require(texture.format == VK_FORMAT_UNDEFINED || isBlockFormat(texture.format));
  for (uint32_t level = 0; level <= texture.maxLevel(); ++level) {
    const ZelDdsLevel& stored = texture.levels[level];
    require(stored.extent.width > 0 && stored.extent.height > 0);
    if (texture.format == VK_FORMAT_UNDEFINED) {
      require(stored.size == 0);
      continue;
    }
    const size_t blocks = (size_t{stored.extent.width} + 3) / 4 * ((size_t{stored.extent.height} + 3) / 4);
    require(stored.size == blocks * blockBytes(texture.format));
    require(stored.offset <= inputSize && stored.size <= inputSize - stored.offset);
    // Touch every byte so that a read past the file's bytes shows up in AddressSanitizer too.
    const uint8_t* bytes = texture.data(level);
    volatile unsigned sum = std::accumulate(bytes, bytes + stored.size, 0u);
    (void)sum;
  }
}

// The public entry, which maps the format and refuses unknown levels with a fatal report.
void queryInfo(const std::string& path, uint32_t level) {
  try {
    const ZelDdsImageInfo info = zelGetDdsImageInfo(path.c_str(), level);
    require(info.width > 0 && info.height > 0);
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemoryInputFile file(data, size);
  const std::optional<ZelDdsTexture> texture = zelReadDdsTexture(file.path());
  if (!texture) {
    return 0;
  }
  checkLevels(*texture, size);
  queryInfo(file.path(), texture->maxLevel());
  queryInfo(file.path(), texture->maxLevel() + 1);
  return 0;
}
