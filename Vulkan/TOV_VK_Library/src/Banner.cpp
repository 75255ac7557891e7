// The utility library's version banner.
#include "Utils.h"

std::string tovGetFrameworkVersion() { return std::string("TOV Framework; Version TOV WS23; Step ") + "6"; }
