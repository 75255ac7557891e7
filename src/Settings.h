// The game's settings: the window and renderer INI files and the renderer flags they start.
#pragma once

#include "Utils.h"

#include <INIReader.h>

#include <string>

// inih's reader over a settings file found by the asset search (a relative path upwards from the
// executable, an absolute one as it is). A file found nowhere or not opened is reported on
// standard output; every query then gives its default.
class SettingsReader : public INIReader {
 public:
  explicit SettingsReader(std::string assetPath);
};

// The window settings file, as the asset search takes it; its messages name it too.
inline constexpr char windowSettingsPath[] = "assets/settings/window.ini";

// Width and height as the file gives them, of inih's integer type, so that a value beyond int
// reaches the window size check unchanged.
struct WindowSettings {
  long width = 800;
  long height = 800;
  bool fullscreen = false;
  std::string title = "Quillfrost";
};

// The renderer settings file to read; "--init_renderer" replaces it.
extern std::string rendererSettingsPath;
// Line (wireframe) variants instead of filled ones; F1 toggles it.
extern bool wireframeEnabled;
// 0: no culling, 1: back-face culling, 2: keep the previous choice; F2 steps it.
extern int32_t cullModeSelection;
// Surfaces coloured by their normals; N toggles it.
extern bool normalsEnabled;

WindowSettings readWindowSettings(const SettingsReader& window_reader);

// Sets the three renderer flags from the reader; returns whether depth testing is on.
bool readRendererSettings(const SettingsReader& renderer_reader);
