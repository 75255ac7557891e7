// The real Quillfrost executable: headless runs and start-up failures.
#include "FifoReader.h"
#include "GameProcess.h"
#include "OutputCapture.h"
#include "PrivateDisplay.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

// Validation messages arrive through the framework's messenger as "WARNING: messageIdNumber["
// or "ERROR:   messageIdNumber[" lines; every other ERROR line is the program's own.
void expectNoErrorsOrValidationWarnings(const std::string& output) {
  EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
  EXPECT_TRUE(validationProblems(output).empty()) << output;
}

class HeadlessRun : public ::testing::Test {
 protected:
  PrivateDisplay display;
  SandboxProject project;
};

TEST_F(HeadlessRun, DefaultRunSavesTheStreetScene) {
  const ProcessResult result = project.runGame({"--run_headless"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  expectNoErrorsOrValidationWarnings(result.output);
  EXPECT_EQ(countOccurrences(result.output, "LOG:     bufferINIT (in "), 7u) << result.output;
  EXPECT_NE(result.output.find("Screenshot saved to disk"), std::string::npos) << result.output;

  // The start-up's four status lines come first: instance, surface, device, swapchain.
  const std::regex check("CHECK:   Vulkan operation returned status code: VK_SUCCESS \\(in VulkanContext.cpp at line #(\\d+)\\)\n");
  std::vector<int> lines;
  for (auto it = std::sregex_iterator(result.output.begin(), result.output.end(), check); it != std::sregex_iterator();
       ++it) {
    lines.push_back(std::stoi((*it)[1]));
  }
  ASSERT_EQ(lines.size(), 4u) << result.output;
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  EXPECT_EQ(result.output.rfind("CHECK:   Vulkan operation returned status code: VK_SUCCESS (in VulkanContext.cpp", 0), 0u)
      << result.output;

  const fs::path screenshot = project.root() / "screenshot.ppm";
  ASSERT_TRUE(fs::exists(screenshot));
  EXPECT_EQ(fs::file_size(screenshot), 1920015u);
  const PpmImage image = readPpm(screenshot);
  ASSERT_EQ(image.width, 800u);
  ASSERT_EQ(image.height, 800u);
  EXPECT_EQ(share(image, 0, 0, 800, 100, isSky), 1.0) << "the top rows hold the clear colour";
  EXPECT_GT(shareInStreetArea(image, isStreet), 0.9) << "the street lies in the lower middle";
  const auto isHouse = [](const uint8_t* p) { return !isSky(p) && !isStreet(p); };
  // From the spawn point the nearest houses stand just inside both edges of the view.
  EXPECT_GT(share(image, 0, 500, 6, 560, isHouse), 0.9) << "the left row of houses";
  EXPECT_GT(share(image, 794, 500, 800, 560, isHouse), 0.9) << "the right row of houses";
}

// A screen of depth 30 offers only A2R10G10B10_UNORM_PACK32, which the game takes when no sRGB
// format is offered. The clear colour (0.8, 1, 1) is stored linearly there, as 818, 1023, 1023
// of 1023, and saved scaled to 8 bits.
TEST(HeadlessRunOnATenBitScreen, SavesTheSceneScaledToEightBitsAChannel) {
  PrivateDisplay display(30);
  SandboxProject project;
  const ProcessResult result = project.runGame({"--run_headless"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  expectNoErrorsOrValidationWarnings(result.output);
  EXPECT_NE(result.output.find("Screenshot saved to disk"), std::string::npos) << result.output;
  const PpmImage image = readPpm(project.root() / "screenshot.ppm");
  ASSERT_EQ(image.width, 800u);
  const auto isLinearSky = [](const uint8_t* p) { return p[0] == 204 && p[1] == 255 && p[2] == 255; };
  EXPECT_EQ(share(image, 0, 0, 800, 100, isLinearSky), 1.0)
      << "top-left pixel " << int(image.pixel(0, 0)[0]) << ", " << int(image.pixel(0, 0)[1]) << ", "
      << int(image.pixel(0, 0)[2]);
  EXPECT_GT(shareInStreetArea(image, isStreet), 0.9) << "the street lies in the lower middle";
}

TEST_F(HeadlessRun, FilenameAndRendererSettingsChangeTheResult) {
  ASSERT_EQ(project.runGame({"--run_headless", "--filename", "filled"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(project.root() / "screenshot.ppm"));
  const PpmImage filled = readPpm(project.root() / "filled.ppm");

  const struct {
    const char* name;
    const char* settings;
    const char* sameAs;  // a result this one must differ from
  } cases[] = {
      {"wireframe", "[renderer]\nwireframe = on\n", "filled"},
      {"wireframe-culled", "[renderer]\nwireframe = on\nbackface_culling = true\n", "wireframe"},
      {"normals", "[renderer]\nnormals = on\n", "filled"},
      {"nodepth", "[renderer]\ndepthtest = false\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string settings = std::string("settings/") + c.name + ".ini";
    project.writeFile(settings, c.settings);
    const ProcessResult result =
        project.runGame({"--run_headless", "--filename", c.name, "--init_renderer", settings});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    expectNoErrorsOrValidationWarnings(result.output);
    const PpmImage image = readPpm(project.root() / (std::string(c.name) + ".ppm"));
    if (c.sameAs != nullptr) {
      EXPECT_NE(image.rgb, readPpm(project.root() / (std::string(c.sameAs) + ".ppm")).rgb);
    }
  }
  // Wireframe leaves most of the street's area showing the sky; without depth testing the
  // scene still stands.
  EXPECT_GT(shareInStreetArea(readPpm(project.root() / "wireframe.ppm"), isSky), 0.5);
  EXPECT_GT(shareInStreetArea(readPpm(project.root() / "nodepth.ppm"), isStreet), 0.9);
  EXPECT_EQ(shareInStreetArea(readPpm(project.root() / "normals.ppm"), isStreet), 0.0);
  EXPECT_GT(shareInStreetArea(filled, isStreet), 0.9);
}

TEST_F(HeadlessRun, AFilenameOptionWithoutAValueSavesTheDefaultName) {
  const std::vector<std::string> commandLines[] = {{"--run_headless", "--filename"},
                                                   {"--filename", "", "--run_headless"}};
  for (const auto& arguments : commandLines) {
    SCOPED_TRACE(arguments[1].empty() ? "empty value" : "option last");
    fs::remove(project.root() / "screenshot.ppm");
    ASSERT_EQ(project.runGame(arguments).exitCode, 0);
    EXPECT_TRUE(fs::exists(project.root() / "screenshot.ppm"));
    EXPECT_FALSE(fs::exists(project.root() / ".ppm"));
  }
}

TEST_F(HeadlessRun, StartUpFailuresEndWithAClearMessage) {
  const struct {
    const char* name;
    const char* file;
    const char* text;  // nullptr removes the file
    const char* expected;
  } cases[] = {
      {"missing shader", "assets/shaders_vk/cornell_fragment_shader.frag", nullptr,
       "ERROR:   Could not find shader file: assets/shaders_vk/cornell_fragment_shader.frag (in PathUtils.cpp"},
      {"shader that does not compile", "assets/shaders_vk/fragment_shader.frag", "#version 450\nvoid main() { oops }\n",
       "ERROR:   Failed to create graphics pipeline. Check console output if there were any problems with shader "
       "compilation!"},
      // The game's device draws lines and nothing more: a shader needing another feature is
      // refused before Vulkan sees it.
      {"shader that needs a device feature the game leaves off", "assets/shaders_vk/vertex_shader.vert",
       "#version 450\n"
       "layout(location = 0) in vec3 inPosition;\n"
       "void main() {\n  gl_Position = vec4(inPosition, 1.0);\n  gl_ClipDistance[0] = 1.0;\n}\n",
       "with the device's enabled features\n"
       "         Capability[ClipDistance]: needs the device feature shaderClipDistance, which is not enabled\n"},
      {"shader that needs draw parameters, which the game's device lacks", "assets/shaders_vk/vertex_shader.vert",
       "#version 460\n"
       "layout(location = 0) in vec3 inPosition;\n"
       "void main() {\n  gl_Position = vec4(inPosition, 1.0 + 0.0 * float(gl_DrawID));\n}\n",
       "with the device's enabled features\n"
       "         Capability[DrawParameters]: needs the device feature shaderDrawParameters, which is not enabled\n"},
      {"window of width 0", "assets/settings/window.ini", "[window]\nwidth = 0\n",
       "ERROR:   Window setting 'width = 0' in assets/settings/window.ini is outside the accepted range 1 to "
       "65535; set it within that range."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxProject broken;
    if (c.text == nullptr) {
      broken.removeFile(c.file);
    } else {
      broken.writeFile(c.file, c.text);
    }
    const ProcessResult result = broken.runGame({"--run_headless"});
    EXPECT_NE(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
    EXPECT_TRUE(validationProblems(result.output).empty()) << result.output;
    EXPECT_FALSE(fs::exists(broken.root() / "screenshot.ppm"));
  }
}

// A scene shader may read the lights at bindings 1 and 2 of the objects' sets. This one paints
// the directional light's red and direction z and the point light's linear attenuation.
TEST_F(HeadlessRun, SceneShadersReadTheLightsAtBindingsOneAndTwo) {
  project.writeFile("assets/shaders_vk/fragment_shader.frag", R"(#version 450
layout(set = 0, binding = 1) uniform DirectionalLightData {
    vec4 direction;
    vec4 color;
} directionalLight;
layout(set = 0, binding = 2) uniform PointLightData {
    vec4 position;
    vec4 color;
    vec4 attenuation;
} pointLight;
layout(location = 0) out vec4 outColor;
void main() {
    outColor = vec4(directionalLight.color.r, directionalLight.direction.z, pointLight.attenuation.y, 1.0);
}
)");
  const ProcessResult result = project.runGame({"--run_headless"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  expectNoErrorsOrValidationWarnings(result.output);
  const PpmImage image = readPpm(project.root() / "screenshot.ppm");
  // 0.8, 0.7071068 and 0.4 as the sRGB swapchain image stores them.
  const auto isLightValues = [](const uint8_t* p) { return p[0] == 231 && p[1] == 219 && p[2] == 170; };
  EXPECT_EQ(shareInStreetArea(image, isLightValues), 1.0);
}

// The standard streams as a caller may leave them: closed (the X connection must not take one of
// their numbers, or report lines would go into it), or standard output a pipe nobody reads.
TEST_F(HeadlessRun, RunsWithClosedOrUnreadStandardStreams) {
  const struct {
    const char* name;
    const char* shellCommand;  // runs the game as "$0"
    bool outputSeen;
  } cases[] = {
      {"standard input closed", "exec \"$0\" --run_headless <&-", true},
      {"standard output closed", "exec \"$0\" --run_headless >&-", false},
      {"standard error closed", "exec \"$0\" --run_headless 2>&-", true},
      {"all three closed", "exec \"$0\" --run_headless <&- >&- 2>&-", false},
      {"standard output unread", "set -o pipefail; \"$0\" --run_headless | true", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(project.root() / "screenshot.ppm");
    const ProcessResult result =
        runProcess({"bash", "-c", c.shellCommand, project.executable().string()}, project.root(), 60);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    ASSERT_TRUE(fs::exists(project.root() / "screenshot.ppm")) << result.output;
    EXPECT_GT(shareInStreetArea(readPpm(project.root() / "screenshot.ppm"), isStreet), 0.9);
    if (c.outputSeen) {
      EXPECT_NE(result.output.find("Screenshot saved to disk"), std::string::npos) << result.output;
      EXPECT_TRUE(validationProblems(result.output).empty()) << result.output;
    }
  }
}

// A standard descriptor that the caller closed alone is /dev/null in the running game: otherwise
// the first file the game opened would take its number (an asset, the X connection), and what is
// written to the stream would go into that file. Checked once the window shows, when start-up
// has opened its files and the X connection.
TEST_F(HeadlessRun, ADescriptorClosedAloneIsDevNullInTheRunningGame) {
  const struct {
    const char* name;
    const char* closing;
    int descriptor;
  } cases[] = {
      {"standard input", "<&-", STDIN_FILENO},
      {"standard output", ">&-", STDOUT_FILENO},
      {"standard error", "2>&-", STDERR_FILENO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess game({"bash", "-c", std::string("exec \"$0\" ") + c.closing, project.executable().string()},
                      project.root());
    xdotool({"search", "--sync", "--name", "^Quillfrost$"}, project.root());
    const fs::path descriptor = "/proc/" + std::to_string(game.pid()) + "/fd/" + std::to_string(c.descriptor);
    std::error_code unreadable;
    EXPECT_EQ(fs::read_symlink(descriptor, unreadable), "/dev/null") << unreadable.message();
    EXPECT_TRUE(game.running()) << game.output();
  }
}

TEST_F(HeadlessRun, ScreenshotThatCannotBeWrittenFailsTheRun) {
  const ProcessResult result = project.runGame({"--run_headless", "--filename", "no-such-directory/shot"});
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_EQ(result.output.find("Screenshot saved to disk"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("WARNING: Screenshot not saved"), std::string::npos) << result.output;
  EXPECT_TRUE(validationProblems(result.output).empty()) << result.output;
}

std::set<std::string> topLevelEntries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The screenshot reaches the file its name leads to, as opening the name for output would, and
// replaces an earlier file whole, keeping its permission bits. Run as a user who may not write
// the directory (nobody, when the test runs as root), the game writes a file that user may
// write in place. A link to a device (as /dev/null) or a FIFO with a reader takes the image and
// stays what it is; a read-only file of the user's own is refused as an open for output would
// refuse it, and the run fails.
TEST_F(HeadlessRun, TheScreenshotReachesTheFileItsNameLeadsTo) {
  const std::string longName(251, 'n');
  const fs::path root = project.root();
  const bool asRoot = getuid() == 0;
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::string fileName;
    fs::path receiving;
    std::optional<fs::perms> permissions;  // where the case is about them
    bool asAnotherUser;
    bool fifoReader;      // the receiving FIFO has a reader
    std::string warning;  // of a save that must fail, "" for one that must succeed
  } cases[] = {
      {"link to a file in another directory",
       [&] {
         project.writeFile("other/real.ppm", "old");
         fs::create_symlink("other/real.ppm", root / "shot.ppm");
       },
       "shot", root / "other/real.ppm", std::nullopt, false, false, ""},
      {"file of mode 0640",
       [&] {
         project.writeFile("kept.ppm", "old");
         fs::permissions(root / "kept.ppm", fs::perms(0640));
       },
       "kept", root / "kept.ppm", fs::perms(0640), false, false, ""},
      {"base name of 251 bytes", [] {}, longName, root / (longName + ".ppm"), std::nullopt, false, false, ""},
      {"directory the user may not write",
       [&] {
         project.writeFile("shared.ppm", "old");
         fs::permissions(root / "shared.ppm", fs::perms(0666));
       },
       "shared", root / "shared.ppm", fs::perms(0666), true, false, ""},
      // As root, a private node with /dev/null's numbers stands in for it, so that a fault cannot
      // replace the system's own.
      {"link to /dev/null",
       [&] {
         if (asRoot) {
           ASSERT_EQ(mknod((root / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         }
         fs::create_symlink(asRoot ? root / "null" : fs::path("/dev/null"), root / "discarded.ppm");
       },
       "discarded", asRoot ? root / "null" : fs::path("/dev/null"), std::nullopt, false, false, ""},
      {"FIFO with a reader", [&] { ASSERT_EQ(mkfifo((root / "piped.ppm").c_str(), 0600), 0); }, "piped",
       root / "piped.ppm", fs::perms(0600), false, true, ""},
      {"read-only file of the user's own in a directory the user may write",
       [&] {
         project.writeFile("mine/protected.ppm", "old");
         fs::permissions(root / "mine/protected.ppm", fs::perms(0444));
         if (asRoot) {
           const passwd* nobody = getpwnam("nobody");
           ASSERT_NE(nobody, nullptr);
           for (const char* name : {"mine", "mine/protected.ppm"}) {
             ASSERT_EQ(chown((root / name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
           }
         }
       },
       "mine/protected", root / "mine/protected.ppm", fs::perms(0444), true, false,
       "opening the file \"mine/protected.ppm\" failed: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    if (HasFatalFailure()) {
      return;
    }
    const std::set<std::string> entriesBefore = topLevelEntries(root);
    std::vector<std::string> command = {project.executable().string(), "--run_headless", "--filename", c.fileName};
    if (c.asAnotherUser && asRoot) {
      command.insert(command.begin(), {"runuser", "-u", "nobody", "--"});
    } else if (c.asAnotherUser) {
      fs::permissions(root, fs::perms(0555));
    }
    struct stat before {};
    const bool existed = stat(c.receiving.c_str(), &before) == 0;
    std::optional<FifoReader> reader;
    if (c.fifoReader) {
      reader.emplace(c.receiving.string(), 60);
    }
    const ProcessResult result = runProcess(command, root);
    fs::permissions(root, fs::perms(0755));
    if (c.asAnotherUser && result.output.rfind("runuser:", 0) == 0) {
      GTEST_SKIP() << "cannot run the game as nobody here: " << result.output;
    }
    struct stat after {};
    ASSERT_EQ(stat(c.receiving.c_str(), &after), 0);
    if (c.warning.empty()) {
      EXPECT_EQ(result.exitCode, 0) << result.output;
      EXPECT_EQ(result.output.substr(result.output.size() - 25), "Screenshot saved to disk\n") << result.output;
    } else {
      EXPECT_EQ(result.exitCode, 1) << result.output;
      EXPECT_EQ(result.output.find("Screenshot saved to disk"), std::string::npos) << result.output;
      EXPECT_NE(result.output.find("WARNING: Screenshot not saved: " + c.warning + " (in Screenshot.cpp"),
                std::string::npos)
          << result.output;
    }
    if (existed) {
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "no longer the same kind of file";
    }
    if (S_ISCHR(after.st_mode)) {
      EXPECT_EQ(after.st_rdev, makedev(1, 3));
    } else if (reader) {
      EXPECT_EQ(reader->bytes().size(), 1920015u);
      EXPECT_EQ(reader->bytes().rfind("P6\n800\n800\n255\n", 0), 0u);
    } else if (c.warning.empty()) {
      EXPECT_EQ(after.st_size, 1920015) << "not the 800 x 800 image";
    } else {
      EXPECT_EQ(after.st_size, 3) << "the old contents were lost";
    }
    if (c.permissions) {
      EXPECT_EQ(fs::status(c.receiving).permissions(), *c.permissions);
    }
    std::set<std::string> entriesAfter = entriesBefore;
    entriesAfter.insert(fs::path(c.fileName + ".ppm").begin()->string());
    EXPECT_EQ(topLevelEntries(root), entriesAfter);
    if (c.asAnotherUser || (existed && !S_ISREG(before.st_mode))) {
      EXPECT_TRUE(existed && after.st_ino == before.st_ino) << "not written in place";
    }
  }
  EXPECT_TRUE(fs::is_symlink(root / "shot.ppm"));
  EXPECT_EQ(fs::read_symlink(root / "shot.ppm"), "other/real.ppm");
}

// SIGTERM sent from outside while a named file holds part of the screenshot: the game's other
// threads (the driver's) must not end it there. A preloaded library stops the save in the middle
// of each way a named file comes to hold the image: written in place (a file with a second hard
// link), a named new file (no unnamed files), and an unnamed new file between its link and the
// rename. The game ends by the signal once the image is complete, and no temporary file stays.
TEST_F(HeadlessRun, ASignalFromOutsideWaitsUntilTheScreenshotIsComplete) {
  const fs::path root = project.root();
  const struct {
    const char* name;
    const char* slowCall;
    bool noUnnamedFiles;
    bool secondLink;
  } cases[] = {
      {"written in place", "write", false, true},
      {"named new file", "write", true, false},
      {"unnamed new file linked in", "rename", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path shot = root / "shot.ppm";
    const fs::path marker = root / "save-stopped";
    project.writeFile("shot.ppm", "old");
    if (c.secondLink) {
      fs::create_hard_link(shot, root / "second-name.ppm");
    }
    struct stat before {};
    ASSERT_EQ(stat(shot.c_str(), &before), 0);
    const char* const preloaded = std::getenv("LD_PRELOAD");
    std::vector<std::string> command = {
        "env",
        "LD_PRELOAD=" + (preloaded != nullptr && *preloaded != '\0' ? std::string(preloaded) + ":" : std::string()) +
            QUILLFROST_SLOW_SAVE_PRELOAD,
        std::string("QUILLFROST_SLOW_CALL=") + c.slowCall,
        "QUILLFROST_SLOW_MARKER=" + marker.string()};
    if (c.noUnnamedFiles) {
      command.push_back("QUILLFROST_NO_TMPFILE=1");
    }
    command.insert(command.end(), {project.executable().string(), "--run_headless", "--filename", "shot"});
    ChildProcess game(command, root);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(marker) && game.running() && std::chrono::steady_clock::now() < deadline) {
      pauseSeconds(0.02);
    }
    ASSERT_TRUE(fs::exists(marker)) << "the save never stopped:\n" << game.output();
    ASSERT_EQ(kill(game.pid(), SIGTERM), 0);
    fs::remove(marker);
    const ProcessResult result = game.wait(60);

    EXPECT_EQ(result.signal, SIGTERM) << "exit " << result.exitCode << "\n" << result.output;
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_EQ(fs::file_size(shot), 1920015u) << "the image is not complete";
    std::set<std::string> expected = {"CMakeLists.txt", "assets", "bin", "shot.ppm"};
    if (c.secondLink) {
      expected.insert("second-name.ppm");
      struct stat after {};
      stat(shot.c_str(), &after);
      EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
    }
    EXPECT_EQ(topLevelEntries(root), expected);
    for (const std::string& name : topLevelEntries(root)) {
      if (expected.count(name) == 0 || name.find(".ppm") != std::string::npos) {
        fs::remove(root / name);
      }
    }
  }
}

TEST_F(HeadlessRun, CompilerReportPrecedesThePipelineFailure) {
  project.writeFile("assets/shaders_vk/fragment_shader.frag", "#version 450\nvoid main() { oops }\n");
  const ProcessResult result = project.runGame({"--run_headless"});
  const size_t block = result.output.find("\nERROR:   Failed to parse shader[");
  const size_t fatal = result.output.find("ERROR:   Failed to create graphics pipeline.");
  ASSERT_NE(block, std::string::npos) << result.output;
  ASSERT_NE(fatal, std::string::npos) << result.output;
  EXPECT_LT(block, fatal);
  EXPECT_NE(result.output.find("fragment_shader.frag] of kind[GLSLANG_STAGE_FRAGMENT]"), std::string::npos);
}

}  // namespace
