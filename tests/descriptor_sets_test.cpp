// Descriptor set allocation on the real device: the status line of each allocation, and the
// error and fatal lines of an allocation that Vulkan refuses.
#include "FatalReport.h"
#include "LoaderFunction.h"
#include "OutputCapture.h"
#include "VulkanTestContext.h"
#include "descriptorSetHandling.h"

#include <gtest/gtest.h>

#include <regex>

namespace {
// lavapipe hands out sets beyond a pool's limits, so refusals are forced here: while this is a
// failure, vkAllocateDescriptorSets returns it instead of allocating.
VkResult forcedAllocationResult = VK_SUCCESS;
}  // namespace

// Stands in for the loader's entry point in this test program and hands the call on to the loader.
extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkAllocateDescriptorSets(VkDevice device,
                                                                   const VkDescriptorSetAllocateInfo* allocateInfo,
                                                                   VkDescriptorSet* descriptorSets) {
  // A forced failure returns at once, without reaching the device and without writing any set
  // handle.
  if (forcedAllocationResult != VK_SUCCESS) {
    return forcedAllocationResult;
  }
  // Resolved once, on the first call that is not forced to fail; every later call then goes
  // straight to the loader's definition.
  static const auto next = loaderFunction<PFN_vkAllocateDescriptorSets>("vkAllocateDescriptorSets");
  return next(device, allocateInfo, descriptorSets);
}

namespace {

// Matches the location suffix with any line number; the brackets and the dot are escaped because
// the pattern is a regular expression.
const std::string kLocation = R"( \(in descriptorSetHandling\.cpp at line #\d+\))";

class DescriptorSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VulkanTestContextOptions options;
    // Only a device is needed, since descriptor sets have nothing to present.
    options.createSwapchain = false;
    ctx = std::make_unique<VulkanTestContext>(options);

    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 1;
    layoutInfo.pBindings = &binding;
    ASSERT_EQ(vkCreateDescriptorSetLayout(ctx->device, &layoutInfo, nullptr, &layout), VK_SUCCESS);

    // Room for two sets.
    VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // maxSets and the single uniform-buffer pool size both allow exactly two one-binding sets,
    // which the first test uses up.
    poolInfo.maxSets = 2;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &poolSize;
    ASSERT_EQ(vkCreateDescriptorPool(ctx->device, &poolInfo, nullptr, &pool), VK_SUCCESS);
  }

  void TearDown() override {
    // The pool goes first, and its sets go with it, so none is freed one by one.
    vkDestroyDescriptorPool(ctx->device, pool, nullptr);
    vkDestroyDescriptorSetLayout(ctx->device, layout, nullptr);
    // Checked after both objects are destroyed, so messages from their destruction also fail the
    // test.
    EXPECT_EQ(ctx->validationMessages(), std::vector<std::string>{});
    ctx.reset();
  }

  std::unique_ptr<VulkanTestContext> ctx;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  VkDescriptorPool pool = VK_NULL_HANDLE;
};

TEST_F(DescriptorSetsTest, EachAllocationPrintsOneStatusLine) {
  // Two rounds use up the pool's room for two sets, each checked on its own captured output.
  for (int i = 0; i < 2; ++i) {
    OutputCapture capture;
    const VkDescriptorSet set = allocateDescriptorSet(ctx->device, pool, layout);
    EXPECT_NE(set, VK_NULL_HANDLE);
    // regex_match must cover the whole output, so anything beyond the single CHECK line fails.
    EXPECT_TRUE(std::regex_match(
        capture.text(), std::regex("CHECK:   Vulkan operation returned status code: VK_SUCCESS" + kLocation + "\n")))
        << capture.text();
  }
}

TEST_F(DescriptorSetsTest, ARefusedAllocationIsFatalAfterTheErrorLine) {
  for (VkResult refusal : {VK_ERROR_OUT_OF_POOL_MEMORY, VK_ERROR_FRAGMENTED_POOL, VK_ERROR_OUT_OF_HOST_MEMORY}) {
    const std::string name = zelResultToString(refusal);
    // Set just before the call and cleared right after it, so only this allocation is refused and
    // the fixture's teardown sees normal calls.
    forcedAllocationResult = refusal;
    SCOPED_TRACE(name);
    const FatalReport fatal = fatalReportOf([&] { allocateDescriptorSet(ctx->device, pool, layout); });
    forcedAllocationResult = VK_SUCCESS;
    EXPECT_EQ(fatal.message, "Allocating a new descriptor set from the given pool and of the given layout failed.");
    // The result's name comes first as its own ERROR line, then the message ended by an escaped
    // dot; nothing else may be printed.
    EXPECT_TRUE(std::regex_match(
        fatal.output,
        std::regex("ERROR:   Vulkan operation was not successful with error code " + name + kLocation +
                   "\nERROR:   Allocating a new descriptor set from the given pool and of the given layout "
                   "failed\\." +
                   kLocation + "\n")))
        << fatal.output;
  }
}

}  // namespace
