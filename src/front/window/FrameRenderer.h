#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "front/window/GlApi.h"
#include "front/window/Letterbox.h"

namespace front::window {

class BackdropBlur;
class SceneRenderer;
class UiRenderer;

// An RGB picture, top row first, as it would appear on the screen.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

struct FrameStats {
    int shapes = 0;
    int rects = 0;
    int texts = 0;
    bool backdropBlurred = false;  // the 3D scene is shown blurred behind the screen UI
};

// One drawn frame of the game: the 3D scene from its main camera, the world-space UI
// inside it and the screen UI on top, letterboxed into an offscreen framebuffer of
// the window's size (multisampled, for smooth box edges, then resolved). While the main
// camera's depth of field is on, the 3D scene (and the world-space UI in it) is blurred
// before the screen UI goes on top, sharp: the backdrop of a popup. Drawing
// offscreen keeps what a screenshot reads independent of what the window system does
// with the window (hidden, covered, off screen). Needs a current OpenGL 3.3 core
// context.
class FrameRenderer {
public:
    FrameRenderer(std::filesystem::path defaultFont, std::filesystem::path assetsDir);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Draws what the engine holds now into a frame of width x height pixels.
    void Draw(int width, int height, bool showColliders);
    // Copies the frame to the window's framebuffer (the caller swaps).
    void Present(int windowWidth, int windowHeight);
    Picture Read() const;
    const FrameStats& stats() const { return stats_; }
    // The letterbox of the last frame drawn.
    const Letterbox& letterbox() const { return letterbox_; }

    // False, with the reason in `error`, when the file cannot be written.
    static bool SavePng(const Picture& picture, const std::filesystem::path& file, std::string* error);

private:
    void Resize(int width, int height);
    void ClearSky(const Viewport& vp);

    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<UiRenderer> ui_;
    std::unique_ptr<BackdropBlur> blur_;
    GLuint framebuffer_ = 0, color_ = 0, depth_ = 0;  // drawn into, multisampled
    GLuint resolved_ = 0, resolvedColor_ = 0;         // read from
    int samples_ = 0;
    int width_ = 0, height_ = 0;
    Letterbox letterbox_{1, 1, 1, 1};
    FrameStats stats_;
};

}  // namespace front::window
