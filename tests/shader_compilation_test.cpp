// GLSL compilation through glslang: the compile request and resource limits, the stage tables,
// the report blocks printed for rejected shaders, shader files and shader modules.
#include "FatalReport.h"
#include "GlslangProcess.h"
#include "RenderingSession.h"
#include "ScratchDirectory.h"
#include "SpecialFiles.h"
#include "StdoutCapture.h"
#include "ZelvaneShaderCompilation.h"

#include <glslang/Public/resource_limits_c.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

namespace {

// The smallest vertex shader that passes every compile step. The compile test and the shader file
// tests both use it.
const char* const kGoodVertexShader =
    "#version 450\n"
    "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";

// Every limit of the framework's resource table must equal glslang's own default table.
TEST(GlslangResources, EqualGlslangsOwnDefaultTable) {
  const glslang_resource_t ours = zelDefaultGlslangResources();
  const glslang_resource_t* reference = glslang_default_resource();
  // The integer limits first, field by field so that a mismatch names its offset.
  const auto* ourInts = reinterpret_cast<const int*>(&ours);
  const auto* referenceInts = reinterpret_cast<const int*>(reference);
  const size_t intCount = offsetof(glslang_resource_t, limits) / sizeof(int);
  ASSERT_EQ(intCount, 102u);
  for (size_t i = 0; i < intCount; ++i) {
    EXPECT_EQ(ourInts[i], referenceInts[i]) << "limit #" << i;
  }
  // limits is a struct of bools, read byte by byte. Each language limit flag in the framework's
  // table must be set.
  const bool* flags = reinterpret_cast<const bool*>(&ours.limits);
  for (size_t i = 0; i < sizeof(glslang_limits_t); ++i) {
    EXPECT_TRUE(flags[i]) << "language limit #" << i;
  }
}

// Each Vulkan stage bit maps to exactly one glslang stage, and each stage's name is the spelling
// of its enumerator. A value with no enumerator, even a negative one, prints as its decimal
// number.
TEST(GlslangStages, VulkanStageBitsMapToGlslangStagesWithTheirNames) {
  const struct {
    VkShaderStageFlagBits vulkanStage;
    glslang_stage_t glslangStage;
    const char* name;
  } cases[] = {
      {VK_SHADER_STAGE_VERTEX_BIT, GLSLANG_STAGE_VERTEX, "GLSLANG_STAGE_VERTEX"},
      {VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, GLSLANG_STAGE_TESSCONTROL, "GLSLANG_STAGE_TESSCONTROL"},
      {VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, GLSLANG_STAGE_TESSEVALUATION, "GLSLANG_STAGE_TESSEVALUATION"},
      {VK_SHADER_STAGE_GEOMETRY_BIT, GLSLANG_STAGE_GEOMETRY, "GLSLANG_STAGE_GEOMETRY"},
      {VK_SHADER_STAGE_FRAGMENT_BIT, GLSLANG_STAGE_FRAGMENT, "GLSLANG_STAGE_FRAGMENT"},
      {VK_SHADER_STAGE_COMPUTE_BIT, GLSLANG_STAGE_COMPUTE, "GLSLANG_STAGE_COMPUTE"},
      {VK_SHADER_STAGE_TASK_BIT_EXT, GLSLANG_STAGE_TASK_NV, "GLSLANG_STAGE_TASK_NV"},
      {VK_SHADER_STAGE_MESH_BIT_EXT, GLSLANG_STAGE_MESH_NV, "GLSLANG_STAGE_MESH_NV"},
      {VK_SHADER_STAGE_RAYGEN_BIT_KHR, GLSLANG_STAGE_RAYGEN_NV, "GLSLANG_STAGE_RAYGEN_NV"},
      {VK_SHADER_STAGE_ANY_HIT_BIT_KHR, GLSLANG_STAGE_ANYHIT_NV, "GLSLANG_STAGE_ANYHIT_NV"},
      {VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR, GLSLANG_STAGE_CLOSESTHIT_NV, "GLSLANG_STAGE_CLOSESTHIT_NV"},
      {VK_SHADER_STAGE_MISS_BIT_KHR, GLSLANG_STAGE_MISS_NV, "GLSLANG_STAGE_MISS_NV"},
      {VK_SHADER_STAGE_INTERSECTION_BIT_KHR, GLSLANG_STAGE_INTERSECT_NV, "GLSLANG_STAGE_INTERSECT_NV"},
      {VK_SHADER_STAGE_CALLABLE_BIT_KHR, GLSLANG_STAGE_CALLABLE_NV, "GLSLANG_STAGE_CALLABLE_NV"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zelGlslangStage(c.vulkanStage), c.glslangStage) << c.name;
    EXPECT_EQ(zelGlslangStageName(c.glslangStage), c.name);
  }
  EXPECT_EQ(zelGlslangStageName(static_cast<glslang_stage_t>(42)), "42");
  EXPECT_EQ(zelGlslangStageName(static_cast<glslang_stage_t>(-1)), "-1");
}

// VK_SHADER_STAGE_ALL_GRAPHICS is a mask of several bits, so it has no single compiler stage and
// its value appears in the message as 31. rfind with position 0 checks that the output starts with
// the ERROR line.
TEST(GlslangStages, AStageBitWithoutGlslangStageIsFatal) {
  const std::string unsupported = "Unsupported shader stage[31]: it has no GLSL compiler stage.";
  const FatalReport fatal = fatalReportOf([] { zelGlslangStage(VK_SHADER_STAGE_ALL_GRAPHICS); });
  EXPECT_EQ(fatal.message, unsupported);
  EXPECT_EQ(fatal.output.rfind("ERROR:   " + unsupported + " (in ", 0), 0u) << fatal.output;
}

// The size check keeps the two index reads in range. The first word must be the SPIR-V magic
// number and the second the version the compile request asks for.
TEST(GlslCompilation, AcceptedShaderGivesSpirv13AndPrintsNothing) {
  std::vector<uint32_t> spirv;
  const std::string printed =
      capturedStdout([&] { spirv = zelCompileGlslToSpirv(kGoodVertexShader, "good", GLSLANG_STAGE_VERTEX); });
  EXPECT_EQ(printed, "");
  ASSERT_GT(spirv.size(), 5u);
  EXPECT_EQ(spirv[0], 0x07230203u);  // SPIR-V magic number
  EXPECT_EQ(spirv[1], 0x00010300u);  // SPIR-V 1.3
}

TEST(GlslCompilation, RejectedShadersPrintTheBlockOfTheFailedStep) {
  const struct {
    const char* what;
    const char* source;
    glslang_stage_t stage;
    std::string expected;
  } cases[] = {
      {"preprocess", "#version 450\n#if\n#endif\nvoid main() {}\n", GLSLANG_STAGE_VERTEX,
       "\nERROR:   Failed to preprocess shader[broken.vert] of kind[GLSLANG_STAGE_VERTEX]"
       "\n         Log[ERROR: 0:3: 'preprocessor evaluation' : bad expression \n"
       "ERROR: 0:3: '' : missing #endif \n"
       "ERROR: 2 compilation errors.  No code generated.\n\n]"
       "\n         Debug-Log[]\n"},
      {"parse", "#version 450\nvoid main() { gl_Position = undeclared; }\n", GLSLANG_STAGE_VERTEX,
       "\nERROR:   Failed to parse shader[broken.vert] of kind[GLSLANG_STAGE_VERTEX]"
       "\n         Log[ERROR: 0:2: 'undeclared' : undeclared identifier \n"
       "ERROR: 0:2: 'assign' :  cannot convert from ' temp float' to ' gl_Position 4-component vector of float "
       "Position'\n"
       "ERROR: 0:2: '' : compilation terminated \n"
       "ERROR: 3 compilation errors.  No code generated.\n\n]"
       "\n         Debug-Log[]\n"},
      // The link step's own messages are the program's; the block shows the shader's (empty) logs.
      {"link", "#version 450\nvoid notMain() {}\n", GLSLANG_STAGE_FRAGMENT,
       "\nERROR:   Failed to link shader[broken.vert] of kind[GLSLANG_STAGE_FRAGMENT]"
       "\n         Log[]"
       "\n         Debug-Log[]\n"},
  };
  for (const auto& c : cases) {
    // Starts non-empty so that the final empty check only passes if the call assigned an empty
    // vector.
    std::vector<uint32_t> spirv = {1};
    // Each block begins with a blank line and names the shader and its stage. It then shows
    // glslang's info log and debug log in brackets, and only the step that failed prints a block.
    const std::string printed = capturedStdout([&] { spirv = zelCompileGlslToSpirv(c.source, "broken.vert", c.stage); });
    EXPECT_EQ(printed, c.expected) << c.what;
    EXPECT_TRUE(spirv.empty()) << c.what;
  }
}

// The session supplies the device that the shader module is created on and destroyed with. Its
// finish must report nothing once the module is gone.
TEST(ShaderFiles, EveryOpenedFileIsLoggedOnceBeforeItIsCompiled) {
  ScratchDirectory dir;
  RenderingSession session;
  const std::string good = dir.write("good.vert", kGoodVertexShader);
  const std::string bad = dir.write("bad.vert", "#version 450\nvoid main() { nope(); }\n");
  const std::string logLine = "LOG:     Loading shader file from path[";

  VkShaderModule module = VK_NULL_HANDLE;
  VkPipelineShaderStageCreateInfo stage{};
  std::string printed = capturedStdout([&] {
    std::tie(module, stage) = zelLoadShaderStageFromFile(good, VK_SHADER_STAGE_VERTEX_BIT);
  });
  EXPECT_EQ(printed.find(logLine + good + "]... (in ShaderCompilation.cpp at line #"), 0u) << printed;
  // The only newline is the final one, so a file that compiles prints its single log line and
  // nothing more.
  EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
  ASSERT_NE(module, VK_NULL_HANDLE);
  EXPECT_EQ(stage.sType, VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
  EXPECT_EQ(stage.pNext, nullptr);
  EXPECT_EQ(stage.flags, 0u);
  EXPECT_EQ(stage.stage, VK_SHADER_STAGE_VERTEX_BIT);
  EXPECT_EQ(stage.module, module);
  EXPECT_STREQ(stage.pName, "main");
  EXPECT_EQ(stage.pSpecializationInfo, nullptr);
  vkDestroyShaderModule(session.context().device, module, nullptr);

  // The same stage variable is reused here, so the checks below show that a failed compile
  // overwrites every field.
  printed = capturedStdout([&] {
    std::tie(module, stage) = zelLoadShaderStageFromFile(bad, VK_SHADER_STAGE_VERTEX_BIT);
  });
  EXPECT_EQ(printed.find(logLine + bad + "]... (in ShaderCompilation.cpp at line #"), 0u) << printed;
  EXPECT_NE(printed.find(")\n\nERROR:   Failed to parse shader[" + bad + "] of kind[GLSLANG_STAGE_VERTEX]\n"),
            std::string::npos)
      << printed;
  // On a failed compile both the module and the stage info come back empty, with a null entry
  // point name.
  EXPECT_EQ(module, VK_NULL_HANDLE);
  EXPECT_EQ(stage.module, VK_NULL_HANDLE);
  EXPECT_EQ(stage.pName, nullptr);
  EXPECT_EQ(session.finish(), std::vector<std::string>{});
}

// A device or a directory is refused like a missing file, without reading it: reading /dev/zero
// would never end.
TEST(ShaderFiles, AFileThatCannotBeOpenedOrReadOrIsNoRegularFileIsFatalBeforeAnyLogLine) {
  ScratchDirectory dir;
  // A missing path comes first. Each special file kind then adds a path numbered by the list's
  // current size, which keeps every name unique.
  std::vector<std::string> unreadables = {dir.pathOf("missing.frag")};
  for (const SpecialFile& special : specialFiles()) {
    unreadables.push_back(dir.pathOf("special" + std::to_string(unreadables.size()) + ".frag"));
    special.make(unreadables.back());
  }
  for (const std::string& unreadable : unreadables) {
    SCOPED_TRACE(unreadable);
    FatalReport fatal;
    // The 10 bound makes a call that blocks fail this one case rather than hang the whole run.
    runWithDeadline(10, unreadable, [&] {
      fatal = fatalReportOf([&] { zelLoadShaderStageFromFile(unreadable, VK_SHADER_STAGE_FRAGMENT_BIT); });
    });
    // The fatal line must open the output and no LOG line may appear, so the file is refused
    // before the loading message is printed.
    EXPECT_EQ(fatal.message, "Unable to load file[" + unreadable + "].");
    EXPECT_EQ(fatal.output.find(fatalLineStart("Unable to load file[" + unreadable + "].", "ShaderCompilation.cpp")),
              0u)
        << fatal.output;
    EXPECT_EQ(fatal.output.find("LOG:"), std::string::npos);
  }
}

// A FIFO with no writer is not waited on: it reads as an empty shader at once, which is logged
// like every file read and does not compile.
TEST(ShaderFiles, AFifoWithoutWriterIsReadAsAnEmptyShader) {
  ScratchDirectory dir;
  const std::string fifo = dir.pathOf("silent.frag");
  // ASSERT stops the test if the FIFO cannot be made, because every later check relies on it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  VkShaderModule module = VK_NULL_HANDLE;
  VkPipelineShaderStageCreateInfo stage{};
  std::string printed;
  runWithDeadline(10, fifo, [&] {
    printed = capturedStdout(
        [&] { std::tie(module, stage) = zelLoadShaderStageFromFile(fifo, VK_SHADER_STAGE_FRAGMENT_BIT); });
  });
  EXPECT_EQ(printed.find("LOG:     Loading shader file from path[" + fifo + "]... (in ShaderCompilation.cpp at line #"),
            0u)
      << printed;
  // An empty source fails at preprocessing, the first compile step. The module therefore stays
  // null.
  EXPECT_NE(printed.find(")\n\nERROR:   Failed to preprocess shader[" + fifo + "] of kind[GLSLANG_STAGE_FRAGMENT]\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(module, VK_NULL_HANDLE);
}

}  // namespace
