// Arbitrary text as a settings file, read the way the game reads its window and renderer files:
// found by the asset search, parsed by inih, queried key by key.
#include "FuzzInputFile.h"
#include "Settings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FileBesideExecutable file(".ini", data, size);
  const SettingsReader reader(file.relativePath());
  if (reader.ParseError() < 0) {
    std::abort();
  }
  const WindowSettings window = readWindowSettings(reader);
  readRendererSettings(reader);
  if (cullModeSelection < 0 || cullModeSelection > 1) {
    std::abort();
  }
  cullModeSelection = 0;
  volatile size_t titleLength = window.title.size();
  (void)titleLength;
  return 0;
}
