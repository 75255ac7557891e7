// Writing read-back texels as a binary PPM image. Internal to the utility library.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <ostream>

// True for the formats whose texels hold blue before red (B8G8R8A8 in sRGB, UNORM and SNORM).
bool tovFormatStoresBlueFirst(VkFormat format);

// Writes the "P6" header and height rows of width pixels, three bytes red, green, blue each,
// taken from texels of four bytes; rows start rowPitch bytes apart from firstRow. With
// swapRedBlue a texel's bytes 2, 1, 0 are written, else bytes 0, 1, 2.
void tovWritePpm(std::ostream& out, const uint8_t* firstRow, uint32_t width, uint32_t height, VkDeviceSize rowPitch,
                 bool swapRedBlue);
