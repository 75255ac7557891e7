// Binary PPM output of four-byte texels.
#include "PpmWriter.h"

#include <vector>

bool tovFormatStoresBlueFirst(VkFormat format) {
  return format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_B8G8R8A8_UNORM ||
         format == VK_FORMAT_B8G8R8A8_SNORM;
}

void tovWritePpm(std::ostream& out, const uint8_t* firstRow, uint32_t width, uint32_t height, VkDeviceSize rowPitch,
                 bool swapRedBlue) {
  out << "P6\n" << width << "\n" << height << "\n" << "255\n";
  const int red = swapRedBlue ? 2 : 0;
  const int blue = swapRedBlue ? 0 : 2;
  std::vector<char> pixels(static_cast<size_t>(width) * 3);
  const uint8_t* row = firstRow;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* texel = row + 4 * static_cast<size_t>(x);
      pixels[3 * x] = static_cast<char>(texel[red]);
      pixels[3 * x + 1] = static_cast<char>(texel[1]);
      pixels[3 * x + 2] = static_cast<char>(texel[blue]);
    }
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    row += rowPitch;
  }
}
