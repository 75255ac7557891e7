// Parsing of the four command-line options.
#include "Utils.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds argv the way main would receive it: the program name first, then the words, then a null
// pointer. Each char* points into a string of the by-value words, and no step resizes those
// strings after the pointers are taken.
TovCommandLineArgs parse(std::vector<std::string> words) {
  words.insert(words.begin(), "Quillfrost");
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  TovCommandLineArgs args;
  // The trailing null is not counted, so the count is the number of words plus the program name;
  // {"--filename"} parses with a count of 2.
  tovParseCommandLineArguments(args, static_cast<int>(words.size()), argv.data());
  return args;
}

// Holds one row's expected fields; empty strings stand for values the row never gives.
struct Expected {
  bool runHeadless;
  bool initCameraGiven;
  bool initRendererGiven;
  bool fileNameGiven;
  const char* fileName;
  const char* initCameraPath;
  const char* initRendererPath;
};

TEST(CommandLine, ParsesTheFourOptions) {
  const struct {
    std::vector<std::string> words;
    Expected expected;
  } cases[] = {
      {{}, {false, false, false, false, "", "", ""}},
      {{"--run_headless"}, {true, false, false, false, "", "", ""}},
      {{"--filename", "shot"}, {false, false, false, true, "shot", "", ""}},
      {{"--filename", "a", "--filename", "b"}, {false, false, false, true, "b", "", ""}},
      // The value word is compared again as an option of its own.
      {{"--filename", "--run_headless"}, {true, false, false, true, "--run_headless", "", ""}},
      {{"--init_camera", "cam.ini"}, {false, true, false, false, "", "cam.ini", ""}},
      {{"--init_renderer", "r.ini", "--run_headless"}, {true, false, true, false, "", "", "r.ini"}},
      {{"--RUN_HEADLESS", "-run_headless", "--run", "--filename=x", "--Filename", "y"},
       {false, false, false, false, "", "", ""}},
      {{"stray", "--init_renderer", "--init_camera", "c"}, {false, true, true, false, "", "c", "--init_camera"}},
      // A value option as the last word sets its flag and leaves its value empty.
      {{"--filename"}, {false, false, false, true, "", "", ""}},
      {{"--init_renderer"}, {false, false, true, false, "", "", ""}},
      {{"--filename", "kept", "--filename"}, {false, false, false, true, "kept", "", ""}},
  };
  for (const auto& c : cases) {
    const TovCommandLineArgs args = parse(c.words);
    // Joins the row's words, each followed by a space, so a failure names its row; the empty row
    // gives an empty label.
    std::string label;
    for (const std::string& word : c.words) {
      label += word + " ";
    }
    SCOPED_TRACE(label);
    EXPECT_EQ(args.runHeadless, c.expected.runHeadless);
    EXPECT_EQ(args.initCameraGiven, c.expected.initCameraGiven);
    EXPECT_EQ(args.initRendererGiven, c.expected.initRendererGiven);
    EXPECT_EQ(args.fileNameGiven, c.expected.fileNameGiven);
    EXPECT_EQ(args.fileName, c.expected.fileName);
    EXPECT_EQ(args.initCameraPath, c.expected.initCameraPath);
    EXPECT_EQ(args.initRendererPath, c.expected.initRendererPath);
  }
}

// The option sits at argv[1], yet a count of 1 or 0 leaves it unread, so runHeadless keeps its
// default false after both calls on the same args.
TEST(CommandLine, ArgumentCountOfOneOrLessReadsNothing) {
  char program[] = "Quillfrost";
  char option[] = "--run_headless";
  char* argv[] = {program, option, nullptr};
  TovCommandLineArgs args;
  tovParseCommandLineArguments(args, 1, argv);
  EXPECT_FALSE(args.runHeadless);
  tovParseCommandLineArguments(args, 0, argv);
  EXPECT_FALSE(args.runHeadless);
}

}  // namespace
