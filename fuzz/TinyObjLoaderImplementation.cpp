// tinyobjloader's parser compiled into the OBJ fuzzer itself, so that it carries the coverage
// instrumentation that guides the fuzzer; its definitions take the place of the shared
// library's in that executable.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
