/*
 * Draws a whole game frame offscreen and hands it on to the window or to a picture. Draw paints
 * the bars, the sky, the 3D scene, the optional blur and the screen UI into a multisampled
 * framebuffer, then resolves it into a single-sampled one. Present and Read take their pixels from
 * that resolved copy, so Draw has to come first. Resize keeps both framebuffers at the same size,
 * which the resolve and the blur rely on.
 */
#include "front/window/FrameRenderer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/Camera.h"
#include "engine/PostProcessVolume.h"
#include "engine/Screen.h"
#include "engine/Skybox.h"
#include "front/window/BackdropBlur.h"
#include "front/window/RenderStyle.h"
#include "front/window/SceneRenderer.h"
#include "front/window/UiRenderer.h"

namespace front::window {

namespace {

// The volume's depth of field stands for the popup backdrop: the game switches it on
// while a popup is shown. Its focus distance is not used, the whole scene goes soft.
bool DepthOfFieldActive(engine::Camera& camera) {
    // A missing volume, a disabled one or one without depth of field all count as off.
    engine::PostProcessVolume* volume = camera.GetComponent<engine::PostProcessVolume>();
    if (volume == nullptr || !volume->enabled()) return false;
    const engine::DepthOfField* dof = volume->GetDepthOfField();
    return dof != nullptr && dof->active;
}

}  // namespace

FrameRenderer::FrameRenderer(std::filesystem::path defaultFont, std::filesystem::path assetsDir)
    : scene_(std::make_unique<SceneRenderer>()),
      ui_(std::make_unique<UiRenderer>(std::move(defaultFont), std::move(assetsDir))),
      blur_(std::make_unique<BackdropBlur>()) {}

// The helpers are destroyed first and the frame's own GL objects after them, all while the context
// must still be current.
FrameRenderer::~FrameRenderer() {
    blur_.reset();
    ui_.reset();
    scene_.reset();
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (color_ != 0) glDeleteRenderbuffers(1, &color_);
    if (depth_ != 0) glDeleteRenderbuffers(1, &depth_);
    if (resolved_ != 0) glDeleteFramebuffers(1, &resolved_);
    if (resolvedColor_ != 0) glDeleteRenderbuffers(1, &resolvedColor_);
}

// The GL names are made once; later size changes only replace the storage behind them.
void FrameRenderer::Resize(int width, int height) {
    if (width == width_ && height == height_ && framebuffer_ != 0) return;
    if (framebuffer_ == 0) {
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(1, &color_);
        glGenRenderbuffers(1, &depth_);
        glGenFramebuffers(1, &resolved_);
        glGenRenderbuffers(1, &resolvedColor_);
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        // Four samples, or fewer where the driver's limit is lower. Colour and depth share the
        // count, as a framebuffer with mixed counts is not complete.
        samples_ = std::min(4, static_cast<int>(most));
    }
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // The status check looks at whichever framebuffer is bound, so each one is asked right after
    // its attachments are set.
    const bool drawComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindRenderbuffer(GL_RENDERBUFFER, resolvedColor_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, resolved_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolvedColor_);
    const bool readComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!drawComplete || !readComplete) {
        throw std::runtime_error("the offscreen frame of " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels is not complete");
    }
    width_ = width;
    height_ = height;
}

// Expects the scissor test to be on, since the scissor box alone limits each clear, and leaves
// that box on the topmost band.
void FrameRenderer::ClearSky(const Viewport& vp) {
    // The scene's sky colours, "_Color1" overhead fading to "_Color2" at the bottom, in
    // bands: a gradient without a shader of its own, cheap on the software renderer.
    // A camera set to clear to a solid colour (the boot scene's, which has no sky) gets it.
    const engine::Camera* camera = engine::Camera::main();
    if (camera != nullptr && camera->clearFlags == engine::CameraClearFlags::SolidColor) {
        const engine::Color c = camera->backgroundColor;
        glClearColor(c.r, c.g, c.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const engine::SkyMaterial* sky = engine::Skybox::SceneMaterial();
    // Without a sky material both ends are the same colour, so the bands come out as one flat
    // fill.
    const engine::Color top = sky ? sky->GetColor("_Color1") : RenderStyle::kSky;
    const engine::Color bottom = sky ? sky->GetColor("_Color2") : RenderStyle::kSky;
    constexpr int kBands = 24;
    for (int i = 0; i < kBands; ++i) {
        // Each band's top is computed just like the next one's bottom, so rounding leaves no gaps:
        // a height of 100 gives 0 to 4, 4 to 8 and, last, 95 to 100.
        const int y0 = vp.y + vp.height * i / kBands, y1 = vp.y + vp.height * (i + 1) / kBands;
        // Rows count upwards in OpenGL, so band 0 is the lowest. The colour is taken at the band's
        // middle, from about 0.02 to 0.98 of the way to the top colour.
        const engine::Color c = engine::Color::Lerp(bottom, top, (static_cast<float>(i) + 0.5f) / kBands);
        glScissor(vp.x, y0, vp.width, y1 - y0);
        glClearColor(c.r, c.g, c.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

void FrameRenderer::Draw(int width, int height, bool showColliders) {
    // A window without area still gets a 1 x 1 frame, as storage of size zero would leave the
    // framebuffer incomplete.
    Resize(std::max(width, 1), std::max(height, 1));
    const int logicalWidth = engine::Screen::width(), logicalHeight = engine::Screen::height();
    letterbox_ = Letterbox(width_, height_, logicalWidth, logicalHeight);
    const Viewport& vp = letterbox_.viewport();

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Clears obey the scissor, so it goes off to let the bars' colour reach the whole frame.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width_, height_);
    glClearColor(RenderStyle::kBars.r, RenderStyle::kBars.g, RenderStyle::kBars.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(vp.x, vp.y, vp.width, vp.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp.x, vp.y, vp.width, vp.height);
    glClear(GL_DEPTH_BUFFER_BIT);
    ClearSky(vp);
    // ClearSky moved the scissor box; without this the scene would show only in the top band.
    glScissor(vp.x, vp.y, vp.width, vp.height);

    WorldMatrices world;
    ui_->BeginFrame();
    stats_ = {};
    // When the scene gives no view-projection, the world-space UI and the blur are skipped, but
    // the screen UI is still drawn.
    if (auto viewProjection = scene_->Draw(showColliders, world)) {
        ui_->DrawWorld(*viewProjection, world, vp);
        engine::Camera* camera = engine::Camera::main();
        if (camera != nullptr && DepthOfFieldActive(*camera)) {
            // This has to come after the world-space UI, which blurs along, and before the screen
            // UI, which stays sharp. The resolved framebuffer is free as scratch here because the
            // resolve at the end overwrites it.
            blur_->Apply(framebuffer_, resolved_, vp);
            // Apply turns the scissor test off, so it is set up again for the screen UI.
            glEnable(GL_SCISSOR_TEST);
            glScissor(vp.x, vp.y, vp.width, vp.height);
            stats_.backdropBlurred = true;
        }
    }
    ui_->DrawScreen(logicalWidth, logicalHeight, letterbox_.scale());
    ui_->EndFrame();
    // Blits obey the scissor of the framebuffer drawn to; left on, it would keep the bars out of
    // the resolved copy.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved_);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    stats_.shapes = scene_->drawnShapes();
    stats_.rects = ui_->drawnRects();
    stats_.texts = ui_->drawnTexts();
}

// Relies on the scissor test being off, as Draw leaves it.
void FrameRenderer::Present(int windowWidth, int windowHeight) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glClearColor(RenderStyle::kBars.r, RenderStyle::kBars.g, RenderStyle::kBars.b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The frame is drawn at the window's size; a resize between drawing and showing
    // scales it for one frame rather than showing garbage.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Returns tightly packed rows, three bytes a pixel, and waits for the drawing to finish.
Picture FrameRenderer::Read() const {
    Picture picture;
    picture.width = width_;
    picture.height = height_;
    const std::size_t row = static_cast<std::size_t>(width_) * 3;
    std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(height_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved_);
    // By default rows are padded to 4 bytes: a width of 5 takes 15 bytes but would be written as
    // 16, running past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    picture.rgb.resize(bottomUp.size());
    for (int y = 0; y < height_; ++y) {
        // OpenGL hands over the bottom row first, so row 0 of the picture comes from row height_ -
        // 1.
        std::memcpy(picture.rgb.data() + static_cast<std::size_t>(y) * row,
                    bottomUp.data() + static_cast<std::size_t>(height_ - 1 - y) * row, row);
    }
    return picture;
}

bool FrameRenderer::SavePng(const Picture& picture, const std::filesystem::path& file, std::string* error) {
    // The surface borrows the picture's pixels without copying them, so the picture must outlive
    // it, and freeing the surface leaves them alone. The cast only satisfies SDL's signature;
    // saving just reads.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(picture.rgb.data()), picture.width, picture.height, 24, picture.width * 3,
        SDL_PIXELFORMAT_RGB24);
    if (surface == nullptr) {
        if (error) *error = SDL_GetError();
        return false;
    }
    const int rc = IMG_SavePNG(surface, file.string().c_str());
    SDL_FreeSurface(surface);
    if (rc != 0) {
        if (error) *error = IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace front::window
