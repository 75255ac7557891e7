// The scene graph on the real device: the street and houses with their buffers and descriptor
// sets, the uniform data written by update, the draws recorded in child order, the buffers
// released through the framework; and the game's own world and pipelines built over it.
#include "GameLogic/SceneGraph/SceneObject.h"
#include "GameWorld.h"
#include "OutputCapture.h"
#include "RenderingSetUp.h"
#include "ScratchDirectory.h"
#include "Utils.h"
#include "VulkanTestContext.h"
#include "ZelvaneMemoryState.h"
#include "ZelvanePipelineState.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>

namespace {

const std::string kShaderDirectory = std::string(QUILLFROST_SOURCE_DIR) + "/assets/shaders_vk/";

// The bytes at the start of a host-coherent buffer's memory.
std::vector<uint8_t> bufferBytes(VkDevice device, VkBuffer buffer, size_t size) {
  // Reads through the memory recorded for the buffer, not through the buffer itself; a buffer with
  // no entry adds a non-fatal failure and returns an empty vector, which then differs from any
  // expected non-empty bytes.
  const auto found = mHostCoherentBufferMemories.find(buffer);
  if (found == mHostCoherentBufferMemories.end()) {
    ADD_FAILURE() << "no memory recorded for the buffer";
    return {};
  }
  // The map starts at offset 0, so the bytes returned are the buffer's contents only when the
  // buffer sits at the start of its memory; size must stay within that memory.
  void* mapped = nullptr;
  EXPECT_EQ(vkMapMemory(device, found->second.get(), 0, size, 0, &mapped), VK_SUCCESS);
  std::vector<uint8_t> bytes(size);
  std::memcpy(bytes.data(), mapped, size);
  // Unmapped at once, since Vulkan allows only one live mapping of a memory object at a time.
  vkUnmapMemory(device, found->second.get());
  return bytes;
}

// Views the vector's storage as raw bytes, padding inside T included, so the result compares
// directly with what was uploaded: six uint32_t indices give 24 bytes, four vertices give 144,
// that is 36 bytes a Vertex.
template <typename T>
std::vector<uint8_t> bytesOf(const std::vector<T>& values) {
  const auto* begin = reinterpret_cast<const uint8_t*>(values.data());
  return std::vector<uint8_t>(begin, begin + sizeof(T) * values.size());
}

// Each test gets its own device, an initialised framework, and the one descriptor set layout and
// pool that every street and house allocates its set from.
class SceneGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = std::make_unique<VulkanTestContext>();
    // Set up before the layout and pool, and destroyed after them in TearDown.
    zelInitFramework(ctx->instance, ctx->surface, ctx->physicalDevice, ctx->device, ctx->queue,
                     ctx->colorOnlyConfig());

    // The game's own layout (three uniform buffers, the objects write binding 0) and pool.
    OutputCapture statusLines;
    // Whatever is printed while the layout and pool are made is captured and dropped when SetUp
    // returns.
    layoutBindings = sceneDescriptorSetLayoutBindings();
    layout = createSceneDescriptorSetLayout(ctx->device, layoutBindings);
    pool = createSceneDescriptorPool(ctx->device);
  }

  // Releases in reverse order, and only then compares the validation messages, so complaints
  // raised during destruction are counted too; the context, and with it the device, goes last.
  void TearDown() override {
    vkDestroyDescriptorPool(ctx->device, pool, nullptr);
    vkDestroyDescriptorSetLayout(ctx->device, layout, nullptr);
    if (pipeline != VK_NULL_HANDLE) {
      zelDestroyGraphicsPipeline(pipeline);
    }
    zelDestroyFramework();
    EXPECT_EQ(ctx->validationMessages(), std::vector<std::string>{});
    ctx.reset();
  }

  std::unique_ptr<StreetNode> makeStreet() {
    // Every object gets the fixture's physics manager, so its body joins the one world the first
    // test counts.
    return std::make_unique<StreetNode>(ctx->device, ctx->physicalDevice, pool, layout, ctx->queue, physicsManager);
  }

  std::unique_ptr<HouseObject> makeHouse(const glm::vec3& ground) {
    // The body is placed one unit above the ground point, while the model matrix puts the drawn
    // house at the ground point itself: ground (10, 0, -5) gives a body at (10, 1, -5) and a model
    // translation of (10, 0, -5).
    auto house = std::make_unique<HouseObject>(ctx->device, ctx->physicalDevice, pool, layout, ctx->queue,
                                               physicsManager, ground + glm::vec3(0.0f, 1.0f, 0.0f),
                                               glm::vec3(1.0f));
    house->model = glm::translate(glm::mat4(1.0f), ground);
    return house;
  }

  // The scene pipeline: fill, no culling, colours read through a second binding.
  VkPipeline makeScenePipeline() {
    // The paths live in members because the config keeps only their c_str pointers, which must
    // stay valid.
    vertexShaderPath = kShaderDirectory + "vertex_shader.vert";
    fragmentShaderPath = kShaderDirectory + "fragment_shader.frag";
    ZelPipelineConfig config;
    config.vertexShaderPath = vertexShaderPath.c_str();
    config.fragmentShaderPath = fragmentShaderPath.c_str();
    // Both bindings step 36 bytes, one Vertex; location 0 reads the position at offset 0 through
    // binding 0, location 1 the colour at offset 12 through binding 1.
    config.inputBufferBindings = {{0, 36, VK_VERTEX_INPUT_RATE_VERTEX}, {1, 36, VK_VERTEX_INPUT_RATE_VERTEX}};
    config.inputAttributeDescriptions = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 1, VK_FORMAT_R32G32B32_SFLOAT, 12}};
    config.polygonMode = VK_POLYGON_MODE_FILL;
    config.cullMode = VK_CULL_MODE_NONE;
    config.descriptorLayoutBindings = layoutBindings;
    // Stored in the member, which TearDown destroys when it is set.
    pipeline = zelCreateGraphicsPipeline(config, false);
    return pipeline;
  }

  // High above the origin, looking straight down at it.
  static Camera lookingDownAtTheOrigin() {
    const float speed = 5.0f;
    const float jumpStrength = 50.0f;
    Camera camera({0.0f, 20.0f, 0.0f}, {0, 1, 0}, {0, 0, -1}, 1.0f, speed, jumpStrength, -90.0f, -89.0f, 0.1f, 100.0f);
    camera.updateVectors();
    return camera;
  }

  // Updates and draws the scene in one frame and returns the centre pixel (R, G, B) of the image.
  std::array<uint8_t, 3> renderCentrePixel(SceneNode& root, const Camera& camera) {
    zelWaitForSwapchainImage();
    zelStartRecordingCommands();
    // Update comes before draw, so each object's uniform buffer holds this camera's matrices when
    // the draws are recorded.
    root.update(camera);
    root.draw(zelGetCurrentCommandBuffer(), zelGetPipelineLayout(pipeline), pipeline);
    zelEndRecordingCommands();
    zelPresentSwapchainImage();
    // The frame must be finished before the screenshot copies the swapchain image.
    EXPECT_EQ(vkQueueWaitIdle(ctx->queue), VK_SUCCESS);

    ScratchDirectory scratch;
    {
      OutputCapture quiet;
      // Given a name without extension, the save writes frame.ppm, which is why the read below
      // adds it.
      EXPECT_TRUE(tovSaveScreenshot(scratch.pathOf("frame"), ctx->swapchainImages[zelGetCurrentSwapchainImageIndex()],
                                    ctx->extent.width, ctx->extent.height, ctx->swapchainFormat, ctx->device,
                                    ctx->physicalDevice, ctx->queue, 0));
    }
    std::ifstream file(scratch.pathOf("frame.ppm"), std::ios::binary);
    const std::vector<uint8_t> ppm((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The header is whatever precedes the pixel bytes, found from the file size so it need not be
    // parsed: for a 4 by 2 image the last 24 bytes are pixels, and the centre texel, row 1 column
    // 2, starts 3 * (1 * 4 + 2) = 18 bytes after the header.
    const size_t header = ppm.size() - 3 * ctx->extent.width * ctx->extent.height;
    const size_t centre = header + 3 * ((ctx->extent.height / 2) * ctx->extent.width + ctx->extent.width / 2);
    // at() throws on a short or missing file instead of reading past the data.
    return {ppm.at(centre), ppm.at(centre + 1), ppm.at(centre + 2)};
  }

  std::unique_ptr<VulkanTestContext> ctx;
  // Gravity of 10 pulling down along y, in one world shared by every object a test makes.
  PhysicsManager physicsManager{glm::vec3(0.0f, -10.0f, 0.0f)};
  std::vector<VkDescriptorSetLayoutBinding> layoutBindings;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  std::string vertexShaderPath;
  std::string fragmentShaderPath;
  // Stays null unless makeScenePipeline ran.
  VkPipeline pipeline = VK_NULL_HANDLE;
};

TEST_F(SceneGraphTest, StreetAndHousesOwnTheirBuffersAndSetsUntilDestroyed) {
  // Counted first, so buffers that exist before the scene do not enter the later counts.
  const size_t buffersBefore = mHostCoherentBufferMemories.size();
  SceneNode root;
  OutputCapture capture;
  root.addChild(makeStreet());
  for (float x : {-10.0f, 10.0f}) {
    for (int j = 0; j < 3; ++j) {
      root.addChild(makeHouse({x, 0.0f, 10.0f * j - 15.0f}));
    }
  }
  const std::string output = capture.text();
  // One log line and one set allocation per object.
  const std::string objectLines =
      "LOG:     bufferINIT \\(in SceneObject\\.cpp at line #\\d+\\)\n"
      "CHECK:   Vulkan operation returned status code: VK_SUCCESS \\(in descriptorSetHandling\\.cpp at line #\\d+\\)\n";
  // regex_match must cover the whole output, so it holds exactly seven pairs, one for the street
  // and one for each of six houses, and nothing else.
  EXPECT_TRUE(std::regex_match(output, std::regex("(" + objectLines + "){7}"))) << output;
  ASSERT_EQ(root.children.size(), 7u);
  // Three recorded buffers per object, vertex, index and uniform, for seven objects: 21.
  EXPECT_EQ(mHostCoherentBufferMemories.size(), buffersBefore + 21);

  // The street is the first child because it was added first.
  auto& street = dynamic_cast<StreetNode&>(*root.children[0]);
  const std::vector<glm::vec3> streetCorners = {{-10, 0, 25}, {10, 0, 25}, {10, 0, -25}, {-10, 0, -25}};
  ASSERT_EQ(street.vertices.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(street.vertices[i].position, streetCorners[i]);
    EXPECT_EQ(street.vertices[i].color, glm::vec3(1.0f));
    EXPECT_EQ(street.vertices[i].normal, glm::vec3(0.0f));
  }
  // Two triangles, 0-1-2 and 2-3-0, cover the 20 by 50 rectangle between the four corners.
  EXPECT_EQ(street.indices, (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
  // Four vertices of 36 bytes and six indices of 4 bytes.
  EXPECT_EQ(bufferBytes(ctx->device, street.vertexBuffer, 144), bytesOf(street.vertices));
  EXPECT_EQ(bufferBytes(ctx->device, street.indexBuffer, 24), bytesOf(street.indices));
  EXPECT_EQ(street.model, glm::mat4(1.0f));
  // The street's static body sits one unit below its surface at y = 0.
  EXPECT_EQ(street.physicsObject.getPosition(), glm::vec3(0.0f, -1.0f, 0.0f));
  EXPECT_TRUE(street.physicsObject.rigidBody->isStaticObject());

  std::set<VkDescriptorSet> sets;
  for (size_t i = 1; i < 7; ++i) {
    auto& house = dynamic_cast<HouseObject&>(*root.children[i]);
    ASSERT_EQ(house.vertices.size(), 8u);
    ASSERT_EQ(house.indices.size(), 36u);
    // Eight vertices of 36 bytes and 36 indices of 4 bytes.
    EXPECT_EQ(bufferBytes(ctx->device, house.vertexBuffer, 288), bytesOf(house.vertices));
    EXPECT_EQ(bufferBytes(ctx->device, house.indexBuffer, 144), bytesOf(house.indices));
    // Every triangle of the box lies in one of its six faces.
    for (size_t t = 0; t < 36; t += 3) {
      const glm::vec3 a = house.vertices[house.indices[t]].position;
      const glm::vec3 b = house.vertices[house.indices[t + 1]].position;
      const glm::vec3 c = house.vertices[house.indices[t + 2]].position;
      // A cross product whose length and whose sum of absolute components are both 4 has a single
      // non-zero component of ±4, so the triangle lies across one axis with twice its area 4: half
      // of a 2 by 2 face.
      const glm::vec3 normal = glm::cross(b - a, c - a);
      EXPECT_EQ(glm::length(normal), 4.0f) << "triangle " << t / 3;
      EXPECT_EQ(std::abs(normal.x) + std::abs(normal.y) + std::abs(normal.z), 4.0f) << "triangle " << t / 3;
    }
    // One unit above each house's ground point.
    EXPECT_EQ(house.physicsObject.getPosition().y, 1.0f);
    sets.insert(house.descriptorSet);
  }
  sets.insert(street.descriptorSet);
  // Seven distinct, non-null handles: every object holds its own set.
  EXPECT_EQ(sets.size(), 7u);
  EXPECT_EQ(sets.count(VK_NULL_HANDLE), 0u);
  // The street and the six houses each added a body to the fixture's world.
  EXPECT_EQ(physicsManager.dynamicsWorld->getNumCollisionObjects(), 7);

  // Dropping the children releases their last owners, and the count of recorded memories returns
  // to where it was; the capture, still open, must show no warning from that release.
  root.children.clear();
  EXPECT_EQ(mHostCoherentBufferMemories.size(), buffersBefore);
  EXPECT_EQ(capture.text().find("WARNING"), std::string::npos);
}

TEST_F(SceneGraphTest, UpdateWritesTheUniformDataWithTheGameWorldsFlags) {
  SceneNode root;
  OutputCapture quiet;
  // Kept as a shared pointer so the test can still reach the house after handing it to the root.
  std::shared_ptr<HouseObject> house = makeHouse({10.0f, 0.0f, -5.0f});
  root.addChild(makeStreet());
  root.addChild(house);
  // Set before update, to show that update writes the object's own flags into the buffer rather
  // than replacing them.
  house->uniformData.renderFlags = glm::ivec4(1, 0, 0, 0);

  const float speed = 5.0f;
  const float jumpStrength = 50.0f;
  Camera camera({1.0f, 2.0f, 5.0f}, {0, 1, 0}, {0, 0, -1}, 1.0f, speed, jumpStrength, -90.0f, 0.0f, 0.1f, 100.0f);
  camera.updateVectors();
  // One update on the root reaches both children.
  root.update(camera);

  for (const auto& child : root.children) {
    auto& object = dynamic_cast<SceneObject&>(*child);
    ObjectUniformData written{};
    const std::vector<uint8_t> bytes = bufferBytes(ctx->device, object.uniformBuffer, sizeof(written));
    std::memcpy(&written, bytes.data(), sizeof(written));
    // Both objects write the same colour and zero material coefficients.
    EXPECT_EQ(written.color, glm::vec4(255.0f, 234.0f, 0.0f, 0.0f));
    EXPECT_EQ(written.model, object.model);
    // View-projection times model, the order for column vectors.
    EXPECT_EQ(written.modelViewProjection, camera.getViewProjectionMatrix() * object.model);
    // The camera position is written with w = 1.
    EXPECT_EQ(written.cameraPosition, glm::vec4(1.0f, 2.0f, 5.0f, 1.0f));
    EXPECT_EQ(written.materialCoefficients, glm::vec4(0.0f));
    EXPECT_EQ(written.renderFlags, object.uniformData.renderFlags);
  }
  EXPECT_EQ(house->uniformData.renderFlags, glm::ivec4(1, 0, 0, 0));
  // Column 3 of the model matrix holds the translation makeHouse applied for ground (10, 0, -5).
  EXPECT_EQ(house->uniformData.model[3], glm::vec4(10.0f, 0.0f, -5.0f, 1.0f));
}

TEST_F(SceneGraphTest, DrawRecordsTheChildrenInTheOrderTheyWereAdded) {
  OutputCapture quiet;
  makeScenePipeline();
  // Looking straight down at the origin from above: a house stands on the street there, and
  // without a depth attachment whichever is drawn last covers the centre of the image.
  const Camera camera = lookingDownAtTheOrigin();

  // Each case builds a fresh root, so the objects of one case are released before the next case
  // makes its own.
  const struct {
    bool houseLast;
  } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.houseLast ? "house last" : "street last");
    SceneNode root;
    if (c.houseLast) {
      root.addChild(makeStreet());
      root.addChild(makeHouse(glm::vec3(0.0f)));
    } else {
      root.addChild(makeHouse(glm::vec3(0.0f)));
      root.addChild(makeStreet());
    }
    const std::array<uint8_t, 3> pixel = renderCentrePixel(root, camera);
    if (c.houseLast) {
      // The house has no vertex colour: it shows the object colour (255, 234, 0), lit.
      EXPECT_GT(pixel[0], 100);
      EXPECT_GT(pixel[1], 80);
      EXPECT_LT(pixel[2], 10);
    } else {
      // The street is white, lit: grey to white.
      EXPECT_GT(pixel[2], 100);
      // Within 2 of each other: a grey, whatever the lighting.
      EXPECT_NEAR(pixel[0], pixel[2], 2);
      EXPECT_NEAR(pixel[1], pixel[2], 2);
    }
  }
}

TEST_F(SceneGraphTest, ALoneSceneObjectForwardsDrawOnlyToItsChildren) {
  OutputCapture quiet;
  makeScenePipeline();
  const Camera camera = lookingDownAtTheOrigin();

  // A plain SceneObject with the street's geometry draws nothing of its own; a house hung
  // below it is drawn, though its uniform data must be updated on its own: a scene object does
  // not pass update on.
  SceneNode root;
  // Built from the street's four corners and two triangles, but as a plain SceneObject.
  auto plain = std::make_shared<SceneObject>(
      ctx->device, ctx->physicalDevice, pool, layout, ctx->queue,
      std::vector<Vertex>{{{-10, 0, 25}, glm::vec3(1.0f), glm::vec3(0.0f)},
                          {{10, 0, 25}, glm::vec3(1.0f), glm::vec3(0.0f)},
                          {{10, 0, -25}, glm::vec3(1.0f), glm::vec3(0.0f)},
                          {{-10, 0, -25}, glm::vec3(1.0f), glm::vec3(0.0f)}},
      std::vector<uint32_t>{0, 1, 2, 2, 3, 0}, physicsManager, glm::vec3(0.0f, -1.0f, 0.0f),
      glm::vec3(10.0f, 1.0f, 25.0f), 0.0f);
  root.addChild(plain);
  const std::array<uint8_t, 3> clear = renderCentrePixel(root, camera);
  // The centre shows only the clear colour, so the plain object drew nothing.
  EXPECT_EQ(clear, (std::array<uint8_t, 3>{231, 255, 255})) << "only the clear colour";

  std::shared_ptr<HouseObject> house = makeHouse(glm::vec3(0.0f));
  // Hung below the plain object, the house is out of reach of root.update, so it is updated
  // directly.
  plain->addChild(house);
  house->update(camera);
  const std::array<uint8_t, 3> withHouse = renderCentrePixel(root, camera);
  // Blue near zero rules out the clear colour, whose blue is 255.
  EXPECT_LT(withHouse[2], 10) << "the house, drawn through the plain object";
}

// The game's own world: gravity pulls down at 10, and every house's collision box is the box
// drawn for it, so the player bumps into the houses where they are seen.
TEST_F(SceneGraphTest, GameWorldHasItsGravityAndHouseBoxesWhereTheHousesAreDrawn) {
  OutputCapture quiet;
  // Carries the test context's device, physical device and queue into the game world.
  VulkanContext vulkan;
  vulkan.vk_device = ctx->device;
  vulkan.vk_physical_device = ctx->physicalDevice;
  vulkan.vk_queue = ctx->queue;
  const SceneLights lights;
  // The world is given the fixture's pool and layout, so its objects' sets come from them.
  GameWorld world(vulkan, ctx->window, static_cast<int>(ctx->extent.width), static_cast<int>(ctx->extent.height),
                  pool, layout, lights);

  EXPECT_EQ(world.physics().dynamicsWorld->getGravity(), btVector3(0.0, -10.0, 0.0));
  ASSERT_EQ(world.objects().size(), 7u);
  std::set<std::pair<float, float>> places;
  // Objects 1 to 6 are expected to be houses; object 0 is not checked here.
  for (size_t i = 1; i < 7; ++i) {
    SCOPED_TRACE("house " + std::to_string(i));
    const SceneObject& house = *world.objects()[i];
    ASSERT_NE(dynamic_cast<const HouseObject*>(&house), nullptr);
    glm::vec3 drawnLow(std::numeric_limits<float>::max());
    glm::vec3 drawnHigh(std::numeric_limits<float>::lowest());
    for (const Vertex& vertex : house.vertices) {
      // Each vertex is taken through the model matrix to where it is drawn; the minimum and
      // maximum over all eight give the drawn box.
      const glm::vec3 drawn(house.model * glm::vec4(vertex.position, 1.0f));
      drawnLow = glm::min(drawnLow, drawn);
      drawnHigh = glm::max(drawnHigh, drawn);
    }
    btVector3 boxLow;
    btVector3 boxHigh;
    // The rigid body's bounds must match the drawn box within 1e-4 on every axis.
    house.physicsObject.rigidBody->getAabb(boxLow, boxHigh);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(boxLow[axis], drawnLow[axis], 1e-4) << "axis " << axis;
      EXPECT_NEAR(boxHigh[axis], drawnHigh[axis], 1e-4) << "axis " << axis;
    }
    EXPECT_EQ(drawnLow.y, 0.0f) << "standing on the street";
    // Keyed by the lower corner's x and z, so two houses in the same place would collapse into one
    // entry.
    places.insert({drawnLow.x, drawnLow.z});
  }
  EXPECT_EQ(places.size(), 6u) << "six houses in six places";
  // Destroys the world's objects before the fixture's teardown destroys the pool and the framework
  // they were made with.
  world.destroyScene();
}

// The game's eight pipelines read the scene objects' vertex records: each binding steps one
// Vertex per vertex, and position, colour and normal are read where a Vertex holds them.
TEST_F(SceneGraphTest, GamePipelinesReadWholeVertexRecords) {
  OutputCapture quiet;
  // The fixture's TearDown only destroys its own pipeline member, so these eight are destroyed at
  // the end, in the order given.
  const std::vector<VkPipeline> pipelines = pipelinesInDestructionOrder(createGamePipelines(layoutBindings));
  // Indexed by shader location: 0 position, 1 colour, 2 normal.
  const uint32_t offsetOfLocation[] = {offsetof(Vertex, position), offsetof(Vertex, color), offsetof(Vertex, normal)};
  ASSERT_EQ(pipelines.size(), 8u);
  for (size_t i = 0; i < pipelines.size(); ++i) {
    SCOPED_TRACE("pipeline " + std::to_string(i));
    // at() throws for a pipeline the registry does not hold.
    const ZelPipelineConfig& config = std::get<0>(mPipelineRegistry.at(pipelines[i]));
    ASSERT_FALSE(config.inputBufferBindings.empty());
    for (const VkVertexInputBindingDescription& binding : config.inputBufferBindings) {
      EXPECT_EQ(binding.stride, sizeof(Vertex)) << "binding " << binding.binding;
      EXPECT_EQ(binding.inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    }
    ASSERT_FALSE(config.inputAttributeDescriptions.empty());
    for (const VkVertexInputAttributeDescription& attribute : config.inputAttributeDescriptions) {
      // Guards the index into offsetOfLocation.
      ASSERT_LT(attribute.location, 3u);
      EXPECT_EQ(attribute.offset, offsetOfLocation[attribute.location]) << "location " << attribute.location;
      EXPECT_EQ(attribute.format, VK_FORMAT_R32G32B32_SFLOAT);
    }
  }
  for (VkPipeline pipeline : pipelines) {
    zelDestroyGraphicsPipeline(pipeline);
  }
}

}  // namespace
