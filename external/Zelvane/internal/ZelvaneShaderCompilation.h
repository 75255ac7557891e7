// GLSL to SPIR-V compilation through glslang and the shader stages made from it.
// Internal to the framework: callers include Zelvane.h only.
#pragma once

#include "Zelvane.h"
#include "ZelvaneFileReading.h"

#include <glslang/Include/glslang_c_interface.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// A shader module and the stage description that points at it. A null module means the
// compilation failed; the caller owns the module and destroys it once the pipeline exists.
using ZelShaderStage = std::tuple<VkShaderModule, VkPipelineShaderStageCreateInfo>;

// Reads the GLSL file at path and compiles it; a file that cannot be read (ZelvaneFileReading.h)
// is fatal.
ZelShaderStage zelLoadShaderStageFromFile(const std::string& path, VkShaderStageFlagBits stage);

// The GLSL text of the file at path, as zelReadTextFile (ZelvaneFileReading.h) reads files of
// the given kinds, with a leading UTF-8 byte-order mark left out: editors on Windows save one,
// and the compiler would take it for text before #version. Only the one mark at the start is
// left out.
std::optional<std::string> zelReadShaderFile(const std::string& path, std::string* failureReason = nullptr,
                                             ZelReadableFiles readable = ZelReadableFiles::RegularFilesAndPipes);

// What a pipeline build does with a shader file that cannot be read (ZelvaneFileReading.h): at
// creation the program ends ("Unable to load file[...]"); during a hot reload the file is
// reported like a compile failure, naming the reason, and the pipeline in use stays.
enum class ZelUnreadableShaderFile { Fatal, Reported };

// The text of the GLSL file at path (zelReadShaderFile) for building its stage, logged as
// loaded. A file that cannot be read (ZelvaneFileReading.h) is fatal, or, when Reported, prints
// its "Failed to read shader[...]" block and gives nothing.
std::optional<std::string> zelLoadShaderFile(const std::string& path, glslang_stage_t stage,
                                             ZelUnreadableShaderFile unreadable);

// Compiles GLSL source text; name only labels the compiler's report blocks.
ZelShaderStage zelCreateShaderStageFromSource(const std::string& code, const std::string& name,
                                              VkShaderStageFlagBits stage);

// What one compilation of a GLSL source produced: the SPIR-V words, or the step that failed
// with the shader's logs; and the SPIR-V generator's messages. Kept whole so that every
// pipeline using the source can print the same report.
struct ZelSpirvCompilation {
  std::vector<uint32_t> words;  // empty when a step failed
  std::string failedStep;       // "preprocess", "parse" or "link"; empty when compiled
  std::string log;
  std::string debugLog;
  std::string spirvMessages;  // empty when the generator said nothing
};

// The SPIR-V words for the source, empty when preprocessing, parsing or linking failed; prints
// the compiler's report, labelled with name.
std::vector<uint32_t> zelCompileGlslToSpirv(const std::string& code, const std::string& name,
                                            glslang_stage_t stage);

// Compiles the source and prints nothing. Safe on any thread once glslang_initialize_process
// has run, one compilation per thread at a time.
ZelSpirvCompilation zelCompileGlslQuietly(const std::string& code, glslang_stage_t stage);

// Prints what the compilation has to report for the shader called name: the failed step's
// block, or the SPIR-V generator's messages; nothing for a clean compilation.
void zelPrintCompilationReport(const ZelSpirvCompilation& compilation, const std::string& name,
                               glslang_stage_t stage);

// Creates a shader module on mDevice and the stage description (entry point "main") for it.
ZelShaderStage zelCreateShaderModuleAndStageInfo(const uint32_t* code, size_t codeSizeInBytes,
                                                 VkShaderStageFlagBits stage);

// glslang's default resource limits with every language limit enabled.
glslang_resource_t zelDefaultGlslangResources();

// The glslang stage for a Vulkan stage bit; a bit with no glslang stage is fatal.
glslang_stage_t zelGlslangStage(VkShaderStageFlagBits stage);

// The enumerator name of a glslang stage, or its decimal text for unknown values.
std::string zelGlslangStageName(glslang_stage_t stage);
