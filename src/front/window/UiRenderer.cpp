/*
 * Draws UI elements as flat quads with one shader program and one shared unit square. DrawScreen
 * and DrawWorld bind both, set the blend and depth state and walk the engine's draw list, giving
 * each element a Target with its matrix and text scale. WithScale then folds in the transform
 * scales or drops the element, DrawElement chooses by type, and the drawing ends in Rect or
 * Textured, which set the uniforms and draw six vertices. Pictures and font paths are looked up
 * once per name and kept, misses included.
 */
#include "front/window/UiRenderer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>

#include "engine/Console.h"
#include "engine/Resources.h"
#include "front/window/GlProgram.h"
#include "front/window/SceneRenderer.h"
#include "front/window/SpriteStyle.h"

namespace front::window {

namespace {

using engine::Color;
using engine::Matrix4;
using engine::Vector3;

// The unit square is stretched to uRect here, so one vertex buffer serves rectangles of any size.
// vLocal carries the offset from the centre to the fragment stage: the top-right corner of a 100 x
// 40 rectangle gets (50, 20).
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;  // 0..1
uniform mat4 uMatrix;
uniform vec4 uRect;  // x, y, width, height in UI units
uniform vec4 uUv;    // u, v at the bottom-left corner, u, v at the top-right one
out vec2 vUv;
out vec2 vLocal;     // UI units from the rectangle's centre
void main() {
    vUv = mix(uUv.xy, uUv.zw, aCorner);
    vLocal = (aCorner - 0.5) * uRect.zw;
    gl_Position = uMatrix * vec4(uRect.xy + aCorner * uRect.zw, 0.0, 1.0);
}
)";

// d is the distance to the rounded outline, negative inside. For 100 x 40 with radius 10, the
// corner (50, 20) gives q = (10, 10) and d = 14.14 - 10 = 4.14, so it is cut away. Dividing by
// fwidth turns d into screen pixels, which keeps the soft edge about one pixel wide at any scale.
constexpr const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec2 vLocal;
uniform vec4 uRect;
uniform vec4 uColor;
uniform float uRadius;
uniform bool uTextured;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    vec4 c = uColor;
    if (uTextured) c *= texture(uTexture, vUv);
    if (uRadius > 0.0) {
        vec2 q = abs(vLocal) - (uRect.zw * 0.5 - vec2(uRadius));
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - uRadius;
        c.a *= clamp(0.5 - d / max(fwidth(d), 1e-4), 0.0, 1.0);
    }
    if (c.a <= 0.0) discard;
    fragColor = c;
}
)";

// Alpha is left alone, so a darker shade does not also become more see-through.
Color Scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Color Times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
bool NearlyWhite(Color c) { return c.r > 0.98f && c.g > 0.98f && c.b > 0.98f; }

// Tints of a control's state, so a held or disabled button reads as such.
Color StateTint(const engine::Selectable& s) {
    // Tested before the press, so a disabled control looks disabled even while it is held.
    if (!s.interactable) return {0.78f, 0.78f, 0.78f, 0.5f};
    if (s.isPressed()) return {0.78f, 0.78f, 0.78f, 1};
    return {1, 1, 1, 1};
}

// Null when the object carries no UI element; ElementScale uses that to look further up for a
// pivot.
const engine::UIElement* RectOf(const engine::GameObject* go) { return go->GetComponent<engine::UIElement>(); }

}  // namespace

// Composes the scales from the element's own object upward, innermost first, stopping before the
// canvas object. Without a canvas the walk goes on to the root.
ScaleOnCanvas ElementScale(const engine::UIElement& element, engine::Vector2 rootPivot) {
    ScaleOnCanvas total;
    const engine::GameObject* self = element.gameObject();
    if (self == nullptr) return total;
    const engine::Canvas* canvas = element.canvas();
    const engine::GameObject* stop = canvas != nullptr ? canvas->gameObject() : nullptr;
    for (const engine::Transform* t = self->transform(); t != nullptr && t->gameObject() != stop; t = t->parent()) {
        const Vector3 s = t->localScale();
        // A scale of 1 leaves the total as it is about any pivot, so the pivot search is skipped.
        if (s.x == 1 && s.y == 1) continue;
        engine::Vector2 pivot = rootPivot;
        if (const engine::UIElement* own = RectOf(t->gameObject())) {
            // The unscaled layout rectangle is right here: scales further up are applied in later
            // rounds and carry this pivot along with the rest.
            pivot = own->screenRect().center();
        } else {
            for (const engine::Transform* up = t->parent(); up != nullptr; up = up->parent()) {
                if (const engine::UIElement* above = RectOf(up->gameObject())) {
                    pivot = above->screenRect().center();
                    break;
                }
            }
        }
        // Applied after the scales below it: p -> s (total(p) - pivot) + pivot.
        total.sx *= s.x;
        total.sy *= s.y;
        // Scaling by 2 about x = 100 from the identity gives ox = 2 * (0 - 100) + 100 = -100 and
        // sx = 2: x = 100 stays put and 110 goes to 120. The old offset has to be scaled too, or
        // the pivots of inner objects would drift.
        total.ox = s.x * (total.ox - pivot.x) + pivot.x;
        total.oy = s.y * (total.oy - pivot.y) + pivot.y;
    }
    return total;
}

std::optional<UiRenderer::Target> UiRenderer::WithScale(const Target& target, const engine::UIElement& element,
                                                     engine::Vector2 rootPivot) {
    const ScaleOnCanvas k = ElementScale(element, rootPivot);
    // An unscaled element keeps the target as it is, snap included, so its text stays on whole
    // window pixels.
    if (k == ScaleOnCanvas{}) return target;
    const float most = std::max(std::abs(k.sx), std::abs(k.sy));
    // Written as a negated "greater than" so that NaN is refused too, since every such comparison
    // with NaN is false. Negative scales pass and mirror the element.
    if (!(std::abs(k.sx) > 1e-6f && std::abs(k.sy) > 1e-6f) || !std::isfinite(most) || !std::isfinite(k.ox) ||
        !std::isfinite(k.oy)) {
        return std::nullopt;
    }
    // Only scale and offset are set, so the other entries must start as the identity. The matrix
    // goes on the right of the target's, which scales points in UI units before they are taken to
    // clip space.
    Matrix4 m;
    m(0, 0) = k.sx;
    m(1, 1) = k.sy;
    m(0, 3) = k.ox;
    m(1, 3) = k.oy;
    // Texts are rasterised for the size they appear at. A scaled text is no longer on
    // whole window pixels, and one being animated would be rasterised anew each frame:
    // it takes the world-space way, a few sizes stretched to fit, none of them huge.
    return Target{target.matrix * m, std::clamp(target.pixelsPerUnit * most, 0.05f, 8.0f), false};
}

UiRenderer::UiRenderer(std::filesystem::path defaultFont, std::filesystem::path assetsDir)
    : program_(kVertex, kFragment, "ui"), texts_(std::move(defaultFont)), assetsDir_(std::move(assetsDir)) {
    // These names must match the uniforms declared in the two shaders above.
    uMatrix_ = program_.Uniform("uMatrix");
    uRect_ = program_.Uniform("uRect");
    uUv_ = program_.Uniform("uUv");
    uColor_ = program_.Uniform("uColor");
    uRadius_ = program_.Uniform("uRadius");
    uTextured_ = program_.Uniform("uTextured");
    uTexture_ = program_.Uniform("uTexture");
    // Two triangles covering the unit square, six corners in all, matching the count in the draw
    // calls.
    const float corners[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // This stores the buffer and layout in the vertex array, so the draw passes need to bind only
    // vao_.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindVertexArray(0);
}

// Needs the OpenGL context still current, for these calls and for the members destroyed after
// them. An entry of 0 records a name without a picture and owns no texture.
UiRenderer::~UiRenderer() {
    for (auto& [name, texture] : sprites_) {
        if (texture != 0) glDeleteTextures(1, &texture);
    }
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
}

// Returns 0 when there is no usable picture. That result is stored as well, so a missing or
// unreadable file is not searched for, or warned about, on each frame; a file added later is not
// noticed.
GLuint UiRenderer::Sprite(const std::string& name) {
    if (auto it = sprites_.find(name); it != sprites_.end()) return it->second;
    GLuint texture = 0;
    auto file = engine::Resources::IsValidName(name) ? engine::Resources::Locate(name) : std::nullopt;
    if (file && file->extension() == ".png") {
        if (SDL_Surface* loaded = IMG_Load(file->string().c_str())) {
            // Brings palette, RGB and other layouts to four bytes per pixel in R, G, B, A order,
            // the one form handed to the upload.
            if (SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0)) {
                texture = UploadRgbaTexture(rgba);
                SDL_FreeSurface(rgba);
            }
            SDL_FreeSurface(loaded);
        } else {
            engine::Console::Warning("Cannot read the picture " + file->string() + ": " + IMG_GetError());
        }
    }
    sprites_[name] = texture;
    return texture;
}

// An empty path means no usable font, and TextCache then takes its default font. Misses are
// remembered like those of Sprite.
std::filesystem::path UiRenderer::FontFile(const std::string& resource) {
    if (resource.empty()) return {};
    if (auto it = fonts_.find(resource); it != fonts_.end()) return it->second;
    std::filesystem::path path;
    if (engine::Resources::IsValidName(resource)) {
        if (auto file = engine::Resources::Locate(resource); file && file->extension() == ".ttf") path = *file;
    }
    fonts_[resource] = path;
    return path;
}

// Expects program_ in use and vao_ bound by the calling pass. Invisible or empty rectangles are
// neither drawn nor counted.
void UiRenderer::Rect(const engine::Rect& r, Color color, float radius, const Target& target) {
    if (color.a <= 0 || r.width <= 0 || r.height <= 0) return;
    glUniformMatrix4fv(uMatrix_, 1, GL_FALSE, target.matrix.data());
    glUniform4f(uRect_, r.x, r.y, r.width, r.height);
    glUniform4f(uUv_, 0, 0, 1, 1);
    glUniform4f(uColor_, color.r, color.g, color.b, color.a);
    // A radius beyond half the shorter side would turn the shader's inner box inside out. A 200 x
    // 20 rectangle asked for 50 gets 10, which makes it a pill.
    glUniform1f(uRadius_, std::min(radius, std::min(r.width, r.height) * 0.5f));
    glUniform1i(uTextured_, 0);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++drawnRects_;
}

// u1 is the share of the picture's width to show, from its left edge. The caller narrows r by the
// same share, so the picture is cut rather than squeezed.
void UiRenderer::Textured(const engine::Rect& r, GLuint texture, float u1, Color color, const Target& target) {
    if (color.a <= 0 || r.width <= 0 || r.height <= 0) return;
    glUniformMatrix4fv(uMatrix_, 1, GL_FALSE, target.matrix.data());
    glUniform4f(uRect_, r.x, r.y, r.width, r.height);
    // Pictures come top row first; UI units grow upward.
    glUniform4f(uUv_, 0, 1, u1, 0);
    glUniform4f(uColor_, color.r, color.g, color.b, color.a);
    // Uniforms keep their values between draws, so the radius left by an earlier Rect has to be
    // cleared.
    glUniform1f(uRadius_, 0);
    glUniform1i(uTextured_, 1);
    // Unit 0 is the one both passes assign to uTexture.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++drawnRects_;
}

void UiRenderer::DrawImage(const engine::Image& image, const engine::Rect& full, Color tint, const Target& target) {
    engine::Rect r = full;
    const float fill = image.type == engine::ImageType::Filled ? image.fillAmount() : 1.0f;
    // Cuts from the right, keeping the left edge. At fill 0 the width is 0 and nothing is drawn.
    r.width *= fill;
    const Color color = Times(image.color, tint);
    if (image.sprite.empty()) {
        Rect(r, color, 0, target);
        return;
    }
    if (GLuint texture = Sprite(image.sprite)) {
        Textured(r, texture, fill, color, target);
        return;
    }
    // No picture: the name's look, unless the scene gave the image a colour of its own.
    const SpriteLook look = SpriteStyle::ForName(image.sprite);
    // A white image takes the look's colour but still applies its own alpha, so fading it works
    // without a picture as well.
    Color c = NearlyWhite(image.color) ? Times(look.color, Color{1, 1, 1, image.color.a}) : image.color;
    c = Times(c, tint);
    // The radius comes from the full size, so corners keep their shape as the fill shrinks. With a
    // share of 0.2, a 100 x 40 image has radius 8 until the filled part is under 16 wide, where
    // Rect starts to reduce it.
    Rect(r, c, look.cornerShare * std::min(full.width, full.height), target);
}

void UiRenderer::DrawText(const engine::Text& text, const engine::Rect& r, const Target& target) {
    using A = engine::TextAlignment;
    const A a = text.alignment;
    const bool left = a == A::UpperLeft || a == A::MiddleLeft || a == A::LowerLeft;
    const bool right = a == A::UpperRight || a == A::MiddleRight || a == A::LowerRight;
    const bool upper = a == A::UpperLeft || a == A::UpperCenter || a == A::UpperRight;
    const bool lower = a == A::LowerLeft || a == A::LowerCenter || a == A::LowerRight;
    int pixelSize = static_cast<int>(std::lround(static_cast<float>(text.fontSize) * target.pixelsPerUnit));
    // The size goes up to the next multiple of 4 and is at least 8: 5 becomes 8, 13 becomes 16, 17
    // becomes 20.
    if (!target.snap) {
        // A world-space text changes size on screen as the camera moves: rasterise it at
        // a few sizes only, so the cache is not refilled every frame.
        pixelSize = std::max(8, (pixelSize + 3) / 4 * 4);
    }
    // The font size needs its own test: in the world a size of 0 has just been raised to 8 pixels,
    // and unitsPerPixel would come out as 0 and be divided by below.
    if (pixelSize < 3 || text.fontSize <= 0) return;  // too small to read and to rasterise
    // UI units per texel: on the screen one texel is one window pixel; in the world the
    // glyphs keep the text's size whatever size they were rasterised at.
    const float unitsPerPixel = target.snap ? 1.0f / target.pixelsPerUnit
                                            : static_cast<float>(text.fontSize) / static_cast<float>(pixelSize);
    // The wrap width is in texels. In the world, font size 20 rasterised at 32 gives 0.625 units
    // per texel, so a rectangle 200 wide wraps at 320.
    const int wrap = static_cast<int>(std::floor(r.width / unitsPerPixel));
    const TextAlign align = left ? TextAlign::Left : right ? TextAlign::Right : TextAlign::Center;
    if (text.bestFit && target.snap) {
        // Only on screen canvases: there a texel is a window pixel, so a smaller raster
        // is a smaller text (in the world the raster size does not change the text's).
        const int height = static_cast<int>(std::floor(r.height / unitsPerPixel));
        const int minSize = static_cast<int>(std::lround(static_cast<float>(text.minFontSize) * target.pixelsPerUnit));
        // Sizes are measured unwrapped, and each one tried is rendered into the cache.
        // unitsPerPixel stays valid after the change because on a snapped target it does not
        // depend on pixelSize. A null text measures 0 x 0 and so fits at once.
        pixelSize = TextCache::FitPixelSize(pixelSize, std::max(minSize, 3), std::max(wrap, 1), std::max(height, 1),
                                            [&](int size) -> std::pair<int, int> {
                                                const TextTexture* t =
                                                    texts_.Get(text.text, FontFile(text.font), size, 0, align);
                                                return t ? std::pair{t->width, t->height} : std::pair{0, 0};
                                            });
    }
    const TextTexture* tex = texts_.Get(text.text, FontFile(text.font), pixelSize, std::max(wrap, 0), align);
    if (tex == nullptr) return;
    const float w = static_cast<float>(tex->width) * unitsPerPixel;
    const float h = static_cast<float>(tex->height) * unitsPerPixel;
    // A text larger than its rectangle is not cut. Centred, it sticks out equally on both sides:
    // 120 in a width of 100 starts 10 to the left.
    float x = left ? r.x : right ? r.x + r.width - w : r.x + (r.width - w) * 0.5f;
    float y = upper ? r.y + r.height - h : lower ? r.y : r.y + (r.height - h) * 0.5f;
    if (target.snap) {
        // Glyphs were rasterised for window pixels: put them on whole ones, unblurred.
        x = std::round(x * target.pixelsPerUnit) / target.pixelsPerUnit;
        y = std::round(y * target.pixelsPerUnit) / target.pixelsPerUnit;
    }
    Textured({x, y, w, h}, tex->texture, 1, text.color, target);
    ++drawnTexts_;
}

// The order of the casts matters. Sliders and toggles are also selectables, and a selectable is
// also an image, so testing a wider type first would lose the track, handle or check mark.
void UiRenderer::DrawElement(engine::UIElement& element, const Target& target) {
    const engine::Rect r = element.screenRect();
    if (auto* text = dynamic_cast<engine::Text*>(&element)) {
        DrawText(*text, r, target);
        return;
    }
    if (auto* slider = dynamic_cast<engine::Slider*>(&element)) {
        // A track in a darker shade, the filled part in the colour, a round handle.
        const Color tint = StateTint(*slider);
        const Color base = Times(slider->color, tint);
        const float t = slider->normalizedValue();
        const float radius = r.height * 0.5f;
        Rect(r, Scaled(base, 0.45f), radius, target);
        Rect({r.x, r.y, r.width * t, r.height}, base, radius, target);
        const float knob = r.height * 1.3f;
        // The handle is centred on the end of the fill and overhangs the track. With a height of
        // 20 it is 26 across, reaching 3 above and below, and 13 past the end at either extreme.
        Rect({r.x + r.width * t - knob * 0.5f, r.y + (r.height - knob) * 0.5f, knob, knob},
             Times(Color{1, 1, 1, 1}, tint), knob * 0.5f, target);
        return;
    }
    if (auto* toggle = dynamic_cast<engine::Toggle*>(&element)) {
        const Color tint = StateTint(*toggle);
        DrawImage(*toggle, r, tint, target);
        if (toggle->isOn()) {
            // The mark is half the shorter side, with an equal margin around it: a 40 x 40 toggle
            // gets a mark of 20 at x offset 10, and a 120 x 40 one has it at 120 - 20 - 10 = 90.
            const float side = std::min(r.width, r.height) * 0.5f;
            const float inset = (std::min(r.width, r.height) - side) * 0.5f;
            // A wide switch carries its label across the middle: the mark goes to its end.
            const float x = r.width > 2 * r.height ? r.x + r.width - side - inset : r.x + (r.width - side) * 0.5f;
            Rect({x, r.y + (r.height - side) * 0.5f, side, side},
                 Times(Color{0.15f, 0.15f, 0.15f, 1}, tint), side * 0.2f, target);
        }
        return;
    }
    if (auto* selectable = dynamic_cast<engine::Selectable*>(&element)) {
        DrawImage(*selectable, r, StateTint(*selectable), target);
        return;
    }
    if (auto* image = dynamic_cast<engine::Image*>(&element)) {
        DrawImage(*image, r, {1, 1, 1, 1}, target);
        return;
    }
    // Other graphics become a plain rectangle; an element that is no Graphic draws nothing.
    if (auto* graphic = dynamic_cast<engine::Graphic*>(&element)) Rect(r, graphic->color, 0, target);
}

void UiRenderer::DrawScreen(int logicalWidth, int logicalHeight, float windowPixelsPerLogical) {
    const auto elements = engine::UI::DrawList(engine::RenderMode::Screen);
    if (elements.empty()) return;
    Matrix4 ortho;  // logical pixels, origin bottom-left, to clip space
    // Maps 0..width to -1..1: at a width of 1280, x = 640 lands on 0.
    ortho(0, 0) = 2.0f / static_cast<float>(logicalWidth);
    ortho(1, 1) = 2.0f / static_cast<float>(logicalHeight);
    ortho(0, 3) = -1;
    ortho(1, 3) = -1;
    const Target target{ortho, windowPixelsPerLogical, true};
    program_.Use();
    glUniform1i(uTexture_, 0);
    glBindVertexArray(vao_);
    // With no depth test, the list order alone decides what covers what.
    glDisable(GL_DEPTH_TEST);
    // A negative scale reverses the winding of the triangles, and culling could then drop a
    // mirrored element.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque target stays opaque: 0.5 over 1 gives 0.5 + 0.5
    // = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const engine::Vector2 middle{static_cast<float>(logicalWidth) * 0.5f, static_cast<float>(logicalHeight) * 0.5f};
    for (engine::UIElement* e : elements) {
        if (auto scaled = WithScale(target, *e, middle)) DrawElement(*e, *scaled);
    }
    glBindVertexArray(0);
}

void UiRenderer::DrawWorld(const Matrix4& viewProjection, WorldMatrices& world, const Viewport& viewport) {
    const auto elements = engine::UI::DrawList(engine::RenderMode::World);
    if (elements.empty()) return;
    program_.Use();
    glUniform1i(uTexture_, 0);
    glBindVertexArray(vao_);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Elements are tested against the scene but leave no depth of their own, so the overlapping,
    // see-through rectangles of a canvas blend in list order instead of hiding one another.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (engine::UIElement* e : elements) {
        engine::Canvas* canvas = e->canvas();
        if (canvas == nullptr) continue;
        const Matrix4 model = world.Of(canvas->transform());
        const Matrix4 toClip = viewProjection * model;
        // Window pixels per UI unit where the element stands, so its text is rasterised
        // at the size it appears.
        const engine::Vector2 c = e->screenRect().center();
        // Projects the element's centre and a point one unit to its right. Clip space spans 2
        // across the viewport, hence the 0.5: a step of 0.002 on a viewport 1000 wide is 1 pixel
        // per unit.
        const Vector3 p0 = toClip.MultiplyPoint({c.x, c.y, 0});
        const Vector3 p1 = toClip.MultiplyPoint({c.x + 1, c.y, 0});
        const float dx = (p1.x - p0.x) * 0.5f * static_cast<float>(viewport.width);
        const float dy = (p1.y - p0.y) * 0.5f * static_cast<float>(viewport.height);
        const float pixelsPerUnit = std::clamp(std::sqrt(dx * dx + dy * dy), 0.05f, 8.0f);
        // The clamp already turns infinity into 8 but lets NaN through, so this catches NaN.
        if (!std::isfinite(pixelsPerUnit)) continue;
        if (auto scaled = WithScale(Target{toClip, pixelsPerUnit, false}, *e, {0, 0})) DrawElement(*e, *scaled);
    }
    // Must be restored, since glClear obeys the depth mask and a later clear would leave the old
    // depth in place.
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

}  // namespace front::window
