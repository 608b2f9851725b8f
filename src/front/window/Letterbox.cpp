/*
 * Fits a logical screen into a window and converts window points to points of that screen. The
 * constructor settles the scale and the centred viewport once. Both public conversions go through
 * Map and differ only in how they treat a point outside the screen.
 */
#include "front/window/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace front::window {

// Sizes below 1 count as 1, so a window of zero height cannot cause a division by zero.
Letterbox::Letterbox(int windowWidth, int windowHeight, int logicalWidth, int logicalHeight)
    : windowWidth_(std::max(windowWidth, 1)),
      windowHeight_(std::max(windowHeight, 1)),
      logicalWidth_(std::max(logicalWidth, 1)),
      logicalHeight_(std::max(logicalHeight, 1)) {
    scale_ = std::min(static_cast<float>(windowWidth_) / static_cast<float>(logicalWidth_),
                      static_cast<float>(windowHeight_) / static_cast<float>(logicalHeight_));
    // Rounding must not push the viewport past the window or down to 0, by which Map divides. A
    // 540 x 1200 window for a 1080 x 1920 screen gives scale 0.5, a 540 x 960 viewport and y =
    // 120.
    viewport_.width = std::clamp(static_cast<int>(std::lround(logicalWidth_ * scale_)), 1, windowWidth_);
    viewport_.height = std::clamp(static_cast<int>(std::lround(logicalHeight_ * scale_)), 1, windowHeight_);
    viewport_.x = (windowWidth_ - viewport_.width) / 2;
    viewport_.y = (windowHeight_ - viewport_.height) / 2;
}

engine::Vector2 Letterbox::Map(float windowX, float windowY) const {
    // SDL reports the pixel a pointer is in; its centre is what the player aimed at.
    const float upX = windowX + 0.5f - static_cast<float>(viewport_.x);
    const float upY = static_cast<float>(windowHeight_) - (windowY + 0.5f) - static_cast<float>(viewport_.y);
    return {upX / static_cast<float>(viewport_.width) * static_cast<float>(logicalWidth_),
            upY / static_cast<float>(viewport_.height) * static_cast<float>(logicalHeight_)};
}

std::optional<engine::Vector2> Letterbox::ToLogical(float windowX, float windowY) const {
    const engine::Vector2 p = Map(windowX, windowY);
    if (p.x < 0 || p.y < 0 || p.x >= static_cast<float>(logicalWidth_) || p.y >= static_cast<float>(logicalHeight_)) {
        return std::nullopt;
    }
    return p;
}

engine::Vector2 Letterbox::ToLogicalClamped(float windowX, float windowY) const {
    const engine::Vector2 p = Map(windowX, windowY);
    // Just inside the far edges, as Rect::Contains leaves those edges out.
    return {std::clamp(p.x, 0.0f, static_cast<float>(logicalWidth_) - 0.5f),
            std::clamp(p.y, 0.0f, static_cast<float>(logicalHeight_) - 0.5f)};
}

}  // namespace front::window
