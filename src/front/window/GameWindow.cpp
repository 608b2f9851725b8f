#include "front/window/GameWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cstdlib>

#include "engine/Screen.h"

namespace front::window {

namespace {
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}  // namespace

std::filesystem::path GameWindow::DefaultFont(const std::filesystem::path& assetsDir) {
    // A font shipped with the content wins over the system's.
    for (const char* name : {"Font.ttf", "font.ttf"}) {
        std::error_code ec;
        const auto candidate = assetsDir / "resources" / name;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return kSystemFont;
}

std::unique_ptr<GameWindow> GameWindow::Open(const WindowSettings& settings, const std::filesystem::path& assetsDir,
                                             std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<GameWindow> {
        if (error) *error = why;
        return nullptr;
    };
    // Without a display server SDL would go on to try the console's graphics devices,
    // which is not what a player on a server wants.
    const bool displayNamed = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
    if (!displayNamed) return fail("DISPLAY is not set");

    std::unique_ptr<GameWindow> w(new GameWindow());
    // A click that focuses the window is also a tap, as on a phone every touch counts.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL video: ") + SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // everything is drawn offscreen

    int width = std::max(settings.width, 64), height = std::max(settings.height, 64);
    SDL_Rect usable;
    if (!settings.hidden && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && height > usable.h) {
        // Keep the portrait shape on a display too short for the requested size.
        const double k = static_cast<double>(usable.h) * 0.92 / height;
        width = static_cast<int>(width * k);
        height = static_cast<int>(height * k);
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (settings.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    w->window_ = SDL_CreateWindow("Car Merge", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (w->window_ == nullptr) return fail(std::string("cannot create a window: ") + SDL_GetError());
    SDL_SetWindowMinimumSize(w->window_, 135, 240);
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (w->context_ == nullptr) return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(w->window_, static_cast<SDL_GLContext>(w->context_));
    // Pacing is ours (FramePacer); waiting for vertical blank would fight it, and a
    // virtual display has none.
    SDL_GL_SetSwapInterval(0);

    if (TTF_Init() != 0) return fail(std::string("SDL_ttf: ") + TTF_GetError());
    w->ttf_ = true;
    w->img_ = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;
    try {
        w->renderer_ = std::make_unique<FrameRenderer>(DefaultFont(assetsDir), assetsDir);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return w;
}

GameWindow::~GameWindow() {
    renderer_.reset();  // its GL objects go while the context is alive
    if (ttf_) TTF_Quit();
    if (img_) IMG_Quit();
    if (context_ != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    // SDL's video stays up until the process ends: quitting it closes the display
    // connection, which unloads the GL driver with its allocations still registered,
    // and leak checkers then report them against a module that is gone.
}

int GameWindow::width() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return w;
}

int GameWindow::height() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return h;
}

Letterbox GameWindow::PointerLetterbox() const {
    return Letterbox(width(), height(), engine::Screen::width(), engine::Screen::height());
}

void GameWindow::DrawAndShow(bool showColliders) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    renderer_->Draw(w, h, showColliders);
    renderer_->Present(w, h);
    SDL_GL_SwapWindow(window_);
}

}  // namespace front::window
