// Wavefront OBJ files as one indexed triangle mesh. tinyobjloader parses and triangulates the
// faces; the mesh's vertices are the distinct (position, normal, texture coordinate) index
// triples of each shape's face corners.
#include "ZelvaneFileReading.h"
#include "ZelvaneObjLoading.h"

#include <tiny_obj_loader.h>

#include <map>
#include <sstream>
#include <tuple>

// The file is opened once, so that what a FIFO's writer sends reaches this one reading. A file
// that cannot be read, or is of a kind that is not read (a directory, a device), is refused like
// one that does not open, before any log line.
std::string zelReadModelFile(const std::string& path) {
  std::optional<std::string> text = zelReadTextFile(path);
  if (!text) {
    ZEL_REPORT_FATAL("Unable to load file[" << path << "].");
  }
  ZEL_REPORT_LOG("Loading 3D model file from path[" << path << "]...");
  return std::move(*text);
}

namespace {

using CornerTriple = std::tuple<int, int, int>;

[[noreturn]] void reportObjFailure(const std::string& path, const std::string& warnings, const std::string& errors) {
  ZEL_REPORT_FATAL("Failed attempt to load model in OBJ format from [" << path << "]. Warning[" << warnings
                                                                       << "], Error[" << errors << "]");
}

// tinyobjloader only warns about indices past the end of an array; such a file is refused so
// that no corner reads outside the attributes. Absent normals and coordinates (-1) are allowed.
bool cornerIndicesInRange(const tinyobj::attrib_t& attributes, const tinyobj::index_t& corner) {
  return corner.vertex_index >= 0 && static_cast<size_t>(corner.vertex_index) < attributes.vertices.size() / 3 &&
         static_cast<size_t>(corner.normal_index + 1) <= attributes.normals.size() / 3 &&
         static_cast<size_t>(corner.texcoord_index + 1) <= attributes.texcoords.size() / 2;
}

void appendCornerVertex(const tinyobj::attrib_t& attributes, const tinyobj::index_t& corner, ZelGeometry& geometry) {
  const size_t p = 3 * static_cast<size_t>(corner.vertex_index);
  geometry.positions.emplace_back(attributes.vertices[p], attributes.vertices[p + 1], attributes.vertices[p + 2]);

  glm::vec3 normal(0.0f);
  if (corner.normal_index >= 0) {
    const size_t n = 3 * static_cast<size_t>(corner.normal_index);
    normal = glm::vec3(attributes.normals[n], attributes.normals[n + 1], attributes.normals[n + 2]);
  }
  geometry.normals.push_back(normal);

  glm::vec2 textureCoordinate(0.0f);
  if (corner.texcoord_index >= 0) {
    const size_t t = 2 * static_cast<size_t>(corner.texcoord_index);
    textureCoordinate = glm::vec2(attributes.texcoords[t], 1.0f - attributes.texcoords[t + 1]);
  }
  geometry.textureCoordinates.push_back(textureCoordinate);
}

}  // namespace

ZelGeometry zelLoadObjGeometry(const std::string& path) {
  std::istringstream text(zelReadModelFile(path));

  tinyobj::attrib_t attributes;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warnings;
  std::string errors;
  if (!tinyobj::LoadObj(&attributes, &shapes, &materials, &warnings, &errors, &text, nullptr, true, true)) {
    reportObjFailure(path, warnings, errors);
  }

  ZelGeometry geometry;
  for (const tinyobj::shape_t& shape : shapes) {
    std::map<CornerTriple, uint32_t> vertexOfTriple;
    for (const tinyobj::index_t& corner : shape.mesh.indices) {
      if (!cornerIndicesInRange(attributes, corner)) {
        reportObjFailure(path, warnings, "A face corner refers to a position, normal or texture coordinate "
                                         "that the file does not hold.");
      }
      const CornerTriple triple(corner.vertex_index, corner.normal_index, corner.texcoord_index);
      auto [entry, isNew] = vertexOfTriple.try_emplace(triple, static_cast<uint32_t>(geometry.positions.size()));
      if (isNew) {
        appendCornerVertex(attributes, corner, geometry);
      }
      geometry.indices.push_back(entry->second);
    }
  }
  return geometry;
}
