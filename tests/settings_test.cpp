// The settings files: lookup, load failures, value conversions and the renderer flags.
#include "OutputCapture.h"
#include "PathUtils.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Settings files are found upwards from the executable, so the fixture writes them into a
// directory beside this test program, unique to this process.
class SettingsFiles : public ::testing::Test {
 protected:
  // Each process gets its own directory, named by its process id, so test programs running at the
  // same time never share files. The three renderer globals are reset here because
  // readRendererSettings assigns them and they keep their values from one test to the next.
  void SetUp() override {
    relativeDir_ = "settings-test-" + std::to_string(::getpid());
    fs::create_directories(tovGetExecutableDirectory() / relativeDir_);
    wireframeEnabled = false;
    cullModeSelection = 0;
    normalsEnabled = false;
  }
  // Removes the directory and every file that write created in it, including any a failed case
  // left behind.
  void TearDown() override { fs::remove_all(tovGetExecutableDirectory() / relativeDir_); }

  // Returns the path relative to the executable directory, which is the form SettingsReader is
  // given. Writing the same name again truncates the file, so a loop of cases can reuse one file.
  std::string write(const std::string& name, const std::string& text) const {
    const std::string relative = relativeDir_ + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller reads it.
    std::ofstream(tovGetExecutableDirectory() / relative) << text;
    return relative;
  }

 private:
  std::string relativeDir_;
};

// The cases trace the reader's conversions. "0x400" reads as 1024 and "010" as 8, so integers take
// C base prefixes. "1024px" keeps its leading digits, while "px" or an empty value leaves the
// default 800. "YES" turns fullscreen on but "y" does not. Section and key names match in any
// case, and a ";" ends the value along with the space before it. A line before any section is
// skipped.
TEST_F(SettingsFiles, WindowValuesFollowTheReadersRules) {
  const struct {
    const char* text;
    WindowSettings expected;
  } cases[] = {
      {"[window]\nwidth=0x400\nheight=010\n", {1024, 8, false, "Quillfrost"}},
      {"[window]\nwidth=1024px\nheight=px\nfullscreen=YES\n", {1024, 800, true, "Quillfrost"}},
      {"[window]\nwidth=\nfullscreen=y\ntitle=\n", {800, 800, false, ""}},
      {"[Window]\nWIDTH=640\nTitle=Street ; a comment\n", {640, 800, false, "Street"}},
      // A repeated key joins both values with a line break.
      {"[window]\nwidth=300\nwidth=400\nfullscreen=on\nfullscreen=on\ntitle=a\ntitle=b\n",
       {300, 800, false, "a\nb"}},
      {"not an ini line\n[window]\nheight=600\n", {800, 600, false, "Quillfrost"}},
      // Kept whole for the window size check rather than cut to 128.
      {"[window]\nwidth=4294967424\nheight=-5\n", {4294967424, -5, false, "Quillfrost"}},
  };
  // Each case gets its own capture and rewrites window.ini. Expecting empty output shows that none
  // of these inputs, malformed or repeated, prints anything.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    OutputCapture capture;
    const WindowSettings settings = readWindowSettings(SettingsReader(write("window.ini", c.text)));
    EXPECT_EQ(settings.width, c.expected.width);
    EXPECT_EQ(settings.height, c.expected.height);
    EXPECT_EQ(settings.fullscreen, c.expected.fullscreen);
    EXPECT_EQ(settings.title, c.expected.title);
    EXPECT_EQ(capture.text(), "");
  }
}

// The whole failure is a single line that quotes the path exactly as passed, not one line per key.
// The values that follow are the window defaults.
TEST_F(SettingsFiles, MissingFileIsReportedOnceAndGivesDefaults) {
  OutputCapture capture;
  const std::string path = "assets/settings/no-such-window.ini";
  const WindowSettings settings = readWindowSettings(SettingsReader(path));
  EXPECT_EQ(capture.text(), "ERROR: Failed to load '" + path + "'. Using default values instead.\n");
  EXPECT_EQ(settings.width, 800);
  EXPECT_EQ(settings.height, 800);
  EXPECT_FALSE(settings.fullscreen);
  EXPECT_EQ(settings.title, "Quillfrost");
}

TEST_F(SettingsFiles, RendererFlagsStartFromTheRendererFile) {
  const struct {
    const char* text;
    bool depthtest;
    bool wireframe;
    int32_t cullMode;
    bool normals;
  } cases[] = {
      {"[renderer]\nwireframe=on\n", true, true, 0, false},
      {"[renderer]\ndepthtest=false\nbackface_culling=true\nnormals=1\n", false, false, 1, true},
      {"[renderer]\nbackface_culling=no\n", true, false, 0, false},
      {"[other]\nwireframe=on\n", true, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Reset before each case so that a flag set by one case cannot pass the next case's check.
    wireframeEnabled = false;
    cullModeSelection = 0;
    normalsEnabled = false;
    // depthtest comes back as the return value and stays true when its key is absent. The other
    // three arrive only through the globals. Keys under any other section are ignored, and
    // "backface_culling=true" selects cull mode 1.
    const bool depthtest = readRendererSettings(SettingsReader(write("renderer.ini", c.text)));
    EXPECT_EQ(depthtest, c.depthtest);
    EXPECT_EQ(wireframeEnabled, c.wireframe);
    EXPECT_EQ(cullModeSelection, c.cullMode);
    EXPECT_EQ(normalsEnabled, c.normals);
  }
}

// The path is not resolved against the executable directory in the message, so the user sees the
// name they configured.
TEST_F(SettingsFiles, UnreadableRendererFileKeepsDefaultsAndNamesThePathAsGiven) {
  OutputCapture capture;
  const std::string given = "custom/renderer-missing.ini";
  const bool depthtest = readRendererSettings(SettingsReader(given));
  EXPECT_EQ(capture.text(), "ERROR: Failed to load 'custom/renderer-missing.ini'. Using default values instead.\n");
  EXPECT_TRUE(depthtest);
  EXPECT_FALSE(wireframeEnabled);
  EXPECT_EQ(cullModeSelection, 0);
  EXPECT_FALSE(normalsEnabled);
}

// The shipped files must load silently and give exactly the values the readers fall back to
// without any file.
TEST_F(SettingsFiles, ShippedSettingsGiveTheDefaultScene) {
  OutputCapture capture;
  const WindowSettings window = readWindowSettings(SettingsReader("assets/settings/window.ini"));
  EXPECT_TRUE(readRendererSettings(SettingsReader("assets/settings/renderer_standard.ini")));
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(window.width, 800);
  EXPECT_EQ(window.height, 800);
  EXPECT_FALSE(window.fullscreen);
  EXPECT_EQ(window.title, "Quillfrost");
  EXPECT_FALSE(wireframeEnabled);
  EXPECT_EQ(cullModeSelection, 0);
  EXPECT_FALSE(normalsEnabled);
}

}  // namespace
