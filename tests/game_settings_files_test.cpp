// The real Quillfrost executable with settings files that are not plain relative files: other
// kinds of file in the place of the window settings, and an absolute renderer settings path.
#include "GameProcess.h"
#include "PrivateDisplay.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

namespace fs = std::filesystem;

namespace {

const std::string kWindowSettings = "assets/settings/window.ini";

// Each run ends within this many seconds or counts as hanging.
constexpr double kRunDeadlineSeconds = 60;

class SettingsFileRun : public ::testing::Test {
 protected:
  PrivateDisplay display;
  SandboxProject project;
};

// Reading a FIFO would wait for a writer and /dev/zero would never end; only a regular file,
// reached directly or through a link, is read.
TEST_F(SettingsFileRun, WindowSettingsAreReadOnlyFromRegularFiles) {
  const fs::path settings = project.root() / kWindowSettings;
  const fs::path elsewhere = project.root() / "elsewhere.ini";
  const struct {
    const char* name;
    std::function<void()> make;
    uint32_t width;
    uint32_t height;
    bool loaded;
  } cases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0); }, 800, 800, false},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", settings); }, 800, 800, false},
      {"directory", [&] { fs::create_directory(settings); }, 800, 800, false},
      {"link to a regular file", [&] { fs::create_symlink(elsewhere, settings); }, 640, 480, true},
  };
  project.writeFile("elsewhere.ini", "[window]\nwidth = 640\nheight = 480\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(settings);
    fs::remove(project.root() / "screenshot.ppm");
    c.make();
    const ProcessResult result = project.runGame({"--run_headless"}, kRunDeadlineSeconds);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string failed = "ERROR: Failed to load '" + kWindowSettings + "'. Using default values instead.\n";
    EXPECT_EQ(result.output.find(failed) != std::string::npos, !c.loaded) << result.output;
    EXPECT_TRUE(validationProblems(result.output).empty()) << result.output;
    const PpmImage image = readPpm(project.root() / "screenshot.ppm");
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
  }
}

TEST_F(SettingsFileRun, AbsoluteRendererSettingsPathNamesOneFile) {
  project.writeFile("custom/normals.ini", "[renderer]\nnormals = on\n");
  const std::string present = (project.root() / "custom/normals.ini").string();
  const std::string missing = (project.root() / "custom/missing.ini").string();

  ProcessResult result =
      project.runGame({"--run_headless", "--filename", "normals", "--init_renderer", present}, kRunDeadlineSeconds);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("Ambiguous"), std::string::npos) << result.output;
  EXPECT_EQ(shareInStreetArea(readPpm(project.root() / "normals.ppm"), isStreet), 0.0)
      << "the file's normals setting is used";

  result =
      project.runGame({"--run_headless", "--filename", "defaults", "--init_renderer", missing}, kRunDeadlineSeconds);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("ERROR: Failed to load '" + missing + "'. Using default values instead.\n"),
            std::string::npos)
      << result.output;
  EXPECT_GT(shareInStreetArea(readPpm(project.root() / "defaults.ppm"), isStreet), 0.9)
      << "a missing file gives the defaults";
}

}  // namespace
