// Binary PPM output of four-byte texels.
#include "PpmWriter.h"

#include <cstring>
#include <vector>

namespace {

// R8G8B8A8, B8G8R8A8 and A8B8G8R8_*_PACK32 in their seven kinds each are the 21 consecutive
// values from R8G8B8A8_UNORM to A8B8G8R8_SRGB_PACK32.
bool hasFourEightBitChannels(VkFormat format) {
  // Any format in this range is read as four one-byte channels; which byte holds red is left to
  // tovFormatStoresBlueFirst.
  return format >= VK_FORMAT_R8G8B8A8_UNORM && format <= VK_FORMAT_A8B8G8R8_SRGB_PACK32;
}

// Rounds to the nearest: 1023 is odd, so v * 255 / 1023 never lies exactly halfway.
char eightBitsOfTenBits(uint32_t word, int shift) {
  const uint32_t value = (word >> shift) & 0x3FFu;
  // The 0x3FF mask keeps ten bits, and adding 511 makes the division round: 1023 gives 261376 /
  // 1023 = 255, 512 gives 131071 / 1023 = 128, and 0 gives 0.
  return static_cast<char>((value * 255 + 511) / 1023);
}

// A packed texel is one 32-bit word in the host's byte order.
void writePackedTenBitPixel(const uint8_t* texel, int redShift, int blueShift, char* pixel) {
  uint32_t word = 0;
  // memcpy reads the word whatever the texel's alignment.
  std::memcpy(&word, texel, sizeof(word));
  pixel[0] = eightBitsOfTenBits(word, redShift);
  // Green is bits 10 to 19 in both packed layouts.
  pixel[1] = eightBitsOfTenBits(word, 10);
  pixel[2] = eightBitsOfTenBits(word, blueShift);
}

void writeEightBitPixel(const uint8_t* texel, int red, int blue, char* pixel) {
  pixel[0] = static_cast<char>(texel[red]);
  // Green is byte 1 whether red or blue comes first.
  pixel[1] = static_cast<char>(texel[1]);
  pixel[2] = static_cast<char>(texel[blue]);
}

void writePixel(const uint8_t* texel, TovTexelLayout layout, char* pixel) {
  switch (layout) {
    case TovTexelLayout::kRedFirst:
      writeEightBitPixel(texel, 0, 2, pixel);
      return;
    case TovTexelLayout::kBlueFirst:
      writeEightBitPixel(texel, 2, 0, pixel);
      return;
    case TovTexelLayout::kA2R10G10B10:
      // Red at bits 20 to 29 and blue at 0 to 9; the other packed layout swaps the two shifts.
      writePackedTenBitPixel(texel, 20, 0, pixel);
      return;
    case TovTexelLayout::kA2B10G10R10:
      writePackedTenBitPixel(texel, 0, 20, pixel);
      return;
  }
}

}  // namespace

bool tovFormatStoresBlueFirst(VkFormat format) {
  return format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_B8G8R8A8_UNORM ||
         format == VK_FORMAT_B8G8R8A8_SNORM;
}

std::optional<TovTexelLayout> tovTexelLayoutOf(VkFormat format) {
  if (hasFourEightBitChannels(format)) {
    return tovFormatStoresBlueFirst(format) ? TovTexelLayout::kBlueFirst : TovTexelLayout::kRedFirst;
  }
  if (format == VK_FORMAT_A2R10G10B10_UNORM_PACK32) {
    return TovTexelLayout::kA2R10G10B10;
  }
  if (format == VK_FORMAT_A2B10G10R10_UNORM_PACK32) {
    return TovTexelLayout::kA2B10G10R10;
  }
  return std::nullopt;
}

void tovWritePpm(std::ostream& out, const uint8_t* firstRow, uint32_t width, uint32_t height, VkDeviceSize rowPitch,
                 TovTexelLayout layout) {
  // The binary PPM header holds the magic, width, height and the largest sample 255, each ended by
  // a newline; the RGB bytes follow at once.
  out << "P6\n" << width << "\n" << height << "\n" << "255\n";
  // One output row of three bytes per pixel, reused for every row.
  std::vector<char> pixels(static_cast<size_t>(width) * 3);
  const uint8_t* row = firstRow;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      writePixel(row + 4 * static_cast<size_t>(x), layout, &pixels[3 * static_cast<size_t>(x)]);
    }
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    // Rows may be padded, so each row starts rowPitch bytes after the last, not width * 4: with
    // width 3 and pitch 16, four bytes of each row are skipped.
    row += rowPitch;
  }
}
