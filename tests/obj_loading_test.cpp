// OBJ geometry: unique vertices per shape, global indices, flipped V, absent attributes, models
// read from pipes and the refusals.
#include "FatalReport.h"
#include "OutputCapture.h"
#include "ScratchDirectory.h"
#include "SpecialFiles.h"
#include "Zelvane.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

namespace {

// The file's mesh, with what the loader printed.
struct LoadResult {
  ZelGeometry geometry;
  std::string output;
};

// The OutputCapture is created before the load and read after it returns, so output holds
// everything the loader printed while parsing, and nothing printed outside this call.
LoadResult load(const std::string& path) {
  OutputCapture capture;
  ZelGeometry geometry = zelLoadObjGeometry(path);
  return {geometry, capture.text()};
}

// The fatal report that loading path ends in.
FatalReport refusalOf(const std::string& path) {
  // Failures raised inside fatalReportOf are tagged with the path, because several callers run
  // this for many paths in a loop.
  SCOPED_TRACE("loading " + path);
  // The loaded geometry is discarded; only the fatal report that ends the load is kept.
  return fatalReportOf([&] { zelLoadObjGeometry(path); });
}

// A loaded mesh is one vertex per entry: normals and texture coordinates must have exactly as many
// entries as positions, and every index must land inside positions. An ASSERT failure here leaves
// only this helper, not the calling test.
void expectConsistent(const ZelGeometry& geometry) {
  ASSERT_EQ(geometry.normals.size(), geometry.positions.size());
  ASSERT_EQ(geometry.textureCoordinates.size(), geometry.positions.size());
  for (uint32_t index : geometry.indices) {
    ASSERT_LT(index, geometry.positions.size());
  }
}

// Each of the six quads uses one normal for all four corners, and no two faces share a normal, so
// no v/vt/vn triple repeats across faces and within a face the vt differ: 6 faces × 4 corners = 24
// vertices, and 6 quads × 2 triangles × 3 corners = 36 indices.
const char* const kCube = R"(# unit cube, one shape
mtllib cube.mtl
o cube
v -1 -1 -1
v  1 -1 -1
v  1  1 -1
v -1  1 -1
v -1 -1  1
v  1 -1  1
v  1  1  1
v -1  1  1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn  0  0 -1
vn  0  0  1
vn -1  0  0
vn  1  0  0
vn  0 -1  0
vn  0  1  0
usemtl stone
f 1/1/1 4/2/1 3/3/1 2/4/1
f 5/1/2 6/2/2 7/3/2 8/4/2
f 1/1/3 5/2/3 8/3/3 4/4/3
f 2/1/4 3/2/4 7/3/4 6/4/4
f 1/1/5 2/2/5 6/3/5 5/4/5
f 4/1/6 8/2/6 7/3/6 3/4/6
)";

TEST(ObjLoading, CubeOfQuadsBecomesTwelveTrianglesOverTwentyFourVertices) {
  ScratchDirectory directory;
  const std::string path = directory.write("cube.obj", kCube);
  // The material library exists but is never read: a broken one would not matter either.
  directory.write("cube.mtl", "newmtl stone\nKd 0.5 0.5 0.5\n");

  const LoadResult result = load(path);

  // 36 is 6 quads × 2 triangles × 3; 24 is 6 faces × 4 distinct corner triples.
  EXPECT_EQ(result.geometry.indices.size(), 36u);
  EXPECT_EQ(result.geometry.positions.size(), 24u);
  expectConsistent(result.geometry);
  // One log line and nothing else: the parser's warnings are dropped on success.
  EXPECT_EQ(result.output.rfind("LOG:     Loading 3D model file from path[" + path + "]... (in ObjLoading.cpp", 0), 0u)
      << result.output;
  // The only newline is the final character, so the output is exactly one line.
  EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
  // Every vertex of the -z face carries that face's normal.
  for (size_t corner = 0; corner < 6; ++corner) {
    // The first six indices are the two triangles of the first face, f 1/1/1 4/2/1 3/3/1 2/4/1,
    // whose normal is vn 1 = (0, 0, -1) and whose positions all have z = -1.
    const uint32_t vertex = result.geometry.indices[corner];
    EXPECT_EQ(result.geometry.normals[vertex], glm::vec3(0, 0, -1));
    EXPECT_FLOAT_EQ(result.geometry.positions[vertex].z, -1.0f);
  }
}

TEST(ObjLoading, VertexDataIsTakenFromTheCornersTripleWithVFlipped) {
  ScratchDirectory directory;
  const std::string path = directory.write("triangle.obj",
                                           "v 1 2 3\nv 4 5 6\nv 7 8 9\n"
                                           "vt 0.25 0.75\nvt 1 0\n"
                                           "vn 0 2 0\n"
                                           "f 1/1/1 2/2/1 3/1/1\n");

  const ZelGeometry geometry = load(path).geometry;

  ASSERT_EQ(geometry.positions.size(), 3u);
  // The three corners are three distinct triples, even though the third reuses vt 1, so each gets
  // its own vertex in file order.
  EXPECT_EQ(geometry.indices, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(geometry.positions[1], glm::vec3(4, 5, 6));
  // vt 0.25 0.75 comes out as (0.25, 1 - 0.75) = (0.25, 0.25).
  EXPECT_EQ(geometry.textureCoordinates[0], glm::vec2(0.25f, 0.25f));
  // vt 1 0 comes out as (1, 1 - 0) = (1, 1).
  EXPECT_EQ(geometry.textureCoordinates[1], glm::vec2(1.0f, 1.0f));
  EXPECT_EQ(geometry.normals[2], glm::vec3(0, 2, 0));  // as the file gives it, not normalised
}

TEST(ObjLoading, RepeatedTriplesShareAVertexWithinAShapeOnly) {
  ScratchDirectory directory;
  // Three positions, two texture coordinates and two normals, so faces can vary the normal or the
  // texture coordinate of a corner while keeping its position.
  const char* const header = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\nvn 0 0 -1\n";
  const struct {
    const char* name;
    std::string faces;
    std::vector<uint32_t> indices;
    size_t vertexCount;
  } cases[] = {
      // The same triple reuses its vertex; the same position with another normal or another
      // texture coordinate is a new vertex.
      {"one shape", "f 1/1/1 2/1/1 3/1/1\nf 1/1/1 2/1/2 3/2/1\n", {0, 1, 2, 0, 3, 4}, 5},
      // A second object repeats the first one's triples: new vertices, indices continue.
      {"two objects", "o first\nf 1/1/1 2/1/1 3/1/1\no second\nf 1/1/1 2/1/1 3/1/1\n", {0, 1, 2, 3, 4, 5}, 6},
      {"two groups", "g first\nf 1/1/1 2/1/1 3/1/1\ng second\nf 3/1/1 2/1/1 1/1/1\n", {0, 1, 2, 3, 4, 5}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same mesh.obj; it is loaded before the next case writes it again.
    // In "one shape" the second face reuses vertex 0 for 1/1/1, while 2/1/2 and 3/2/1 are new
    // vertices 3 and 4, giving 5 in all.
    const ZelGeometry geometry = load(directory.write("mesh.obj", header + c.faces)).geometry;
    EXPECT_EQ(geometry.indices, c.indices);
    EXPECT_EQ(geometry.positions.size(), c.vertexCount);
    expectConsistent(geometry);
  }
}

TEST(ObjLoading, CornersWithoutNormalOrTextureCoordinateGetZeros) {
  ScratchDirectory directory;
  // In the "no normal" case the file's vt 0.5 0.25 is expected as (0.5, 0.75), because V is
  // flipped: 1 - 0.25.
  const struct {
    const char* name;
    const char* text;
    glm::vec3 normal;
    glm::vec2 textureCoordinate;
  } cases[] = {
      {"positions only", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", glm::vec3(0), glm::vec2(0)},
      {"no texture coordinate", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n", glm::vec3(0, 0, 1),
       glm::vec2(0)},
      {"no normal", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.25\nf 1/1 2/1 3/1\n", glm::vec3(0),
       glm::vec2(0.5f, 0.75f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ZelGeometry geometry = load(directory.write("mesh.obj", c.text)).geometry;
    ASSERT_EQ(geometry.positions.size(), 3u);
    expectConsistent(geometry);
    for (size_t vertex = 0; vertex < 3; ++vertex) {
      EXPECT_EQ(geometry.normals[vertex], c.normal);
      EXPECT_EQ(geometry.textureCoordinates[vertex], c.textureCoordinate);
    }
  }
}

TEST(ObjLoading, OnlyFacesMakeTheMesh) {
  ScratchDirectory directory;
  const ZelGeometry geometry =
      load(directory.write("points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\nl 1 2\np 3\n")).geometry;
  // Lines (l) and points (p) add no corners, and v, vn and vt lines that no face uses are not
  // copied, so every array stays empty.
  EXPECT_TRUE(geometry.positions.empty());
  EXPECT_TRUE(geometry.indices.empty());
  EXPECT_TRUE(geometry.normals.empty());
  EXPECT_TRUE(geometry.textureCoordinates.empty());
}

TEST(ObjLoading, FileThatDoesNotOpenIsFatalWithoutLogLine) {
  ScratchDirectory directory;
  // pathOf only builds the path; nothing is created there.
  const std::string missing = directory.pathOf("missing.obj");

  const FatalReport refusal = refusalOf(missing);
  EXPECT_EQ(refusal.message, "Unable to load file[" + missing + "].");
  EXPECT_EQ(refusal.output.rfind(fatalLineStart("Unable to load file[" + missing + "].", "ObjLoading.cpp"), 0), 0u)
      << refusal.output;
  // No LOG line at all means the open failure is reported before the loading message is printed.
  EXPECT_EQ(refusal.output.find("LOG:"), std::string::npos);

  // A directory opens as a stream on this platform but cannot be read.
  EXPECT_EQ(refusalOf(directory.pathOf("")).message, "Unable to load file[" + directory.pathOf("") + "].");
}

// Devices and directories are refused before any log line, without reading them: reading
// /dev/zero would never end.
TEST(ObjLoading, DeviceOrDirectoryIsFatalWithoutLogLine) {
  ScratchDirectory directory;
  int number = 0;
  for (const SpecialFile& special : specialFiles()) {
    SCOPED_TRACE(special.what);
    // Each special file gets its own name, because each make() creates a new node in the same
    // directory.
    const std::string path = directory.pathOf("special" + std::to_string(number++) + ".obj");
    special.make(path);
    FatalReport refusal;
    // refusal is assigned inside the lambda, so it is declared and default-constructed before the
    // call.
    runWithDeadline(10, path, [&] { refusal = refusalOf(path); });
    EXPECT_EQ(refusal.message, "Unable to load file[" + path + "].");
    EXPECT_EQ(refusal.output.find("LOG:"), std::string::npos) << refusal.output;
  }
}

// A model handed over through a pipe is read to its writer's end; a FIFO with no writer is not
// waited on and reads as an empty model at once.
TEST(ObjLoading, ModelsAreReadFromPipes) {
  ScratchDirectory directory;
  for (const PipeKind& kind : pipeKinds()) {
    SCOPED_TRACE(kind.what);
    const std::unique_ptr<FedPipe> pipe = kind.make(directory.pathOf("piped.obj"));
    // The cube text is fed before the load starts, so the reader finds the whole model waiting in
    // the pipe.
    pipe->feed(kCube);
    LoadResult result;
    runWithDeadline(10, pipe->path(), [&] { result = load(pipe->path()); });
    EXPECT_EQ(result.geometry.indices.size(), 36u);
    EXPECT_EQ(result.geometry.positions.size(), 24u);
    EXPECT_EQ(result.output.rfind("LOG:     Loading 3D model file from path[" + pipe->path() + "]...", 0), 0u)
        << result.output;
  }

  // This FIFO is created but nothing ever opens it for writing.
  const std::string fifo = directory.pathOf("silent.obj");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  LoadResult result;
  runWithDeadline(10, fifo, [&] { result = load(fifo); });
  // Empty arrays show that the writerless FIFO was read as an empty model. Unlike devices and
  // directories, it still gets the loading LOG line.
  EXPECT_TRUE(result.geometry.positions.empty());
  EXPECT_TRUE(result.geometry.indices.empty());
  EXPECT_EQ(result.output.rfind("LOG:     Loading 3D model file from path[" + fifo + "]...", 0), 0u) << result.output;
}

TEST(ObjLoading, TextTheParserRefusesIsFatalWithItsWarningsAndErrors) {
  ScratchDirectory directory;
  const std::string path = directory.write("zero.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n");

  const FatalReport refusal = refusalOf(path);
  // The parser gave no warnings here, so Warning[] is empty; its error text keeps its trailing
  // newline inside Error[...].
  EXPECT_EQ(refusal.message, "Failed attempt to load model in OBJ format from [" + path +
                                 "]. Warning[], Error[Failed parse `f' line(e.g. zero value for face index. line 4.)\n]");
  // find, not rfind at 0: the loading line only has to appear somewhere before the fatal report.
  EXPECT_NE(refusal.output.find("LOG:     Loading 3D model file from path[" + path + "]..."), std::string::npos);
}

TEST(ObjLoading, CornerIndexPastTheAttributesIsRefused) {
  ScratchDirectory directory;
  const char* const header = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";
  // Each face refers one past what the header holds: position 4 of 3, normal 2 of 1, and texture
  // coordinate 3 of 1.
  const struct {
    const char* face;
    const char* warning;
  } cases[] = {
      {"f 1/1/1 2/1/1 4/1/1\n", "Vertex indices out of bounds"},
      {"f 1/1/1 2/1/2 3/1/1\n", "Vertex normal indices out of bounds"},
      {"f 1/1/1 2/3/1 3/1/1\n", "Vertex texcoord indices out of bounds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    const std::string path = directory.write("bad.obj", std::string(header) + c.face);
    const std::string message = refusalOf(path).message;
    EXPECT_EQ(message.rfind("Failed attempt to load model in OBJ format from [" + path + "]. Warning[", 0), 0u)
        << message;
    // The parser's own out-of-bounds warning is carried inside Warning[...], while Error[...]
    // holds the loader's fixed sentence checked below.
    EXPECT_NE(message.find(c.warning), std::string::npos) << message;
    EXPECT_NE(message.find("Error[A face corner refers to a position, normal or texture coordinate that the file "
                           "does not hold.]"),
              std::string::npos)
        << message;
  }
}

}  // namespace
