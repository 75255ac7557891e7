// Report location suffixes, result names and the framework's instance extensions.
#include "Zelvane.h"

#include <cstring>

namespace {

// Holds the decimal text for zelResultToString when a value has no known name. Each such call
// overwrites it, so a pointer returned earlier for an unlisted value then reads the newer text.
std::string resultFallbackText;

// Holds the extensions handed out by zelGetRequiredInstanceExtensions. The count written there is
// a literal 1, so it must change whenever this array's length does.
const char* requiredInstanceExtensions[] = {"VK_EXT_debug_utils"};

// Maps a raw VkResult value to its enumerator name. It returns null for any value not listed,
// which sends zelResultToString to its numeric fallback.
const char* knownResultName(int32_t value) {
  switch (value) {
    case -1000257000: return "VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS";
    case -1000255000: return "VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT";
    case -1000174001: return "VK_ERROR_NOT_PERMITTED_EXT";
    case -1000161000: return "VK_ERROR_FRAGMENTATION";
    case -1000158000: return "VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT";
    case -1000072003: return "VK_ERROR_INVALID_EXTERNAL_HANDLE";
    case -1000069000: return "VK_ERROR_OUT_OF_POOL_MEMORY";
    case -1000012000: return "VK_ERROR_INVALID_SHADER_NV";
    case -1000011001: return "VK_ERROR_VALIDATION_FAILED_EXT";
    case -1000003001: return "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR";
    case -1000001004: return "VK_ERROR_OUT_OF_DATE_KHR";
    case -1000000001: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
    case -1000000000: return "VK_ERROR_SURFACE_LOST_KHR";
    case -13: return "VK_ERROR_UNKNOWN";
    case -12: return "VK_ERROR_FRAGMENTED_POOL";
    case -11: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case -10: return "VK_ERROR_TOO_MANY_OBJECTS";
    case -9: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case -8: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case -7: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case -6: return "VK_ERROR_LAYER_NOT_PRESENT";
    case -5: return "VK_ERROR_MEMORY_MAP_FAILED";
    case -4: return "VK_ERROR_DEVICE_LOST";
    case -3: return "VK_ERROR_INITIALIZATION_FAILED";
    case -2: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case -1: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case 0: return "VK_SUCCESS";
    case 1: return "VK_NOT_READY";
    case 2: return "VK_TIMEOUT";
    case 3: return "VK_EVENT_SET";
    case 4: return "VK_EVENT_RESET";
    case 5: return "VK_INCOMPLETE";
    case 1000001003: return "VK_SUBOPTIMAL_KHR";
    case 1000268000: return "VK_THREAD_IDLE_KHR";
    case 1000268001: return "VK_THREAD_DONE_KHR";
    case 1000268002: return "VK_OPERATION_DEFERRED_KHR";
    case 1000268003: return "VK_OPERATION_NOT_DEFERRED_KHR";
    case 1000297000: return "VK_PIPELINE_COMPILE_REQUIRED_EXT";
    default: return nullptr;
  }
}

}  // namespace

// Returns a pointer into path just past the last '/' or '\\', or path itself when there is none.
// For example, "a/b\\c.cpp" gives "c.cpp", and a path that ends in a separator gives an empty
// name.
const char* zelSourceFileName(const char* path) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') {
      name = c + 1;
    }
  }
  return name;
}

std::ostream& zelWriteLocationSuffix(std::ostream& stream, const char* file, int line) {
  return stream << " (in " << zelSourceFileName(file) << " at line #" << line << ")";
}

const char* zelResultToString(VkResult result) {
  const int32_t value = static_cast<int32_t>(result);
  if (const char* name = knownResultName(value)) {
    return name;
  }
  // An unlisted value is written in decimal, so 7 gives "7". The returned pointer stays valid only
  // until the next unlisted value replaces the text.
  resultFallbackText.assign(std::to_string(value));
  return resultFallbackText.c_str();
}

// The caller's count receives the array's length. The returned array has static storage and is
// shared by every caller, so it must not be freed or changed.
const char** zelGetRequiredInstanceExtensions(uint32_t* count) {
  *count = 1;
  return requiredInstanceExtensions;
}
