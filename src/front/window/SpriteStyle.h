#pragma once

#include <string>

#include "engine/Math.h"

namespace front::window {

// How an image whose sprite has no picture file is drawn: a rounded tile in a colour
// that the name picks, so different sprites stay apart at a glance and the same one
// always looks the same. A few names that say what they are get the obvious colour
// and a round shape.
struct SpriteLook {
    engine::Color color{1, 1, 1, 1};
    bool round = false;
    // Corner radius as a share of the shorter side (0.5 with round).
    float cornerShare = 0.18f;
};

class SpriteStyle {
public:
    static SpriteLook ForName(const std::string& sprite);
};

}  // namespace front::window
