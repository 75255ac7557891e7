// The real Quillfrost executable: headless runs and start-up failures.
#include "FifoReader.h"
#include "GameProcess.h"
#include "LeaseHolder.h"
#include "OutputCapture.h"
#include "PrivateDisplay.h"
#include "PrivateMount.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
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

std::set<std::string> topLevelEntries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

mode_t newFilePermissions() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Who runs the game: the test's own user, or one without root's rights (nobody when the test
// runs as root, else the test's own user).
enum class Saver { TestUser, Unprivileged };

// What the file the name leads to holds afterwards: the whole image, what it held before, the
// beginning of the image (a write that failed part-way), or something not read (a device, a
// directory, a FIFO nobody reads).
enum class Received { Image, Old, BeginningOfImage, Unread };

const std::string kImageHeader = "P6\n800\n800\n255\n";
const size_t kImageSize = 1920015;

// Every kind of target is written as a plain write writes it: the file its name leads to stays
// that file, with its kind, inode, owner, group, mode and links; a new file gets the umask's
// mode. A failure prints the step, the name as given and the system's reason, and the run ends
// with status 1. Rows that need root (another user or group, a device node, a mount, root's
// rights over a file) are left out where the test does not run as root or the mount or lease is
// not allowed: the other rows run, and the test is then reported as skipped, naming them.
TEST_F(HeadlessRun, EachKindOfTargetIsWrittenAsAPlainWriteWritesIt) {
  const fs::path root = project.root();
  const bool asRoot = getuid() == 0;
  const passwd* nobody = getpwnam("nobody");
  const group* users = getgrnam("users");
  std::optional<PrivateMount> mount;
  std::optional<LeaseHolder> lease;
  // Makes the mount of the row; a problem leaves the row out.
  const auto mounted = [&](PrivateMount made) {
    mount.emplace(std::move(made));
    return mount->problem();
  };
  // As root, gives the files to nobody, who then saves as the unprivileged user.
  const auto ownedByTheSaver = [&](std::initializer_list<const char*> names) {
    return !asRoot || std::all_of(names.begin(), names.end(), [&](const char* name) {
      return chown((root / name).c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
    });
  };
  const std::string longName(251, 'n');
  const struct {
    const char* name;
    bool needsRoot;
    std::function<std::string()> prepare;  // "" when the row can run, else why not
    std::string fileName;
    fs::path receiving;
    Saver saver;
    bool fifoReader;      // the receiving FIFO has a reader
    std::string warning;  // of a save that must fail, "" for one that must succeed
    Received received;
    std::optional<mode_t> saverUmask = std::nullopt;  // the saver's umask, when not the test's own
    std::optional<mode_t> modeAfter = std::nullopt;   // when not the mode before (or the umask's)
  } cases[] = {
      {"missing file", false, [] { return ""; }, "fresh", root / "fresh.ppm", Saver::TestUser, false, "",
       Received::Image},
      {"missing file, saved under umask 002", false, [] { return ""; }, "group-writable", root / "group-writable.ppm",
       Saver::TestUser, false, "", Received::Image, 002, 0664},
      {"missing file, saved under umask 0", false, [] { return ""; }, "world-writable", root / "world-writable.ppm",
       Saver::TestUser, false, "", Received::Image, 0, 0666},
      {"base name of 251 bytes", false, [] { return ""; }, longName, root / (longName + ".ppm"), Saver::TestUser,
       false, "", Received::Image},
      {"link to a file in another directory", false,
       [&] {
         project.writeFile("other/real.ppm", "old");
         fs::create_symlink("other/real.ppm", root / "shot.ppm");
         return "";
       },
       "shot", root / "other/real.ppm", Saver::TestUser, false, "", Received::Image},
      {"link to no file yet", false,
       [&] {
         fs::create_directories(root / "later");
         fs::create_symlink("later/made.ppm", root / "made.ppm");
         return "";
       },
       "made", root / "later/made.ppm", Saver::TestUser, false, "", Received::Image},
      {"own file in another group, mode 0640", true,
       [&] {
         project.writeFile("grouped.ppm", "old");
         fs::permissions(root / "grouped.ppm", fs::perms(0640));
         return users != nullptr && chown((root / "grouped.ppm").c_str(), getuid(), users->gr_gid) == 0
                    ? ""
                    : "no group users to give the file";
       },
       "grouped", root / "grouped.ppm", Saver::TestUser, false, "", Received::Image},
      {"file with a second hard link, longer than the image", false,
       [&] {
         project.writeFile("linked.ppm", std::string(kImageSize + 5000, 'o'));
         fs::create_hard_link(root / "linked.ppm", root / "second-name.ppm");
         return "";
       },
       "second-name", root / "linked.ppm", Saver::TestUser, false, "", Received::Image},
      {"another user's writable file, in a directory the saver may not write", true,
       [&] {
         project.writeFile("shared.ppm", "old");
         fs::permissions(root / "shared.ppm", fs::perms(0666));
         return "";
       },
       "shared", root / "shared.ppm", Saver::Unprivileged, false, "", Received::Image},
      // The kernel clears the set-user-ID bit, and the set-group-ID bit beside group execute, when
      // a writer without root's rights (its owner too) writes the file.
      {"set-user-ID and set-group-ID file of the saver's own", false,
       [&] {
         project.writeFile("setid/tool.ppm", "old");
         if (!ownedByTheSaver({"setid", "setid/tool.ppm"})) {
           return "chown failed";
         }
         // After the change of owner, which clears both bits.
         fs::permissions(root / "setid/tool.ppm", fs::perms(06755));
         return "";
       },
       "setid/tool", root / "setid/tool.ppm", Saver::Unprivileged, false, "", Received::Image, std::nullopt, 0755},
      // A file server holds a read lease on a file its client has open (Samba's oplocks, the NFS
      // server's delegations); the write waits until the holder gives the lease up.
      {"file another process holds a lease on", false,
       [&] {
         project.writeFile("leased.ppm", "old");
         lease.emplace((root / "leased.ppm").string(), 60);
         return lease->problem();
       },
       "leased", root / "leased.ppm", Saver::TestUser, false, "", Received::Image},
      {"FIFO with a reader",
       false, [&] { return mkfifo((root / "piped.ppm").c_str(), 0600) == 0 ? "" : "mkfifo failed"; }, "piped",
       root / "piped.ppm", Saver::TestUser, true, "", Received::Image},
      {"FIFO nobody reads", false,
       [&] { return mkfifo((root / "lonely.ppm").c_str(), 0600) == 0 ? "" : "mkfifo failed"; }, "lonely",
       root / "lonely.ppm", Saver::TestUser, false,
       "opening the file \"lonely.ppm\" failed: No such device or address", Received::Unread},
      // As root, a private node with /dev/null's numbers stands in for it, so that a fault cannot
      // replace the system's own.
      {"link to a device", false,
       [&] {
         if (asRoot && mknod((root / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
           return "mknod failed";
         }
         fs::create_symlink(asRoot ? root / "null" : fs::path("/dev/null"), root / "discarded.ppm");
         return "";
       },
       "discarded", asRoot ? root / "null" : fs::path("/dev/null"), Saver::TestUser, false, "", Received::Unread},
      // A file bound over the name, as a container's single-file volume is.
      {"bind-mounted file", true,
       [&] {
         project.writeFile("volume/data.ppm", "old");
         project.writeFile("bound.ppm", "covered");
         return mounted(PrivateMount::bind((root / "volume/data.ppm").string(), (root / "bound.ppm").string()));
       },
       "bound", root / "volume/data.ppm", Saver::TestUser, false, "", Received::Image},
      {"read-only file of the saver's own", false,
       [&] {
         project.writeFile("mine/protected.ppm", "old");
         fs::permissions(root / "mine/protected.ppm", fs::perms(0444));
         if (!ownedByTheSaver({"mine", "mine/protected.ppm"})) {
           return "chown failed";
         }
         return "";
       },
       "mine/protected", root / "mine/protected.ppm", Saver::Unprivileged, false,
       "opening the file \"mine/protected.ppm\" failed: Permission denied", Received::Old},
      {"read-only file, saved by root", true,
       [&] {
         project.writeFile("protected.ppm", "old");
         fs::permissions(root / "protected.ppm", fs::perms(0444));
         return "";
       },
       "protected", root / "protected.ppm", Saver::TestUser, false, "", Received::Image},
      {"directory of that name", false,
       [&] {
         project.writeFile("taken.ppm/inside", "kept");
         return "";
       },
       "taken", root / "taken.ppm", Saver::TestUser, false, "opening the file \"taken.ppm\" failed: Is a directory",
       Received::Unread},
      {"missing directory", false, [] { return ""; }, "no-such-directory/shot",
       root / "no-such-directory/shot.ppm", Saver::TestUser, false,
       "creating the file \"no-such-directory/shot.ppm\" failed: No such file or directory", Received::Unread},
      // A file system of 1 MiB takes the beginning of the 1.9 MB image.
      {"full file system", true,
       [&] {
         fs::create_directories(root / "full");
         const std::string problem = mounted(PrivateMount::fileSystem((root / "full").string(), "size=1m"));
         if (problem.empty()) {
           project.writeFile("full/shot.ppm", "old");
         }
         return problem;
       },
       "full/shot", root / "full/shot.ppm", Saver::TestUser, false,
       "writing the file \"full/shot.ppm\" failed: No space left on device", Received::BeginningOfImage},
  };
  ASSERT_NE(nobody, nullptr);
  std::string leftOut;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string problem = c.needsRoot && !asRoot ? "needs root" : c.prepare();
    if (!problem.empty()) {
      leftOut += std::string("\n  \"") + c.name + "\": " + problem;
      mount.reset();
      lease.reset();
      continue;
    }
    const std::set<std::string> entriesBefore = topLevelEntries(root);
    std::vector<std::string> command = {project.executable().string(), "--run_headless", "--filename", c.fileName};
    const bool asNobody = c.saver == Saver::Unprivileged && asRoot;
    if (asNobody) {
      command.insert(command.begin(), {"runuser", "-u", "nobody", "--"});
    }
    struct stat before {};
    const bool existed = stat(c.receiving.c_str(), &before) == 0;
    const std::string old = existed && S_ISREG(before.st_mode) ? readWholeFile(c.receiving) : "";
    std::optional<FifoReader> reader;
    if (c.fifoReader) {
      reader.emplace(c.receiving.string(), 60);
    }
    const std::optional<mode_t> testUmask = c.saverUmask ? std::optional<mode_t>(umask(*c.saverUmask)) : std::nullopt;
    const ProcessResult result = runProcess(command, root, 60);
    if (testUmask) {
      umask(*testUmask);
    }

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
    EXPECT_TRUE(validationProblems(result.output).empty()) << result.output;

    struct stat after {};
    const bool exists = stat(c.receiving.c_str(), &after) == 0;
    EXPECT_EQ(exists, existed || c.warning.empty()) << "the file is there afterwards";
    if (existed && exists) {
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "no longer the same kind of file";
      EXPECT_EQ(after.st_ino, before.st_ino) << "not the same file";
      EXPECT_EQ(after.st_uid, before.st_uid) << "owner";
      EXPECT_EQ(after.st_gid, before.st_gid) << "group";
      EXPECT_EQ(after.st_mode & 07777, c.modeAfter.value_or(before.st_mode & 07777)) << "mode";
      EXPECT_EQ(after.st_nlink, before.st_nlink) << "links";
      EXPECT_EQ(after.st_rdev, before.st_rdev) << "device numbers";
    } else if (exists) {
      EXPECT_TRUE(S_ISREG(after.st_mode));
      EXPECT_EQ(after.st_uid, getuid());
      EXPECT_EQ(after.st_mode & 07777, c.modeAfter.value_or(newFilePermissions())) << "mode";
      EXPECT_EQ(after.st_nlink, 1u);
    }
    const std::string received = reader                               ? reader->bytes()
                                 : c.received == Received::Unread ? ""
                                                                  : readWholeFile(c.receiving);
    switch (c.received) {
      case Received::Image:
        EXPECT_EQ(received.size(), kImageSize) << "not the 800 x 800 image";
        EXPECT_EQ(received.rfind(kImageHeader, 0), 0u);
        break;
      case Received::Old:
        EXPECT_EQ(received, old);
        break;
      case Received::BeginningOfImage:
        EXPECT_GT(received.size(), kImageHeader.size());
        EXPECT_LT(received.size(), kImageSize);
        EXPECT_EQ(received.rfind(kImageHeader, 0), 0u);
        break;
      case Received::Unread:
        break;
    }
    std::set<std::string> entriesAfter = entriesBefore;
    entriesAfter.insert(fs::path(c.fileName + ".ppm").begin()->string());
    for (const std::string& name : topLevelEntries(root)) {
      EXPECT_EQ(entriesAfter.count(name), 1u) << name << " appeared";
    }
    if (lease) {
      EXPECT_TRUE(lease->gaveUp(10)) << "the lease holder was not asked to give the lease up";
    }
    mount.reset();
    lease.reset();
  }
  for (const char* link : {"shot.ppm", "made.ppm", "discarded.ppm"}) {
    EXPECT_TRUE(fs::is_symlink(root / link)) << link;
  }
  if (!leftOut.empty()) {
    GTEST_SKIP() << "rows left out:" << leftOut;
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
