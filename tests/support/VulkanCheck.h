// Vulkan results in test helpers: a failed call throws, so that the test using the helper fails
// with the call's name and result instead of going on with a missing object.
#pragma once

#include "Zelvane.h"

#include <stdexcept>
#include <string>

inline void checkVk(VkResult result, const char* what) {
  if (result != VK_SUCCESS) {
    throw std::runtime_error(std::string(what) + " failed: " + zelResultToString(result));
  }
}
