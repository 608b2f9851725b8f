#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "engine/Math.h"
#include "engine/Matrix4.h"
#include "engine/UI.h"
#include "front/window/GlApi.h"
#include "front/window/GlProgram.h"
#include "front/window/Letterbox.h"
#include "front/window/TextCache.h"

namespace front::window {

class WorldMatrices;

// x' = sx x + ox, y' = sy y + oy, in UI units.
struct ScaleOnCanvas {
    float sx = 1, sy = 1, ox = 0, oy = 0;
    bool operator==(const ScaleOnCanvas&) const = default;
};

// How the transform scales of an element's object and of the objects above it, up to
// its canvas (not included: a screen canvas's size is the letterbox's business, a world
// canvas's scale is its pixels-to-metres), move and size what the element draws. An
// object with a UI rectangle scales about that rectangle's centre; one without about
// the centre of the rectangle its children are laid out in, or rootPivot when there is
// none (the screen's centre, or a world canvas's origin). z scale plays no part.
ScaleOnCanvas ElementScale(const engine::UIElement& element, engine::Vector2 rootPivot);

// Draws the UI model: images and panels as (rounded, when their sprite has no picture)
// rectangles of their colour or as their picture, filled images cut to their fill,
// sliders and toggles with their state, texts through SDL_ttf. Screen canvases go on
// top of everything in logical screen pixels; world-space canvases are drawn inside
// the 3D scene, where a canvas object's transform places its rectangles and its scale
// turns their pixels into world units (a scale of 0.01 makes 100 pixels one metre).
// An element is drawn scaled by the x and y scale of its object and of the objects
// above it up to its canvas, each about the centre of its own rectangle (see
// ElementScale); a zero scale hides it. The scale is the drawing's alone: layout and
// pointer hits keep the unscaled rectangles.
// Needs TTF_Init and a current OpenGL context.
class UiRenderer {
public:
    UiRenderer(std::filesystem::path defaultFont, std::filesystem::path assetsDir);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Resets the counts below; once per drawn frame, before the draws.
    void BeginFrame() {
        drawnTexts_ = 0;
        drawnRects_ = 0;
    }
    // Screen canvases, drawn in the bound viewport that shows the logical screen.
    void DrawScreen(int logicalWidth, int logicalHeight, float windowPixelsPerLogical);
    // World canvases, depth-tested against the scene just drawn.
    void DrawWorld(const engine::Matrix4& viewProjection, WorldMatrices& world, const Viewport& viewport);
    // Releases texts not drawn lately; once per drawn frame.
    void EndFrame() { texts_.EndFrame(); }

    int drawnTexts() const { return drawnTexts_; }
    int drawnRects() const { return drawnRects_; }

private:
    struct Target {
        engine::Matrix4 matrix;  // UI units to clip space
        float pixelsPerUnit;     // window pixels per UI unit, for text sizes
        bool snap;               // align texts to window pixels (screen canvases)
    };
    // The target with the element's scale applied; null when the scale hides it.
    static std::optional<Target> WithScale(const Target& target, const engine::UIElement& element,
                                        engine::Vector2 rootPivot);
    void DrawElement(engine::UIElement& element, const Target& target);
    void DrawText(const engine::Text& text, const engine::Rect& r, const Target& target);
    void DrawImage(const engine::Image& image, const engine::Rect& r, engine::Color tint, const Target& target);
    // A rectangle of one colour, with corners rounded by radius (UI units).
    void Rect(const engine::Rect& r, engine::Color color, float radius, const Target& target);
    void Textured(const engine::Rect& r, GLuint texture, float u1, engine::Color color, const Target& target);
    GLuint Sprite(const std::string& name);
    std::filesystem::path FontFile(const std::string& resource);

    GlProgram program_;
    GLuint vao_ = 0, vbo_ = 0;
    GLint uMatrix_, uRect_, uUv_, uColor_, uRadius_, uTextured_, uTexture_;
    TextCache texts_;
    std::filesystem::path assetsDir_;
    std::map<std::string, GLuint> sprites_;  // 0: no picture
    std::map<std::string, std::filesystem::path> fonts_;
    int drawnTexts_ = 0;
    int drawnRects_ = 0;
};

}  // namespace front::window
