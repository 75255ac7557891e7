// The teapot's 32 bicubic Bezier patches, sampled into positions and a triangle list.
#include "TeapotMesh.h"

#include <array>

namespace {

using Point = glm::dvec3;
using Patch = std::array<std::array<Point, 4>, 4>;  // [row][column]

// A profile point: its distance from the z axis (r) and its height (z).
struct ProfileRow {
  double r;
  double z;
};

// One cross-section of a swept tube: the half-width w in x, and its two edges (ya, za) and (yb,
// zb) in the y-z plane.
struct SweptRow {
  double w;
  double ya;
  double za;
  double yb;
  double zb;
};

constexpr double kQuarterCircle = 0.56;
constexpr double kScale = 0.280019;

// A quarter of a body of revolution: each row runs from +x to -y around the z axis.
Patch revolutionPatch(const std::array<ProfileRow, 4>& rows, bool reversedRows = false,
                      int specialRow = -1, double specialK = kQuarterCircle) {
  Patch patch;
  for (int i = 0; i < 4; ++i) {
    const double r = rows[i].r;
    const double z = rows[i].z;
    // Control points sit k*r along the tangents, which makes each cubic row approximate a quarter
    // circle. One chosen row can use its own k; for example, the lid patch's row 1 uses 0.5625.
    const double k = i == specialRow ? specialK : kQuarterCircle;
    patch[i] = {Point(r, 0, z), Point(r, -k * r, z), Point(k * r, -r, z), Point(0, -r, z)};
    if (reversedRows) {
      // Reversing a row's point order flips the patch's facing; the bottom patch uses this.
      patch[i] = {patch[i][3], patch[i][2], patch[i][1], patch[i][0]};
    }
  }
  return patch;
}

// Half of the handle or the spout: a flat-sided tube across x = 0.
Patch sweptPatch(const std::array<SweptRow, 4>& rows) {
  Patch patch;
  for (int i = 0; i < 4; ++i) {
    const SweptRow& row = rows[i];
    // Columns 0 and 1 share the edge (ya, za) and columns 2 and 3 share (yb, zb), at x = 0 and x =
    // w. This gives a flat side and squared corners.
    patch[i] = {Point(0, row.ya, row.za), Point(row.w, row.ya, row.za), Point(row.w, row.yb, row.zb),
                Point(0, row.yb, row.zb)};
  }
  return patch;
}

Patch transformed(const Patch& base, bool reverseColumns, const Point& scale) {
  Patch patch;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Mirroring in one axis turns the surface inside out, so the column order is reversed to
      // keep the triangle winding. Scaling by (-1, -1, 1) is a half turn about z and keeps the
      // columns unchanged.
      patch[i][j] = base[i][reverseColumns ? 3 - j : j] * scale;
    }
  }
  return patch;
}

std::vector<Patch> teapotPatches() {
  const std::array<Patch, 6> revolution = {
      revolutionPatch({{{1.4, 2.4}, {1.3375, 2.53125}, {1.4375, 2.53125}, {1.5, 2.4}}}),
      revolutionPatch({{{1.5, 2.4}, {1.75, 1.875}, {2, 1.35}, {2, 0.9}}}),
      revolutionPatch({{{2, 0.9}, {2, 0.45}, {1.5, 0.225}, {1.5, 0.15}}}),
      revolutionPatch({{{0, 3.15}, {0.88, 3.15}, {0, 2.85}, {0.22, 2.7}}}, false, 1, 0.5625),
      revolutionPatch({{{0.22, 2.7}, {0.44, 2.55}, {1.43, 2.55}, {1.43, 2.4}}}),
      revolutionPatch({{{0, 0}, {1.425, 0}, {1.5, 0.075}, {1.5, 0.15}}}, true),
  };
  const std::array<Patch, 4> swept = {
      sweptPatch({{{0.3, 1.5, 2.25, 1.6, 2.025},
                   {0.3, 2.5, 2.25, 2.3, 2.025},
                   {0.3, 3, 2.25, 2.7, 2.025},
                   {0.3, 3, 1.8, 2.7, 1.8}}}),
      sweptPatch({{{0.3, 3, 1.8, 2.7, 1.8},
                   {0.3, 3, 1.35, 2.7, 1.575},
                   {0.3, 2.65, 0.9375, 2.5, 1.125},
                   {0.3, 1.9, 0.6, 2, 0.9}}}),
      sweptPatch({{{0.66, -1.7, 0.6, -1.7, 1.425},
                   {0.66, -3.1, 0.825, -2.6, 1.425},
                   {0.25, -2.4, 2.025, -2.3, 2.1},
                   {0.25, -3.3, 2.4, -2.7, 2.4}}}),
      sweptPatch({{{0.25, -3.3, 2.4, -2.7, 2.4},
                   {0.25, -3.525, 2.49375, -2.8, 2.475},
                   {0.15, -3.45, 2.5125, -2.9, 2.475},
                   {0.15, -3.2, 2.4, -2.8, 2.4}}}),
  };

  std::vector<Patch> patches;
  for (const Patch& base : revolution) {
    patches.push_back(base);
    // The four copies fill the four quadrants around z: the original, mirrored in y, mirrored in
    // x, and turned half round. That gives 6 * 4 = 24 body patches.
    patches.push_back(transformed(base, true, Point(1, -1, 1)));
    patches.push_back(transformed(base, true, Point(-1, 1, 1)));
    patches.push_back(transformed(base, false, Point(-1, -1, 1)));
  }
  for (const Patch& base : swept) {
    patches.push_back(base);
    // Each tube half is mirrored across x = 0, adding 4 * 2 = 8 patches, for 32 in all.
    patches.push_back(transformed(base, true, Point(-1, 1, 1)));
  }
  return patches;
}

std::array<double, 4> bernstein(double t) {
  const double s = 1.0 - t;
  // These are the cubic Bernstein weights, and they always sum to 1. At t = 0 they are {1, 0, 0,
  // 0}; at t = 1/3 they are {8, 12, 6, 1} / 27.
  return {s * s * s, 3.0 * t * s * s, 3.0 * t * t * s, t * t * t};
}

Point sample(const Patch& patch, double u, double v) {
  const std::array<double, 4> bu = bernstein(u);
  const std::array<double, 4> bv = bernstein(v);
  Point point(0.0);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The u weights pick rows and the v weights pick columns, so sample(patch, 0, 0) is
      // patch[0][0].
      point += bu[i] * bv[j] * patch[i][j];
    }
  }
  return point;
}

}  // namespace

std::vector<glm::vec3> tovComputeTeapotTablePositions() {
  std::vector<Point> samples;
  samples.reserve(TOV_TEAPOT_VERTEX_COUNT);
  for (const Patch& patch : teapotPatches()) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        // Each patch gets its own 4x4 grid stored row-major, so vertex 16 * patch + 4 * r + c is
        // grid point (r, c). Edges shared between patches are sampled once for each patch.
        samples.push_back(sample(patch, r / 3.0, c / 3.0));
      }
    }
  }
  Point mean(0.0);
  for (const Point& point : samples) {
    mean += point;
  }
  // The mean counts every sample, duplicates on shared edges included, and the mesh is centred on
  // it.
  mean /= static_cast<double>(samples.size());

  // Centre, scale, and turn the modelling frame's z-up into y-up.
  std::vector<glm::vec3> positions;
  positions.reserve(samples.size());
  for (const Point& point : samples) {
    const Point centred = point - mean;
    // Maps (x, y, z) to s * (-y, z, -x), so modelling z becomes y. For example, centred (1, 0, 0)
    // becomes (0, 0, -kScale).
    positions.emplace_back(-kScale * centred.y, kScale * centred.z, -kScale * centred.x);
  }
  return positions;
}

std::vector<uint32_t> tovComputeTeapotIndices() {
  std::vector<uint32_t> indices;
  indices.reserve(TOV_TEAPOT_INDEX_COUNT);
  // This relies on the grid layout of tovComputeTeapotTablePositions: 16 vertices per patch in the
  // same patch order.
  for (uint32_t patch = 0; patch < TOV_TEAPOT_PATCH_COUNT; ++patch) {
    for (uint32_t r = 0; r < 3; ++r) {
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t i = 16 * patch + 4 * r + c;
        // Here i + 1 is the next column, i + 4 the next row and i + 5 the diagonal, giving two
        // triangles per grid cell. For example, i = 0 gives (0, 5, 4) and (0, 1, 5), and the last
        // cell, i = 10, gives (10, 15, 14) and (10, 11, 15).
        indices.insert(indices.end(), {i, i + 5, i + 4, i, i + 1, i + 5});
      }
    }
  }
  return indices;
}
