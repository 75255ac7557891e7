/*
 * Builds DDS test files as byte strings: headerBytes lays out a DdsHeader field by field, least
 * significant byte first, with zeros where nothing is settable, and blockData gives the bytes to
 * append after it.
 */
#include "DdsWriter.h"

#include <cstring>

namespace {

// Least significant byte first, so 124 is written as 7C 00 00 00.
void appendU32(std::string& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<char>(value >> shift & 0xFF));
  }
}

}  // namespace

DdsHeader uncompressedRgbaHeader(uint32_t width, uint32_t height) {
  DdsHeader header;
  header.width = width;
  header.height = height;
  header.pixelFormatFlags = kPixelFormatRgb | kPixelFormatAlphaPixels;
  header.fourCC = "\0\0\0\0";
  header.rgbBitCount = 32;
  header.redMask = 0x000000FF;
  header.greenMask = 0x0000FF00;
  header.blueMask = 0x00FF0000;
  header.alphaMask = 0xFF000000;
  return header;
}

std::string headerBytes(const DdsHeader& h) {
  std::string bytes = "DDS ";
  appendU32(bytes, h.headerSize);
  // A mipMapCount of 3 adds 0x20000 to the given flags; a count of 1 leaves them as they are.
  appendU32(bytes, h.flags | (h.mipMapCount > 1 ? kFlagMipMapCount : 0));
  appendU32(bytes, h.height);
  appendU32(bytes, h.width);
  appendU32(bytes, 0);  // pitch or linear size: readers do not trust it
  appendU32(bytes, h.depth);
  appendU32(bytes, h.mipMapCount);
  // Eleven reserved words; with the seven words before them, the 32-byte pixel format, caps, caps2
  // and three zero words, the header after the magic comes to 124 bytes whatever headerSize holds.
  bytes.append(11 * 4, '\0');
  appendU32(bytes, 32);
  appendU32(bytes, h.pixelFormatFlags);
  bytes.append(h.fourCC, 4);
  for (uint32_t field : {h.rgbBitCount, h.redMask, h.greenMask, h.blueMask, h.alphaMask}) {
    appendU32(bytes, field);
  }
  appendU32(bytes, 0x1000);  // caps: texture
  appendU32(bytes, h.caps2);
  bytes.append(3 * 4, '\0');
  if (std::strcmp(h.fourCC, "DX10") == 0) {
    for (uint32_t field : {h.dxgiFormat, h.resourceDimension, h.miscFlag, h.arraySize, 0u}) {
      appendU32(bytes, field);
    }
  }
  return bytes;
}

std::string blockData(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    // Each byte depends only on its position and the seed, so a longer run with the same seed
    // starts with the shorter one.
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u + seed * 40503u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    bytes[i] = static_cast<char>(x & 0xFF);
  }
  return bytes;
}
