#pragma once

#include <string_view>

enum class QuorvaneLogLevel { Debug = 1, Prod = 2 };

// "Debug" or "Prod", as the level appears in log texts.
std::string_view QuorvaneLogLevelName(QuorvaneLogLevel level);
