// Preloaded into the game by the benchmark to time hot reloads from inside the process: notes the
// moment the game writes its "About to hot-reload" log line, the moment each graphics pipeline
// creation returns and the moment each present returns, and at exit appends them to the file named
// by QUILLFROST_RELOAD_CLOCK, one "reload|pipeline|present SECONDS" line each (CLOCK_MONOTONIC).
// The game writes its log through the C library's stdio (std::cout synchronised with stdio), so
// fwrite sees the line. Works the same for any build of the game, old or new.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <vulkan/vulkan.h>

enum { kMaxEvents = 1 << 17 };

static struct {
  const char* kind;
  double seconds;
} events[kMaxEvents];
static int eventCount = 0;

static void note(const char* kind) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (eventCount < kMaxEvents) {
    events[eventCount].kind = kind;
    events[eventCount].seconds = (double)now.tv_sec + (double)now.tv_nsec / 1e9;
    ++eventCount;
  }
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  static size_t (*realFwrite)(const void*, size_t, size_t, FILE*) = NULL;
  if (realFwrite == NULL) {
    realFwrite = (size_t(*)(const void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fwrite");
  }
  static const char marker[] = "About to hot-reload";
  if (stream == stdout && memmem(data, size * count, marker, sizeof(marker) - 1) != NULL) {
    note("reload");
  }
  return realFwrite(data, size, count, stream);
}

VKAPI_ATTR VkResult VKAPI_CALL vkCreateGraphicsPipelines(VkDevice device, VkPipelineCache cache, uint32_t count,
                                                         const VkGraphicsPipelineCreateInfo* infos,
                                                         const VkAllocationCallbacks* allocator,
                                                         VkPipeline* pipelines) {
  static PFN_vkCreateGraphicsPipelines realCreate = NULL;
  if (realCreate == NULL) {
    realCreate = (PFN_vkCreateGraphicsPipelines)dlsym(RTLD_NEXT, "vkCreateGraphicsPipelines");
  }
  const VkResult result = realCreate(device, cache, count, infos, allocator, pipelines);
  note("pipeline");
  return result;
}

VKAPI_ATTR VkResult VKAPI_CALL vkQueuePresentKHR(VkQueue queue, const VkPresentInfoKHR* info) {
  static PFN_vkQueuePresentKHR realPresent = NULL;
  if (realPresent == NULL) {
    realPresent = (PFN_vkQueuePresentKHR)dlsym(RTLD_NEXT, "vkQueuePresentKHR");
  }
  const VkResult result = realPresent(queue, info);
  note("present");
  return result;
}

__attribute__((destructor)) static void writeEvents(void) {
  const char* path = getenv("QUILLFROST_RELOAD_CLOCK");
  FILE* file = path != NULL ? fopen(path, "a") : NULL;
  if (file == NULL) {
    return;
  }
  for (int i = 0; i < eventCount; ++i) {
    fprintf(file, "%s %.6f\n", events[i].kind, events[i].seconds);
  }
  fclose(file);
}
