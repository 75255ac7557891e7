// Report lines, result names and the framework's required instance extensions.
#include "FatalReport.h"
#include "OutputCapture.h"
#include "Zelvane.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The location suffix of a report written on the line just before the call of this helper.
std::string suffixAt(int line) { return " (in reports_test.cpp at line #" + std::to_string(line) + ")"; }

// Covers 38 core and extension results, listed as raw integers and cast to VkResult. The size
// check below guards the table against a dropped row.
TEST(ResultToString, NamesEveryKnownResult) {
  const struct {
    int32_t value;
    const char* name;
  } cases[] = {
      {-1000257000, "VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS"},
      {-1000255000, "VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT"},
      {-1000174001, "VK_ERROR_NOT_PERMITTED_EXT"},
      {-1000161000, "VK_ERROR_FRAGMENTATION"},
      {-1000158000, "VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT"},
      {-1000072003, "VK_ERROR_INVALID_EXTERNAL_HANDLE"},
      {-1000069000, "VK_ERROR_OUT_OF_POOL_MEMORY"},
      {-1000012000, "VK_ERROR_INVALID_SHADER_NV"},
      {-1000011001, "VK_ERROR_VALIDATION_FAILED_EXT"},
      {-1000003001, "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR"},
      {-1000001004, "VK_ERROR_OUT_OF_DATE_KHR"},
      {-1000000001, "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR"},
      {-1000000000, "VK_ERROR_SURFACE_LOST_KHR"},
      {-13, "VK_ERROR_UNKNOWN"},
      {-12, "VK_ERROR_FRAGMENTED_POOL"},
      {-11, "VK_ERROR_FORMAT_NOT_SUPPORTED"},
      {-10, "VK_ERROR_TOO_MANY_OBJECTS"},
      {-9, "VK_ERROR_INCOMPATIBLE_DRIVER"},
      {-8, "VK_ERROR_FEATURE_NOT_PRESENT"},
      {-7, "VK_ERROR_EXTENSION_NOT_PRESENT"},
      {-6, "VK_ERROR_LAYER_NOT_PRESENT"},
      {-5, "VK_ERROR_MEMORY_MAP_FAILED"},
      {-4, "VK_ERROR_DEVICE_LOST"},
      {-3, "VK_ERROR_INITIALIZATION_FAILED"},
      {-2, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
      {-1, "VK_ERROR_OUT_OF_HOST_MEMORY"},
      {0, "VK_SUCCESS"},
      {1, "VK_NOT_READY"},
      {2, "VK_TIMEOUT"},
      {3, "VK_EVENT_SET"},
      {4, "VK_EVENT_RESET"},
      {5, "VK_INCOMPLETE"},
      {1000001003, "VK_SUBOPTIMAL_KHR"},
      {1000268000, "VK_THREAD_IDLE_KHR"},
      {1000268001, "VK_THREAD_DONE_KHR"},
      {1000268002, "VK_OPERATION_DEFERRED_KHR"},
      {1000268003, "VK_OPERATION_NOT_DEFERRED_KHR"},
      {1000297000, "VK_PIPELINE_COMPILE_REQUIRED_EXT"},
  };
  ASSERT_EQ(std::size(cases), 38u);
  for (const auto& c : cases) {
    EXPECT_STREQ(zelResultToString(static_cast<VkResult>(c.value)), c.name) << c.value;
  }
}

// Values outside the table come back as decimal text in one shared buffer. A pointer from an
// earlier call then shows the text of the latest call, so a caller must copy the text before
// asking about another unknown value.
TEST(ResultToString, UnknownValuesShareOneDecimalText) {
  EXPECT_STREQ(zelResultToString(static_cast<VkResult>(-14)), "-14");
  const char* earlier = zelResultToString(static_cast<VkResult>(-1000023000));
  EXPECT_STREQ(earlier, "-1000023000");
  const char* later = zelResultToString(static_cast<VkResult>(7));
  EXPECT_STREQ(later, "7");
  // The earlier pointer now reads "7", the text written by the later call.
  EXPECT_STREQ(earlier, "7");
  // INT32_MIN is the widest value, at eleven characters with its sign, and must still fit.
  EXPECT_STREQ(zelResultToString(static_cast<VkResult>(INT32_MIN)), "-2147483648");
}

// Each report starts with a tag padded to nine characters, such as "LOG:" plus five spaces. It
// ends with the file name and the line of the macro, which the __LINE__ - 1 after each call
// records. A status report writes CHECK for VK_SUCCESS and for positive codes such as
// VK_SUBOPTIMAL_KHR, but ERROR for an error code.
TEST(Reports, WriteExactLinesWithLocation) {
  OutputCapture capture;
  ZEL_REPORT_WARNING("careful " << 3 << std::string(" times"));
  const int warningLine = __LINE__ - 1;
  ZEL_REPORT_LOG("progress");
  const int logLine = __LINE__ - 1;
  ZEL_REPORT_VK_STATUS(VK_SUCCESS);
  const int statusLine = __LINE__ - 1;
  ZEL_REPORT_VK_STATUS(VK_SUBOPTIMAL_KHR);
  const int suboptimalLine = __LINE__ - 1;
  ZEL_REPORT_VK_STATUS(VK_ERROR_OUT_OF_DATE_KHR);
  const int statusErrorLine = __LINE__ - 1;
  ZEL_REPORT_VK_FAILURE(VK_ERROR_DEVICE_LOST);
  const int failureLine = __LINE__ - 1;
  // VK_INCOMPLETE and VK_SUCCESS given to the failure macro write nothing, and the expected text
  // has no line for them.
  ZEL_REPORT_VK_FAILURE(VK_INCOMPLETE);
  ZEL_REPORT_VK_FAILURE(VK_SUCCESS);
  EXPECT_EQ(capture.text(),
            "WARNING: careful 3 times" + suffixAt(warningLine) + "\n" +
                "LOG:     progress" + suffixAt(logLine) + "\n" +
                "CHECK:   Vulkan operation returned status code: VK_SUCCESS" + suffixAt(statusLine) + "\n" +
                "CHECK:   Vulkan operation returned status code: VK_SUBOPTIMAL_KHR" + suffixAt(suboptimalLine) +
                "\n" + "ERROR:   Vulkan operation was not successful with error code VK_ERROR_OUT_OF_DATE_KHR" +
                suffixAt(statusErrorLine) + "\n" +
                "ERROR:   Vulkan operation was not successful with error code VK_ERROR_DEVICE_LOST" +
                suffixAt(failureLine) + "\n");
}

// A stream buffer that counts flushes, to tell flushed report lines from unflushed ones.
class FlushCountingBuffer : public std::stringbuf {
 public:
  // Counts sync calls, and each flush of the stream makes one.
  int flushes = 0;

 protected:
  // Returning 0 reports a successful sync, so the stream stays good.
  int sync() override {
    ++flushes;
    return 0;
  }
};

// The count is read after each report. Only the status report for VK_SUCCESS leaves it unchanged.
// The status line for an error, the failure, the warning and the log each add exactly one flush.
TEST(Reports, FlushEveryLineButTheStatusLine) {
  FlushCountingBuffer buffer;
  std::streambuf* previous = std::cout.rdbuf(&buffer);
  ZEL_REPORT_VK_STATUS(VK_SUCCESS);
  const int afterStatus = buffer.flushes;
  ZEL_REPORT_VK_STATUS(VK_ERROR_DEVICE_LOST);
  const int afterStatusError = buffer.flushes;
  ZEL_REPORT_VK_FAILURE(VK_ERROR_DEVICE_LOST);
  const int afterFailure = buffer.flushes;
  ZEL_REPORT_WARNING("w");
  const int afterWarning = buffer.flushes;
  ZEL_REPORT_LOG("l");
  const int afterLog = buffer.flushes;
  // Restored before the expectations run, because buffer is a local that dies at the end of the
  // test while std::cout lives on.
  std::cout.rdbuf(previous);
  EXPECT_EQ(afterStatus, 0);
  EXPECT_EQ(afterStatusError, 1);
  EXPECT_EQ(afterFailure, 2);
  EXPECT_EQ(afterWarning, 3);
  EXPECT_EQ(afterLog, 4);
}

TEST(Reports, FatalWritesFlushedLineAndThrowsBareMessageBeforeGlfwInit) {
  const size_t index = 7;
  int fatalLine = 0;
  const FatalReport fatal = fatalReportOf([&] {
    // The macro call starts on the next line, and that is the line its suffix names.
    fatalLine = __LINE__ + 1;
    ZEL_REPORT_FATAL("The given index[" << index << "] is larger than the number of available framebuffers[" << 3
                                        << "]");
  });
  // The thrown message is the bare text, without the ERROR tag and the location that the written
  // line carries.
  EXPECT_EQ(fatal.message, "The given index[7] is larger than the number of available framebuffers[3]");
  EXPECT_EQ(fatal.output, "ERROR:   The given index[7] is larger than the number of available framebuffers[3]" +
                              suffixAt(fatalLine) + "\n");
}

// Slash and backslash both count as separators, even mixed in one path, and a name with neither
// comes back whole.
TEST(Reports, SourceFileNameDropsDirectories) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"Plain.cpp", "Plain.cpp"},
      {"/a/b/Unix.cpp", "Unix.cpp"},
      {"C:\\a\\b\\Windows.cpp", "Windows.cpp"},
      {"a\\b/Mixed.cpp", "Mixed.cpp"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(zelSourceFileName(c.path), c.name);
  }
}

TEST(RequiredInstanceExtensions, AlwaysTheDebugUtilsExtension) {
  // Starting at 99 shows that the count is written, not merely left as it was.
  uint32_t count = 99;
  const char** first = zelGetRequiredInstanceExtensions(&count);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(first[0], "VK_EXT_debug_utils");
  count = 0;
  // A second call returns the same array, not a fresh copy, and sets the count again after it was
  // reset to 0.
  EXPECT_EQ(zelGetRequiredInstanceExtensions(&count), first);
  EXPECT_EQ(count, 1u);
}

}  // namespace
