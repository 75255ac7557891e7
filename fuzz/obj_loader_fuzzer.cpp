// Arbitrary text as an OBJ model: the loader either refuses it with its fatal report or returns
// a mesh whose three vertex arrays match and whose indices all name a vertex.
#include "FuzzInputFile.h"
#include "Zelvane.h"

#include <cstdlib>
#include <stdexcept>

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemoryInputFile file(data, size);
  ZelGeometry geometry;
  try {
    geometry = zelLoadObjGeometry(file.path());
  } catch (const std::runtime_error&) {
    return 0;
  }
  require(geometry.normals.size() == geometry.positions.size());
  require(geometry.textureCoordinates.size() == geometry.positions.size());
  for (const uint32_t index : geometry.indices) {
    require(index < geometry.positions.size());
  }
  return 0;
}
