// Reading the window and renderer settings files.
#include "Settings.h"

#include "PathUtils.h"

#include <iostream>

std::string rendererSettingsPath = "assets/settings/renderer_standard.ini";
bool wireframeEnabled = false;
int32_t cullModeSelection = 0;
bool normalsEnabled = false;

// An empty found path makes inih's parse fail without opening anything, exactly like a file
// that exists but cannot be opened.
SettingsReader::SettingsReader(std::string assetPath) : INIReader(tovFindAssetPath(assetPath)) {
  if (ParseError() < 0) {
    std::cout << "ERROR: Failed to load '" << assetPath << "'. Using default values instead." << std::endl;
  }
}

WindowSettings readWindowSettings(const SettingsReader& window_reader) {
  WindowSettings settings;
  settings.width = window_reader.GetInteger("window", "width", 800);
  settings.height = window_reader.GetInteger("window", "height", 800);
  settings.fullscreen = window_reader.GetBoolean("window", "fullscreen", false);
  settings.title = window_reader.Get("window", "title", "Quillfrost");
  return settings;
}

bool readRendererSettings(const SettingsReader& renderer_reader) {
  const bool depthtest = renderer_reader.GetBoolean("renderer", "depthtest", true);
  const bool wireframe = renderer_reader.GetBoolean("renderer", "wireframe", false);
  const bool backfaceCulling = renderer_reader.GetBoolean("renderer", "backface_culling", false);
  wireframeEnabled = wireframe;
  if (backfaceCulling) {
    cullModeSelection = 1;
  }
  normalsEnabled = renderer_reader.GetBoolean("renderer", "normals", false);
  return depthtest;
}
