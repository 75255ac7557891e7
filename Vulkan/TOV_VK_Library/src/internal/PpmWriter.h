// Writing read-back texels as a binary PPM image. Internal to the utility library.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>
#include <ostream>

// Where a read-back texel of four bytes keeps its red, green and blue.
enum class TovTexelLayout {
  kRedFirst,     // four 8-bit channels: red in byte 0, green in byte 1, blue in byte 2
  kBlueFirst,    // four 8-bit channels: blue in byte 0, green in byte 1, red in byte 2
  kA2R10G10B10,  // one 32-bit word of 10-bit channels: blue in bits 0-9, green 10-19, red 20-29
  kA2B10G10R10,  // one 32-bit word of 10-bit channels: red in bits 0-9, green 10-19, blue 20-29
};

// True for the formats whose texels hold blue before red (B8G8R8A8 in sRGB, UNORM and SNORM).
bool tovFormatStoresBlueFirst(VkFormat format);

// The layout in which texels of format arrive: the formats of four 8-bit channels (R8G8B8A8,
// B8G8R8A8 and A8B8G8R8_*_PACK32, each as UNORM, SNORM, USCALED, SSCALED, UINT, SINT or SRGB),
// blue first exactly where tovFormatStoresBlueFirst says so, and A2R10G10B10_UNORM_PACK32 and
// A2B10G10R10_UNORM_PACK32. Every other format has none: it cannot be saved.
std::optional<TovTexelLayout> tovTexelLayoutOf(VkFormat format);

// Writes the "P6" header and height rows of width pixels, three bytes red, green, blue each,
// taken from texels of four bytes in the given layout; rows start rowPitch bytes apart from
// firstRow. An 8-bit layout gives its channel bytes as they are; a 10-bit channel v becomes
// v * 255 / 1023, rounded to the nearest whole number.
void tovWritePpm(std::ostream& out, const uint8_t* firstRow, uint32_t width, uint32_t height, VkDeviceSize rowPitch,
                 TovTexelLayout layout);
