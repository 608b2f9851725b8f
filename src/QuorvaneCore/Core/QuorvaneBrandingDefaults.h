#pragma once

#include "engine/Math.h"

// The publisher's branding of the studio logo splash, used wherever the settings say
// nothing.
struct QuorvaneBrandingDefaults {
    static constexpr bool KelvurLogoEnabledByDefault = true;
    // RGB 48, 24, 103 at full opacity.
    static constexpr engine::Color KelvurBackgroundColor{0.1882353f, 0.0941176f, 0.4039216f, 1.0f};
};
