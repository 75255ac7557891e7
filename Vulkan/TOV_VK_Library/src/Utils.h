// The course utility library: command line, asset lookup, framework start-up and shutdown,
// the teapot mesh, screenshots and a perspective projection.
#pragma once

#include "Zelvane.h"

#include <string>

// ---------------------------------------------------------------------------
// Command-line options
// ---------------------------------------------------------------------------

struct TovCommandLineArgs {
  bool runHeadless = false;
  bool initCameraGiven = false;
  bool initRendererGiven = false;
  bool fileNameGiven = false;
  std::string fileName;
  std::string initCameraPath;
  std::string initRendererPath;
};

// Fills args from the process's argument vector. Unknown words are skipped silently; a value
// option as the last word sets its flag and leaves its string empty.
void tovParseCommandLineArguments(TovCommandLineArgs& args, int argc, char** argv);

// ---------------------------------------------------------------------------
// Asset lookup
// ---------------------------------------------------------------------------

// The one asset file found upwards from the executable; a missing file ends the program.
std::string tovFindFile(const std::string& relativePath);

// ---------------------------------------------------------------------------
// Framework start-up and shutdown, teapot
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Screenshots
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Projection and version banner
// ---------------------------------------------------------------------------
