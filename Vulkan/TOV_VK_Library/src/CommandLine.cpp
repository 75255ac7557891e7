// Parsing of the program's four command-line options.
#include "Utils.h"

#include <cstring>

namespace {

// Sets flag and, when a word follows position i, copies that word into value.
// The value word is not consumed: the caller still compares it as an option of its own.
void takeOptionValue(bool& flag, std::string& value, int i, int argc, char** argv) {
  flag = true;
  if (i + 1 < argc) {
    value = argv[i + 1];
  }
}

}  // namespace

void tovParseCommandLineArguments(TovCommandLineArgs& args, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (std::strcmp(word, "--run_headless") == 0) {
      args.runHeadless = true;
    } else if (std::strcmp(word, "--filename") == 0) {
      takeOptionValue(args.fileNameGiven, args.fileName, i, argc, argv);
    } else if (std::strcmp(word, "--init_camera") == 0) {
      takeOptionValue(args.initCameraGiven, args.initCameraPath, i, argc, argv);
    } else if (std::strcmp(word, "--init_renderer") == 0) {
      takeOptionValue(args.initRendererGiven, args.initRendererPath, i, argc, argv);
    }
  }
}
