// zelInitFramework's checks of its arguments and of the swapchain configuration: each fault is
// fatal with its own message, the first fault in check order is the one reported, and faults
// found before set-up begins leave the framework untouched.
#include "FatalReport.h"
#include "OutputCapture.h"
#include "TestImage.h"
#include "VulkanTestContext.h"
#include "ZelvaneState.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

// Both the test images and each configuration's imageExtent use this extent, and 256 is above the
// 128 minimum that the WidthBelow128 and HeightBelow128 cases probe.
constexpr VkExtent2D kImageExtent = {256, 256};
constexpr VkImageUsageFlags kColorUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
constexpr VkImageUsageFlags kDepthUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;

// Holds the six arguments of zelInitFramework as one value, so that each case can break exactly
// one of them, or a chosen pair, before the call.
struct InitArguments {
  VkInstance instance;
  VkSurfaceKHR surface;
  VkPhysicalDevice physicalDevice;
  VkDevice device;
  VkQueue queue;
  ZelSwapchainConfig config;
};

// Holds one colour and one depth image for each of the three compositions. Depth images exist in
// every case, but a configuration only refers to them once a case calls addDepth.
class Attachments {
 public:
  // The count of three matches the three compositions that validArguments builds, so any index
  // from 0 to 2 that a case passes to addDepth or detailsOf is in range.
  explicit Attachments(const VulkanTestContext& context) {
    for (int i = 0; i < 3; ++i) {
      color.emplace_back(context, VK_FORMAT_B8G8R8A8_SRGB, kColorUsage, kImageExtent);
      depth.emplace_back(context, VK_FORMAT_D32_SFLOAT, kDepthUsage, kImageExtent);
    }
  }

  // Copies the handle, format and usage of depth image index into the composition's depth details,
  // which makes that composition count as having a depth attachment; index must be below 3.
  void addDepth(ZelSwapchainFramebufferComposition& composition, size_t index) const {
    composition.depthAttachmentImageDetails.imageHandle = depth[index].image;
    composition.depthAttachmentImageDetails.imageFormat = depth[index].format;
    composition.depthAttachmentImageDetails.imageUsage = depth[index].usage;
  }

  // A deque keeps its existing elements in place when more are added, so TestImage never has to
  // move, and images already made keep their addresses while the loop adds more.
  std::deque<TestImage> color;
  std::deque<TestImage> depth;
};

// Three colour-only compositions; no swapchain, since every fault here is fatal.
InitArguments validArguments(const VulkanTestContext& context, const Attachments& attachments) {
  // The handles come from the context and the configuration from standInSwapchainConfig over the
  // colour images, so these arguments pass every check and a case's fault is the only one present.
  return {context.instance,       context.surface, context.physicalDevice,
          context.device,         context.queue,   standInSwapchainConfig(attachments.color, kImageExtent)};
}

// The fault cases ignore the return value, since they judge the call by its fatal report alone.
bool initWith(const InitArguments& a) {
  return zelInitFramework(a.instance, a.surface, a.physicalDevice, a.device, a.queue, a.config);
}

// Counts the non-null views across every inner list of mAttachmentViews. This shows how far set-up
// got before a consistency check stopped it: 0 for faults found before set-up, and a case's
// viewsMadeBeforeFailure otherwise.
size_t madeViewCount() {
  size_t count = 0;
  for (const auto& views : mAttachmentViews) {
    for (VkImageView view : views) count += view != VK_NULL_HANDLE ? 1 : 0;
  }
  return count;
}

// A set-up that failed during the consistency checks leaves its views and messenger behind,
// since the process would end; a test process goes on, so it releases them itself.
void releaseWhatTheFailedSetUpMade() {
  // Passing a null view to vkDestroyImageView does nothing, so the loop needs no check. The lists
  // and clear values are then cleared, and the messenger handle is reset, because later cases
  // expect a null messenger and zero views.
  for (const auto& views : mAttachmentViews) {
    for (VkImageView view : views) vkDestroyImageView(mDevice, view, nullptr);
  }
  mAttachmentViews.clear();
  mClearValues.clear();
  vk::Instance(mInstance).destroyDebugUtilsMessengerEXT(mDebugUtilsMessenger, nullptr, mDynamicDispatcher);
  mDebugUtilsMessenger = VK_NULL_HANDLE;
}

// name becomes the test name (through PrintTo and the instantiation's name generator),
// introduceFault edits valid arguments, and message must equal the fatal message exactly.
struct CheckCase {
  const char* name;
  std::function<void(InitArguments&, const Attachments&)> introduceFault;
  std::string message;
  // Views made before a consistency check failed; -1 when the fault is found before set-up.
  int viewsMadeBeforeFailure;
};

// gtest calls this to print a parameter in failure output, which shows the case name instead of
// the raw bytes of the struct.
void PrintTo(const CheckCase& check, std::ostream* os) { *os << check.name; }

// Element 0 points to composition i's colour details and element 1 to its depth details, matching
// the imageDetails[0] and imageDetails[1] in the messages. The pointers stay valid only while
// swapchainImages is not resized.
std::vector<ZelSwapchainImageDetails*> detailsOf(InitArguments& a, size_t i) {
  return {&a.config.swapchainImages[i].colorAttachmentImageDetails,
          &a.config.swapchainImages[i].depthAttachmentImageDetails};
}

// The pairs of faults fix the check order. Null handles come in the order instance, surface,
// physical device, device, queue, swapchain. A zero extent counts as invalid before the 128
// minimum applies. Every colour handle is checked before any format, format comes before usage,
// and each composition is checked completely before the next one.
const std::vector<CheckCase> kCases = {
    {"NullInstance", [](InitArguments& a, const Attachments&) { a.instance = VK_NULL_HANDLE; },
     "Invalid VkInstance passed to zelInitFramework", -1},
    {"NullSurface", [](InitArguments& a, const Attachments&) { a.surface = VK_NULL_HANDLE; },
     "Invalid VkSurfaceKHR passed to zelInitFramework", -1},
    {"NullPhysicalDeviceAfterNullQueue",
     [](InitArguments& a, const Attachments&) {
       // The physical device is checked before the queue, so only its message appears even though
       // both handles are null.
       a.physicalDevice = VK_NULL_HANDLE;
       a.queue = VK_NULL_HANDLE;
     },
     "Invalid VkPhysicalDevice passed to zelInitFramework", -1},
    {"NullDevice", [](InitArguments& a, const Attachments&) { a.device = VK_NULL_HANDLE; },
     "Invalid VkDevice passed to zelInitFramework", -1},
    {"NullQueue", [](InitArguments& a, const Attachments&) { a.queue = VK_NULL_HANDLE; },
     "Invalid VkQueue passed to zelInitFramework", -1},
    {"NullSwapchain", [](InitArguments& a, const Attachments&) { a.config.swapchainHandle = VK_NULL_HANDLE; },
     "Invalid VkSwapchainKHR passed to zelInitFramework", -1},
    {"ZeroWidthIsInvalidNotTooSmall", [](InitArguments& a, const Attachments&) { a.config.imageExtent = {0, 600}; },
     "Invalid VkExtent2D passed to zelInitFramework through ZelSwapchainConfig::imageExtent", -1},
    {"ZeroHeight", [](InitArguments& a, const Attachments&) { a.config.imageExtent = {600, 0}; },
     "Invalid VkExtent2D passed to zelInitFramework through ZelSwapchainConfig::imageExtent", -1},
    {"WidthBelow128", [](InitArguments& a, const Attachments&) { a.config.imageExtent = {127, 600}; },
     "VkExtent2D passed to zelInitFramework through ZelSwapchainConfig::imageExtent are too small (less than 128)",
     -1},
    {"HeightBelow128", [](InitArguments& a, const Attachments&) { a.config.imageExtent = {600, 127}; },
     "VkExtent2D passed to zelInitFramework through ZelSwapchainConfig::imageExtent are too small (less than 128)",
     -1},
    {"NoCompositions", [](InitArguments& a, const Attachments&) { a.config.swapchainImages.clear(); },
     "No data about swapchain images passed to zelInitFramework through ZelSwapchainConfig::swapchainImages", -1},
    {"MissingColorImageIsFoundBeforeAnEarlierBadFormat",
     [](InitArguments& a, const Attachments&) {
       // Composition 2's missing colour handle is reported although composition 0's format fault
       // comes earlier in the list, because the handles of all compositions are checked before any
       // format.
       a.config.swapchainImages[2].colorAttachmentImageDetails.imageHandle = VK_NULL_HANDLE;
       a.config.swapchainImages[0].colorAttachmentImageDetails.imageFormat = VK_FORMAT_UNDEFINED;
     },
     "No/invalid color attachment image details passed to zelInitFramework through "
     "ZelSwapchainConfig::swapchainImages[2]::colorAttachmentImageDetails",
     -1},
    {"ColorFormatZeroIsReportedBeforeItsUsage",
     [](InitArguments& a, const Attachments&) {
       // Both the format and the usage are broken; the format message wins because format is
       // checked first.
       detailsOf(a, 1)[0]->imageFormat = VK_FORMAT_UNDEFINED;
       detailsOf(a, 1)[0]->imageUsage = 0;
     },
     "Invalid VkFormat passed to zelInitFramework through ZelSwapchainConfig::swapchainImages[1]::imageDetails[0]::"
     "imageFormat",
     -1},
    {"ColorUsageZero", [](InitArguments& a, const Attachments&) { detailsOf(a, 0)[0]->imageUsage = 0; },
     "Invalid VkImageUsageFlags passed to zelInitFramework through ZelSwapchainConfig::swapchainImages[0]::"
     "imageDetails[0]::imageUsage",
     -1},
    {"DepthFormatZero",
     [](InitArguments& a, const Attachments& images) {
       // Every composition gets a depth image first, so the rule that either all compositions have
       // depth or none do is met, and only the bad depth format remains.
       for (size_t i = 0; i < 3; ++i) images.addDepth(a.config.swapchainImages[i], i);
       detailsOf(a, 1)[1]->imageFormat = VK_FORMAT_UNDEFINED;
     },
     "Invalid VkFormat passed to zelInitFramework through ZelSwapchainConfig::swapchainImages[1]::imageDetails[1]::"
     "imageFormat",
     -1},
    {"DepthUsageZeroInAnEarlierCompositionComesFirst",
     [](InitArguments& a, const Attachments& images) {
       for (size_t i = 0; i < 3; ++i) images.addDepth(a.config.swapchainImages[i], i);
       // Composition 0's depth usage is reported ahead of composition 1's colour format, because
       // all of composition 0's details are checked before any of composition 1's.
       detailsOf(a, 0)[1]->imageUsage = 0;
       detailsOf(a, 1)[0]->imageFormat = VK_FORMAT_UNDEFINED;
     },
     "Invalid VkImageUsageFlags passed to zelInitFramework through ZelSwapchainConfig::swapchainImages[0]::"
     "imageDetails[1]::imageUsage",
     -1},
    {"DepthOnlyInFirstComposition",
     [](InitArguments& a, const Attachments& images) { images.addDepth(a.config.swapchainImages[0], 0); },
     "If one ZelSwapchainFramebufferComposition entry has a valid depth image handle set, all other "
     "ZelSwapchainFramebufferComposition entries must have valid depth image handles set, too. However, "
     "swapchainImages[0] has a valid handle, while swapchainImages[1]  has a invalid handle",
     2},
    {"DepthOnlyInSecondComposition",
     [](InitArguments& a, const Attachments& images) { images.addDepth(a.config.swapchainImages[1], 1); },
     "If one ZelSwapchainFramebufferComposition entry has a valid depth image handle set, all other "
     "ZelSwapchainFramebufferComposition entries must have valid depth image handles set, too. However, "
     "swapchainImages[0] has a invalid handle, while swapchainImages[1]  has a valid handle",
     1},
    {"ColorFormatsDiffer",
     [](InitArguments& a, const Attachments&) { detailsOf(a, 1)[0]->imageFormat = VK_FORMAT_B8G8R8A8_UNORM; },
     "Corresponding ZelSwapchainImageDetails::imageFormat entries must be set to the same formats! However, "
     "element[1, 0] is set to B8G8R8A8Unorm, while element[0, 0] is set to B8G8R8A8Srgb",
     1},
    {"DepthFormatsDifferAfterTheColorViewOfThatComposition",
     [](InitArguments& a, const Attachments& images) {
       // Views are made per composition, colour then depth, and each format is compared with
       // composition 0's as it goes: compositions 0 and 1 give 4 views and composition 2's colour
       // gives the 5th, then its depth format differs.
       for (size_t i = 0; i < 3; ++i) images.addDepth(a.config.swapchainImages[i], i);
       detailsOf(a, 2)[1]->imageFormat = VK_FORMAT_D16_UNORM;
     },
     "Corresponding ZelSwapchainImageDetails::imageFormat entries must be set to the same formats! However, "
     "element[2, 1] is set to D16Unorm, while element[0, 1] is set to D32Sfloat",
     5},
    {"ColorUsagesDiffer",
     [](InitArguments& a, const Attachments&) { detailsOf(a, 1)[0]->imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT; },
     "Corresponding ZelSwapchainImageDetails::imageUsage entries must be set to the same values! However, "
     "element[1, 0] is set to { TransferSrc | ColorAttachment }, while element[0, 0] is set to { ColorAttachment }",
     1},
};

// The fixture is empty and exists only to carry the CheckCase parameter.
class InitArgumentChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(InitArgumentChecks, FirstFaultIsFatalWithItsMessage) {
  const CheckCase& check = GetParam();
  // Aggregate initialisation fills width, height and createSwapchain in that order, so the context
  // makes no swapchain.
  VulkanTestContext context({800, 800, false});
  {
    // The inner block destroys the test images while the device still exists and before the
    // validation messages are read at the end.
    Attachments attachments(context);
    InitArguments arguments = validArguments(context, attachments);
    check.introduceFault(arguments, attachments);

    // fatalReportOf returns what the fatal path reported: whether it fired, the message, and the
    // printed output.
    const FatalReport fatal = fatalReportOf([&] { initWith(arguments); });
    ASSERT_TRUE(fatal.reported) << "zelInitFramework accepted the fault";
    EXPECT_EQ(check.message, fatal.message);
    // The output must contain the line start that fatalLineStart builds from the message and
    // ConfigChecks.cpp, which ties the report to that source file.
    EXPECT_NE(std::string::npos, fatal.output.find(fatalLineStart(check.message, "ConfigChecks.cpp"))) << fatal.output;
    EXPECT_FALSE(zelIsInitialized());

    if (check.viewsMadeBeforeFailure < 0) {
      // For faults found before set-up, the configuration must not have been stored yet, and no
      // messenger or views may exist.
      EXPECT_NE(kStandInSwapchain, mSwapchainConfig.swapchainHandle) << "stored before the checks passed";
      EXPECT_EQ(VK_NULL_HANDLE, mDebugUtilsMessenger);
      EXPECT_EQ(0u, madeViewCount());
    } else {
      // A consistency fault comes after the configuration is stored and some views are made, so
      // both are checked and then released here.
      EXPECT_EQ(kStandInSwapchain, mSwapchainConfig.swapchainHandle);
      EXPECT_EQ(static_cast<size_t>(check.viewsMadeBeforeFailure), madeViewCount());
      releaseWhatTheFailedSetUpMade();
    }
    // Resets the stored configuration; otherwise a later early-fault case would find
    // kStandInSwapchain still stored and fail at the EXPECT_NE above.
    mSwapchainConfig = ZelSwapchainConfig();
  }
  // gtest evaluates the streamed message only when the expectation fails, so front() is called
  // only on a non-empty vector.
  EXPECT_TRUE(context.validationMessages().empty()) << context.validationMessages().front();
}

// The name generator returns each case's name, so names must be unique and made only of letters,
// digits and underscores, as all of these are.
INSTANTIATE_TEST_SUITE_P(Faults, InitArgumentChecks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// The smallest extent passes, and details without an image are skipped whatever they hold.
TEST(InitArgumentChecks, AcceptsSmallestExtentAndIgnoresDetailsWithoutImage) {
  VulkanTestContext context({800, 800, false});
  {
    Attachments attachments(context);
    InitArguments arguments = validArguments(context, attachments);
    // The check rejects sizes below 128, so 128 by 128 is the smallest extent that passes.
    arguments.config.imageExtent = {128, 128};
    // Composition 1 gets a depth format and composition 2 a depth usage, but neither gets a depth
    // image handle; they are accepted and mHasDepthAttachment stays false, so the handle alone
    // decides whether depth is present.
    arguments.config.swapchainImages[1].depthAttachmentImageDetails.imageFormat = VK_FORMAT_D32_SFLOAT;
    arguments.config.swapchainImages[2].depthAttachmentImageDetails.imageUsage = kDepthUsage;

    OutputCapture output;
    EXPECT_TRUE(initWith(arguments));
    EXPECT_TRUE(zelIsInitialized());
    EXPECT_FALSE(mHasDepthAttachment);
    // One framebuffer for each of the three compositions.
    EXPECT_EQ(3u, zelGetFramebufferCount());
    // The framework is destroyed and the stored configuration reset, so that later tests start
    // from the same state as the fault cases.
    zelDestroyFramework();
    mSwapchainConfig = ZelSwapchainConfig();
  }
  EXPECT_TRUE(context.validationMessages().empty()) << context.validationMessages().front();
}

}  // namespace
