// The framework's and the utility library's perspective projections, and the version banner.
#include "Utils.h"
#include "Zelvane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float kPi = 3.14159265358979f;

// Depth of a view-space point: clip z over clip w.
float depthOf(const glm::mat4& projection, float z) {
  // A point on the view axis at view-space depth z, with w = 1.
  const glm::vec4 clip = projection * glm::vec4(0, 0, z, 1);
  return clip.z / clip.w;
}

// With f = 1 / tan(fovy / 2), the expected entries are: xScale = f / aspect, yScale = -f,
// depthScale = zFar / (zNear - zFar), and depthOffset = zNear·zFar / (zNear - zFar). For π/3 at
// 16:9, f = 1.732051 and xScale = 0.974279. For near 1 and far 3, both depth terms are 3 / -2 =
// -1.5.
TEST(Projection, MapsRightHandedYUpViewSpaceToVulkanClipSpace) {
  const struct {
    float fovy, aspect, zNear, zFar;
    float xScale, yScale, depthScale, depthOffset;
  } cases[] = {
      {kPi / 2, 1.0f, 0.1f, 100.0f, 1.0f, -1.0f, -1.001001f, -0.1001001f},
      {kPi / 3, 16.0f / 9.0f, 0.1f, 100.0f, 0.974279f, -1.732051f, -1.001001f, -0.1001001f},
      {kPi / 2, 1.0f, 1.0f, 3.0f, 1.0f, -1.0f, -1.5f, -1.5f},
  };
  for (const auto& c : cases) {
    for (const glm::mat4& m : {zelCreatePerspectiveProjectionMatrix(c.fovy, c.aspect, c.zNear, c.zFar),
                               tovCreatePerspectiveProjectionMatrix(c.fovy, c.aspect, c.zNear, c.zFar)}) {
      glm::mat4 expected(0.0f);
      expected[0][0] = c.xScale;
      expected[1][1] = c.yScale;
      expected[2][2] = c.depthScale;
      // Makes clip w equal to -z, so points in front of the camera, at negative z, get a positive
      // w.
      expected[2][3] = -1.0f;
      expected[3][2] = c.depthOffset;
      for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
          EXPECT_NEAR(m[column][row], expected[column][row], 2e-6f) << "[" << column << "][" << row << "]";
        }
      }
      // Near maps to depth 0 and far to depth 1, the 0-to-1 depth range of Vulkan clip space.
      EXPECT_NEAR(depthOf(m, -c.zNear), 0.0f, 1e-6f);
      EXPECT_NEAR(depthOf(m, -c.zFar), 1.0f, 1e-6f);
      EXPECT_LT((m * glm::vec4(0, 1, -1, 1)).y, 0.0f);  // above the view axis is up on screen
    }
  }
}

// EXPECT_EQ demands bit-identical matrices, both across the two libraries and across repeated
// calls.
TEST(Projection, BothLibrariesGiveTheSameMatrixEveryTime) {
  const glm::mat4 first = zelCreatePerspectiveProjectionMatrix(1.2f, 1.5f, 0.25f, 250.0f);
  EXPECT_EQ(first, tovCreatePerspectiveProjectionMatrix(1.2f, 1.5f, 0.25f, 250.0f));
  EXPECT_EQ(first, zelCreatePerspectiveProjectionMatrix(1.2f, 1.5f, 0.25f, 250.0f));
  // A wider aspect ratio narrows only the horizontal scale.
  const glm::mat4 wider = tovCreatePerspectiveProjectionMatrix(1.2f, 3.0f, 0.25f, 250.0f);
  // Doubling the aspect halves xScale, which is f / aspect.
  EXPECT_FLOAT_EQ(wider[0][0], first[0][0] / 2);
  glm::mat4 rest = wider;
  // With that one entry put back, every other entry must be unchanged.
  rest[0][0] = first[0][0];
  EXPECT_EQ(rest, first);
}

TEST(VersionBanner, IsExactlyTheLibrarysBanner) {
  EXPECT_EQ(tovGetFrameworkVersion(), "TOV Framework; Version TOV WS23; Step 6");
}

}  // namespace
