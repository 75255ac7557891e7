// The game's key callback: Escape closes the window, F1, F2 and N switch the renderer flags.
#pragma once

#include "Zelvane.h"

// Acts on key releases only; scan code and modifiers are not looked at.
void keyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
