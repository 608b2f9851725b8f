#pragma once

#include "engine/Math.h"

namespace front::window {

// The look that is the front end's own rather than the scene's.
struct RenderStyle {
    // Behind everything the scene does not cover.
    static constexpr engine::Color kSky{0.53f, 0.78f, 0.96f, 1};
    // The bars beside a screen whose aspect does not match the window.
    static constexpr engine::Color kBars{0.08f, 0.08f, 0.10f, 1};
    // Hemisphere ambient: faces pointing up get the first, faces pointing down the
    // second. Grey, so a lit surface is always its own colour scaled.
    static constexpr float kAmbientUp = 0.55f;
    static constexpr float kAmbientDown = 0.35f;
    // Directional light strength when the scene has no Light.
    static constexpr float kDefaultDiffuse = 0.55f;
    // Direction of the default light, as Euler angles of a light object.
    static constexpr engine::Vector3 kDefaultLightEuler{50, -30, 0};
    // Gaussian passes (across, then down) over the quarter-size scene behind a popup.
    // One has a deviation of 1.7 quarter-size pixels, 7 window pixels at 540 x 960;
    // two make it 10, enough that no edge of the scene stays readable.
    static constexpr int kBackdropBlurPasses = 2;
};

}  // namespace front::window
