// Reading the model files behind zelLoadObjGeometry. Internal to the framework: callers include
// Zelvane.h only.
#pragma once

#include "Zelvane.h"

#include <string>

// The whole file's text.
std::string zelReadModelFile(const std::string& path);
