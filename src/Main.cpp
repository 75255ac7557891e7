// Quillfrost: a first-person walk down a street of six houses.
#include "Settings.h"
#include "VulkanStartUp.h"

int main(int argc, char** argv) {
  TovCommandLineArgs cmdline_args;
  tovParseCommandLineArguments(cmdline_args, argc, argv);

  SettingsReader window_reader("assets/settings/window.ini");
  const WindowSettings window_settings = readWindowSettings(window_reader);
  if (cmdline_args.initRendererGiven) {
    rendererSettingsPath = cmdline_args.initRendererPath;
  }
  SettingsReader renderer_reader(rendererSettingsPath);
  readRendererSettings(renderer_reader);

  GLFWwindow* window = createGameWindow(window_settings);
  const VulkanStartUp vulkan = startVulkan(window, window_settings.width, window_settings.height);

  while (!glfwWindowShouldClose(window)) {
    glfwPollEvents();
    if (cmdline_args.runHeadless) {
      break;
    }
  }

  vkDeviceWaitIdle(vulkan.vk_device);
  tearDownVulkan(vulkan, window);
  return 0;
}
