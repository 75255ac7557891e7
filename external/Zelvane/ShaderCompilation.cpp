// GLSL compilation to SPIR-V through glslang's C interface, and the shader modules and
// stage descriptions that the pipeline builder makes of it.
#include "ZelvaneFileReading.h"
#include "ZelvaneShaderCompilation.h"
#include "ZelvaneState.h"

#include <glslang/Public/resource_limits_c.h>

#include <cstdio>
#include <memory>

// glslang's own default table: every limit at its published default, every language limit on.
glslang_resource_t zelDefaultGlslangResources() { return *glslang_default_resource(); }

// Maps a single Vulkan stage bit to glslang's stage. Task and mesh bits go to glslang's NV-named
// stages, and so do the ray-tracing bits. Any other value, including several bits combined, goes
// to ZEL_REPORT_FATAL.
glslang_stage_t zelGlslangStage(VkShaderStageFlagBits stage) {
  switch (stage) {
    case VK_SHADER_STAGE_VERTEX_BIT: return GLSLANG_STAGE_VERTEX;
    case VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT: return GLSLANG_STAGE_TESSCONTROL;
    case VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT: return GLSLANG_STAGE_TESSEVALUATION;
    case VK_SHADER_STAGE_GEOMETRY_BIT: return GLSLANG_STAGE_GEOMETRY;
    case VK_SHADER_STAGE_FRAGMENT_BIT: return GLSLANG_STAGE_FRAGMENT;
    case VK_SHADER_STAGE_COMPUTE_BIT: return GLSLANG_STAGE_COMPUTE;
    case VK_SHADER_STAGE_TASK_BIT_EXT: return GLSLANG_STAGE_TASK_NV;
    case VK_SHADER_STAGE_MESH_BIT_EXT: return GLSLANG_STAGE_MESH_NV;
    case VK_SHADER_STAGE_RAYGEN_BIT_KHR: return GLSLANG_STAGE_RAYGEN_NV;
    case VK_SHADER_STAGE_ANY_HIT_BIT_KHR: return GLSLANG_STAGE_ANYHIT_NV;
    case VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR: return GLSLANG_STAGE_CLOSESTHIT_NV;
    case VK_SHADER_STAGE_MISS_BIT_KHR: return GLSLANG_STAGE_MISS_NV;
    case VK_SHADER_STAGE_INTERSECTION_BIT_KHR: return GLSLANG_STAGE_INTERSECT_NV;
    case VK_SHADER_STAGE_CALLABLE_BIT_KHR: return GLSLANG_STAGE_CALLABLE_NV;
    default:
      ZEL_REPORT_FATAL("Unsupported shader stage[" << static_cast<uint32_t>(stage)
                                                   << "]: it has no GLSL compiler stage.");
  }
}

// Indexes the table by the stage's numeric value, so the table's order must follow
// glslang_stage_t. A value outside the 14 entries, such as 14 or -1, is printed as its number.
std::string zelGlslangStageName(glslang_stage_t stage) {
  static const char* const names[] = {
      "GLSLANG_STAGE_VERTEX",        "GLSLANG_STAGE_TESSCONTROL", "GLSLANG_STAGE_TESSEVALUATION",
      "GLSLANG_STAGE_GEOMETRY",      "GLSLANG_STAGE_FRAGMENT",    "GLSLANG_STAGE_COMPUTE",
      "GLSLANG_STAGE_RAYGEN_NV",     "GLSLANG_STAGE_INTERSECT_NV", "GLSLANG_STAGE_ANYHIT_NV",
      "GLSLANG_STAGE_CLOSESTHIT_NV", "GLSLANG_STAGE_MISS_NV",     "GLSLANG_STAGE_CALLABLE_NV",
      "GLSLANG_STAGE_TASK_NV",       "GLSLANG_STAGE_MESH_NV",
  };
  const int value = static_cast<int>(stage);
  if (value >= 0 && value < static_cast<int>(std::size(names))) {
    return names[value];
  }
  return std::to_string(value);
}

namespace {

// The resource record is built on the first compilation and shared by all later ones.
const glslang_resource_t* sharedGlslangResources() {
  // A function-local static, so the copy of glslang's default table is made once, on the first
  // call. Every later request points at that same record.
  static const glslang_resource_t resources = zelDefaultGlslangResources();
  return &resources;
}

// Targets Vulkan 1.1 and SPIR-V 1.3. Version 100 with no profile applies only to source without a
// #version line, because the defaults are not forced. input.code points into code, so that string
// must outlive the preprocess and parse calls made with this input.
glslang_input_t compileRequest(const std::string& code, glslang_stage_t stage) {
  glslang_input_t input = {};
  input.language = GLSLANG_SOURCE_GLSL;
  input.stage = stage;
  input.client = GLSLANG_CLIENT_VULKAN;
  input.client_version = GLSLANG_TARGET_VULKAN_1_1;
  input.target_language = GLSLANG_TARGET_SPV;
  input.target_language_version = GLSLANG_TARGET_SPV_1_3;
  input.code = code.c_str();
  input.default_version = 100;
  input.default_profile = GLSLANG_NO_PROFILE;
  input.force_default_version_and_profile = 0;
  input.forward_compatible = 0;
  input.messages = GLSLANG_MSG_DEFAULT_BIT;
  input.resource = sharedGlslangResources();
  return input;
}

// Lets unique_ptr release glslang objects through glslang's own delete functions.
struct GlslangShaderDeleter {
  void operator()(glslang_shader_t* shader) const { glslang_shader_delete(shader); }
};
struct GlslangProgramDeleter {
  void operator()(glslang_program_t* program) const { glslang_program_delete(program); }
};

// The outcome of a step that failed: its name and the shader's logs, which the report shows.
ZelSpirvCompilation failedStep(const char* step, glslang_shader_t* shader) {
  // Builds a result holding only the failed step's name and the shader's info and debug logs. A
  // failure adds no SPIR-V words, and zelCreateShaderStageFromSource takes an empty word list to
  // mean failure.
  ZelSpirvCompilation failure;
  failure.failedStep = step;
  failure.log = glslang_shader_get_info_log(shader);
  failure.debugLog = glslang_shader_get_info_debug_log(shader);
  return failure;
}

// The compiler's failure block: which step failed, for which shader, with the shader's logs.
void printCompileFailure(const ZelSpirvCompilation& compilation, const std::string& name, glslang_stage_t stage) {
  std::cout << "\nERROR:   Failed to " << compilation.failedStep << " shader[" << name << "] of kind["
            << zelGlslangStageName(stage) << "]"
            << "\n         Log[" << compilation.log << "]"
            << "\n         Debug-Log[" << compilation.debugLog << "]" << std::endl;
}

void printSpirvMessages(const std::string& messages, const std::string& name, glslang_stage_t stage) {
  // std::cout is flushed before printf and stdout after it, so the raw text and the stream output
  // come out in the order they are written.
  std::cout << std::flush;
  std::printf("%s", messages.c_str());
  std::fflush(stdout);
  std::cout << "\nINFO:    Got messages for shader[" << name << " of kind["
            << zelGlslangStageName(stage) << "]"
            << "\n         Message[" << messages << "]" << std::endl;
}

}  // namespace

// A failed step takes precedence and is the only thing printed. Messages from SPIR-V generation
// are printed only for a successful compilation, and nothing is printed when there are neither.
void zelPrintCompilationReport(const ZelSpirvCompilation& compilation, const std::string& name,
                               glslang_stage_t stage) {
  if (!compilation.failedStep.empty()) {
    printCompileFailure(compilation, name, stage);
  } else if (!compilation.spirvMessages.empty()) {
    printSpirvMessages(compilation.spirvMessages, name, stage);
  }
}

// Runs preprocess, parse, link and SPIR-V generation in that order and stops at the first failing
// step. It prints nothing, leaving the report to zelPrintCompilationReport.
ZelSpirvCompilation zelCompileGlslQuietly(const std::string& code, glslang_stage_t stage) {
  const glslang_input_t input = compileRequest(code, stage);
  // Declared before the program so that the program is deleted first, then the shader.
  std::unique_ptr<glslang_shader_t, GlslangShaderDeleter> shader(glslang_shader_create(&input));

  if (!glslang_shader_preprocess(shader.get(), &input)) {
    return failedStep("preprocess", shader.get());
  }
  if (!glslang_shader_parse(shader.get(), &input)) {
    return failedStep("parse", shader.get());
  }

  // Created only after parsing succeeds. It is declared after the shader, so it is destroyed
  // first.
  std::unique_ptr<glslang_program_t, GlslangProgramDeleter> program(glslang_program_create());
  glslang_program_add_shader(program.get(), shader.get());
  // The link step also applies glslang's SPIR-V and Vulkan rule checks. A link failure is reported
  // with the shader's logs.
  if (!glslang_program_link(program.get(), GLSLANG_MSG_SPV_RULES_BIT | GLSLANG_MSG_VULKAN_RULES_BIT)) {
    return failedStep("link", shader.get());
  }

  glslang_program_SPIRV_generate(program.get(), stage);
  ZelSpirvCompilation compiled;
  // glslang may return null when there are no messages, so the text is copied only when present.
  if (const char* messages = glslang_program_SPIRV_get_messages(program.get())) {
    compiled.spirvMessages = messages;
  }
  const unsigned int* words = glslang_program_SPIRV_get_ptr(program.get());
  // The size counts 32-bit words, matching the unsigned int pointer. The words are copied out here
  // because the program, which owns them, is deleted on return.
  compiled.words.assign(words, words + glslang_program_SPIRV_get_size(program.get()));
  return compiled;
}

// Returns an empty vector when any step failed, after the report has been printed.
std::vector<uint32_t> zelCompileGlslToSpirv(const std::string& code, const std::string& name,
                                            glslang_stage_t stage) {
  const ZelSpirvCompilation compilation = zelCompileGlslQuietly(code, stage);
  zelPrintCompilationReport(compilation, name, stage);
  return compilation.words;
}

ZelShaderStage zelCreateShaderModuleAndStageInfo(const uint32_t* code, size_t codeSizeInBytes,
                                                 VkShaderStageFlagBits stage) {
  // codeSizeInBytes is a byte count, not a word count, and code must hold that many bytes of
  // SPIR-V.
  const vk::ShaderModuleCreateInfo moduleInfo({}, codeSizeInBytes, code);
  const vk::ShaderModule module = vk::Device(mDevice).createShaderModule(moduleInfo);

  VkPipelineShaderStageCreateInfo stageInfo = {};
  stageInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  stageInfo.pNext = nullptr;
  stageInfo.flags = 0;
  stageInfo.stage = stage;
  stageInfo.module = module;
  // Every stage created here uses the entry point "main" and has no specialization constants. The
  // caller owns the returned module, which also sits in stageInfo.module, and must destroy it
  // once.
  stageInfo.pName = "main";
  stageInfo.pSpecializationInfo = nullptr;
  return {static_cast<VkShaderModule>(module), stageInfo};
}

ZelShaderStage zelCreateShaderStageFromSource(const std::string& code, const std::string& name,
                                              VkShaderStageFlagBits stage) {
  const std::vector<uint32_t> spirv = zelCompileGlslToSpirv(code, name, zelGlslangStage(stage));
  // On a failed compilation no module is created. The result is a null handle and a zeroed stage
  // description, which callers must check before use.
  if (spirv.empty()) {
    return {VK_NULL_HANDLE, VkPipelineShaderStageCreateInfo{}};
  }
  // Converts words to bytes: 300 words give 1200 bytes.
  return zelCreateShaderModuleAndStageInfo(spirv.data(), spirv.size() * sizeof(uint32_t), stage);
}

std::optional<std::string> zelReadShaderFile(const std::string& path, std::string* failureReason,
                                             ZelReadableFiles readable) {
  static const std::string byteOrderMark = "\xEF\xBB\xBF";
  std::optional<std::string> code = zelReadTextFile(path, failureReason, readable);
  // Strips a leading byte order mark. The compare is false for text shorter than the mark, so
  // empty or short files are kept as read.
  if (code && code->compare(0, byteOrderMark.size(), byteOrderMark) == 0) {
    code->erase(0, byteOrderMark.size());
  }
  return code;
}

std::optional<std::string> zelLoadShaderFile(const std::string& path, glslang_stage_t stage,
                                             ZelUnreadableShaderFile unreadable) {
  std::string reason;
  const std::optional<std::string> code = zelReadShaderFile(path, &reason);
  // In Fatal mode an unreadable file is reported through ZEL_REPORT_FATAL. In the other mode it
  // gets an ERROR block with the reader's reason and the result is empty.
  if (!code && unreadable == ZelUnreadableShaderFile::Fatal) {
    ZEL_REPORT_FATAL("Unable to load file[" << path << "].");
  }
  if (!code) {
    std::cout << "\nERROR:   Failed to read shader[" << path << "] of kind[" << zelGlslangStageName(stage) << "]"
              << "\n         Reason[" << reason << "]" << std::endl;
    return std::nullopt;
  }
  // The log line is written only once the file has been read.
  ZEL_REPORT_LOG("Loading shader file from path[" << path << "]...");
  return code;
}

ZelShaderStage zelLoadShaderStageFromFile(const std::string& path, VkShaderStageFlagBits stage) {
  // The file path doubles as the shader's name in compile reports.
  const std::optional<std::string> code =
      zelLoadShaderFile(path, zelGlslangStage(stage), ZelUnreadableShaderFile::Fatal);
  return zelCreateShaderStageFromSource(*code, path, stage);
}
