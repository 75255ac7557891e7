// The teapot's geometry, computed from its Bezier patches. Internal to the utility library.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

constexpr uint32_t TOV_TEAPOT_PATCH_COUNT = 32;
constexpr uint32_t TOV_TEAPOT_VERTEX_COUNT = TOV_TEAPOT_PATCH_COUNT * 16;
constexpr uint32_t TOV_TEAPOT_INDEX_COUNT = TOV_TEAPOT_PATCH_COUNT * 9 * 6;

// The 512 positions, each patch sampled on a 4 x 4 grid (vertex 16p + 4r + c is row r, column c
// of patch p), centred on their mean and scaled, in the frame before the teapot's turn about +Y.
std::vector<glm::vec3> tovComputeTeapotTablePositions();

// Two triangles per grid cell of every patch: 1728 indices of a triangle list.
std::vector<uint32_t> tovComputeTeapotIndices();
