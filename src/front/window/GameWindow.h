#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "front/window/FrameRenderer.h"
#include "front/window/Letterbox.h"

struct SDL_Window;

namespace front::window {

struct WindowSettings {
    // A portrait phone's shape at half its size, shrunk to fit smaller displays.
    int width = 540;
    int height = 960;
    // For pictures only: nothing appears on the display.
    bool hidden = false;
};

// The desktop window and its OpenGL 3.3 core context, with SDL_ttf and SDL_image
// started and a frame renderer on the context. One per process.
class GameWindow {
public:
    // Null, with the reason in `error`, when no window can be opened (no display, no
    // OpenGL 3.3, no font system).
    static std::unique_ptr<GameWindow> Open(const WindowSettings& settings, const std::filesystem::path& assetsDir,
                                            std::string* error);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    SDL_Window* sdlWindow() const { return window_; }
    FrameRenderer& renderer() { return *renderer_; }

    // Window size in the coordinates SDL reports pointer positions in.
    int width() const;
    int height() const;
    // The logical screen inside the window, for pointer positions.
    Letterbox PointerLetterbox() const;

    // Draws a frame at the window's drawable size and shows it.
    void DrawAndShow(bool showColliders);
    // The font texts use when they name none.
    static std::filesystem::path DefaultFont(const std::filesystem::path& assetsDir);

private:
    GameWindow() = default;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool ttf_ = false, img_ = false;
    std::unique_ptr<FrameRenderer> renderer_;
};

}  // namespace front::window
