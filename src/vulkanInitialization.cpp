// Vulkan support queries for the game's start-up.
#include "vulkanInitialization.h"

#include <cstring>

namespace {

// Appends name when one of the records carries it in its name field.
template <typename Record, size_t N>
void appendIfListed(const std::vector<Record>& records, char const (Record::*field)[N], const char* name,
                    std::vector<const char*>& names) {
  // Stops at the first match, so one call appends the name at most once; two calls with the same
  // name append it twice.
  for (const Record& record : records) {
    // Vulkan's name fields are null-terminated arrays, so strcmp stays within them.
    if (std::strcmp(record.*field, name) == 0) {
      names.push_back(name);
      return;
    }
  }
}

// Runs a Vulkan count-then-fill enumeration; returns false when either call failed.
template <typename Record, typename Enumerate>
bool enumerateRecords(Enumerate enumerate, std::vector<Record>& records) {
  uint32_t count = 0;
  // A null array only fills count; the second call fills records of that size.
  VkResult result = enumerate(&count, nullptr);
  ZEL_REPORT_VK_FAILURE(result);
  if (result < 0) {
    return false;
  }
  // Resizes to count with zeroed records; a count of 0 leaves the list empty.
  records.assign(count, Record{});
  result = enumerate(&count, records.data());
  ZEL_REPORT_VK_FAILURE(result);
  // VK_INCOMPLETE is positive, so a list that grew between the two calls still succeeds with the
  // first count records.
  return result >= 0;
}

// This query returns no status, so there is no failure path; a count of 0 gives an empty vector.
std::vector<VkQueueFamilyProperties> queueFamilies(VkPhysicalDevice physicalDevice) {
  uint32_t queue_family_count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &queue_family_count, nullptr);
  std::vector<VkQueueFamilyProperties> queue_families(queue_family_count);
  vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &queue_family_count, queue_families.data());
  return queue_families;
}

// The first qualifying family's index of a real device, or -1 when none qualifies.
int64_t firstDrawingAndPresentingFamily(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface) {
  // The public overload asks this lambda only about graphics families; a support query that fails
  // leaves VK_FALSE and rejects the family.
  return firstDrawingAndPresentingFamily(queueFamilies(physicalDevice), [&](uint32_t j) {
    VkBool32 presentation_supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(physicalDevice, j, surface, &presentation_supported);
    return presentation_supported == VK_TRUE;
  });
}

}  // namespace

// Enumerates afresh on each call; a failed enumeration appends nothing, just as an unsupported
// name would.
void addInstanceExtensionIfSupported(const char* name, std::vector<const char*>& names) {
  std::vector<VkExtensionProperties> available_instance_extensions;
  const bool listed = enumerateRecords(
      [](uint32_t* instance_extension_count, VkExtensionProperties* records) {
        return vkEnumerateInstanceExtensionProperties(nullptr, instance_extension_count, records);
      },
      available_instance_extensions);
  if (listed) {
    appendIfListed(available_instance_extensions, &VkExtensionProperties::extensionName, name, names);
  }
}

void addInstanceLayerIfSupported(const char* name, std::vector<const char*>& names) {
  std::vector<VkLayerProperties> available_layers;
  const bool listed = enumerateRecords(
      [](uint32_t* layer_count, VkLayerProperties* records) {
        return vkEnumerateInstanceLayerProperties(layer_count, records);
      },
      available_layers);
  if (listed) {
    appendIfListed(available_layers, &VkLayerProperties::layerName, name, names);
  }
}

// A null layer name lists the extensions of the implementation and of implicitly enabled layers.
void addDeviceExtensionIfSupported(const char* name, VkPhysicalDevice physicalDevice,
                                   std::vector<const char*>& names) {
  std::vector<VkExtensionProperties> available_extensions;
  const bool listed = enumerateRecords(
      [physicalDevice](uint32_t* extensions_count, VkExtensionProperties* records) {
        return vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, extensions_count, records);
      },
      available_extensions);
  if (listed) {
    appendIfListed(available_extensions, &VkExtensionProperties::extensionName, name, names);
  }
}

int64_t firstDrawingAndPresentingFamily(const std::vector<VkQueueFamilyProperties>& queue_families,
                                        const std::function<bool(uint32_t)>& presents) {
  // Returning int64_t leaves room for every uint32_t index as well as -1.
  for (uint32_t j = 0; j < queue_families.size(); ++j) {
    if ((queue_families[j].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0 && presents(j)) {
      return j;
    }
  }
  return -1;
}

uint32_t selectPhysicalDeviceIndex(const VkPhysicalDevice* devices, uint32_t count, VkSurfaceKHR surface) {
  // Device order decides: the first qualifying device is taken even if a later one is more
  // capable.
  for (uint32_t i = 0; i < count; ++i) {
    if (firstDrawingAndPresentingFamily(devices[i], surface) >= 0) {
      return i;
    }
  }
  ZEL_REPORT_FATAL(
      "Unable to find a suitable physical device that supports graphics and presentation on the same queue.");
}

uint32_t selectPhysicalDeviceIndex(const std::vector<VkPhysicalDevice>& devices, VkSurfaceKHR surface) {
  return selectPhysicalDeviceIndex(devices.data(), static_cast<uint32_t>(devices.size()), surface);
}

uint32_t selectQueueFamilyIndex(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface) {
  // Runs the same search selectPhysicalDeviceIndex ran, so for the device it chose the result is
  // that search's first family.
  const int64_t family = firstDrawingAndPresentingFamily(physicalDevice, surface);
  if (family < 0) {
    ZEL_REPORT_FATAL(
        "Unable to find a suitable queue family that supports graphics and presentation on the same queue.");
  }
  return static_cast<uint32_t>(family);
}

VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& surface_formats) {
  for (const VkSurfaceFormatKHR& candidate : surface_formats) {
    // Either byte order qualifies; a UNORM entry in the same colour space does not.
    const bool srgbFormat =
        candidate.format == VK_FORMAT_B8G8R8A8_SRGB || candidate.format == VK_FORMAT_R8G8B8A8_SRGB;
    if (srgbFormat && candidate.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
      return candidate;
    }
  }
  // The fallback when nothing matches; front() needs the non-empty list that selectSurfaceFormat
  // checks for.
  return surface_formats.front();
}

VkSurfaceFormatKHR selectSurfaceFormat(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface) {
  uint32_t surface_format_count = 0;
  // Failures are reported but not fatal here; a count left at 0 reaches the empty-list fatal
  // report below.
  ZEL_REPORT_VK_FAILURE(vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &surface_format_count, nullptr));
  std::vector<VkSurfaceFormatKHR> surface_formats(surface_format_count);
  ZEL_REPORT_VK_FAILURE(
      vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &surface_format_count, surface_formats.data()));
  if (surface_formats.empty()) {
    ZEL_REPORT_FATAL("Unable to find supported surface formats.");
  }
  return chooseSurfaceFormat(surface_formats);
}

VkSurfaceCapabilitiesKHR getSurfaceCapabilities(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface) {
  // Zero-initialised, so a failed query returns all zeros.
  VkSurfaceCapabilitiesKHR surface_capabilities{};
  ZEL_REPORT_VK_FAILURE(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &surface_capabilities));
  return surface_capabilities;
}
