// Test programs that define a Vulkan function themselves, so that the framework's calls reach
// their definition first (to fail on demand, to note or change what passes), hand the call on to
// the loader's definition of that name.
#pragma once

#include <dlfcn.h>

// The next definition of the function called name after the calling program's own: the loader's.
template <typename Pfn>
Pfn loaderFunction(const char* name) {
  return reinterpret_cast<Pfn>(dlsym(RTLD_NEXT, name));
}
