#pragma once

#include <optional>

#include "engine/Math.h"

namespace front::window {

// A rectangle of window pixels with its origin at the bottom-left corner, as
// glViewport takes it.
struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Viewport&) const = default;
};

// The game always lays out for its logical screen (1080 x 1920 by default), whatever
// the window's size: the window shows that screen scaled to fit, aspect kept, with
// bars on the sides that do not match. So layout, pointer coordinates and camera
// aspect are the same as in headless runs.
class Letterbox {
public:
    Letterbox(int windowWidth, int windowHeight, int logicalWidth, int logicalHeight);

    const Viewport& viewport() const { return viewport_; }
    // Window pixels per logical pixel.
    float scale() const { return scale_; }
    int windowWidth() const { return windowWidth_; }
    int windowHeight() const { return windowHeight_; }

    // A point of the window with SDL's top-down y to the logical screen's bottom-up
    // pixels; null in the bars.
    std::optional<engine::Vector2> ToLogical(float windowX, float windowY) const;
    // The same, pulled onto the nearest edge of the screen when outside it, for a drag
    // that wanders into a bar.
    engine::Vector2 ToLogicalClamped(float windowX, float windowY) const;

private:
    engine::Vector2 Map(float windowX, float windowY) const;

    int windowWidth_, windowHeight_;
    int logicalWidth_, logicalHeight_;
    float scale_;
    Viewport viewport_;
};

}  // namespace front::window
