#include "front/window/WindowFrontEnd.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/Clock.h"
#include "engine/SceneManager.h"
#include "front/StopSignal.h"
#include "front/window/AudioPlayer.h"
#include "front/window/FramePacer.h"
#include "front/window/PointerBridge.h"
#include "platform/PeriodicTimer.h"

namespace front::window {

namespace {

constexpr double kFrameInterval = 1.0 / 60.0;

std::filesystem::path AssetsDir(const BootOptions& boot) {
    return boot.assetsDir.empty() ? GameSession::DefaultAssetsDir() : boot.assetsDir;
}

}  // namespace

RunResult WindowFrontEnd::Play(const PlayOptions& options, std::ostream& out, std::ostream& err) {
    RunResult result;
    const std::filesystem::path assets = AssetsDir(options.boot);
    auto window = GameWindow::Open(options.window, assets, &result.noWindowReason);
    if (!window) return result;
    result.windowOpened = true;

    // Sound first: sources that play on awake do so while the first scene loads.
    AudioPlayer audio(assets);
    engine::RealClock real;
    // Fixed steps, but on today's calendar: the records a player's runs send must carry
    // the real date and zone, and differ from launch to launch.
    engine::VirtualClock simulated(real.UtcNowMs(), real.UtcOffsetMinutes());
    // A played game's system timers run on real time, on threads of their own; headless
    // runs keep them on the engine clock so that they stay reproducible.
    platform::SetPeriodicTimerClock(platform::PeriodicTimerClock::Thread);
    struct EngineTimersAfterwards {
        ~EngineTimersAfterwards() { platform::SetPeriodicTimerClock(platform::PeriodicTimerClock::Engine); }
    } engineTimersAfterwards;
    GameSession session(simulated, options.boot);
    if (!session.Boot()) {
        err << "game: the build could not be started (see the errors above)\n";
        result.exitCode = 1;
        return result;
    }

    bool drawThisFrame = false, showColliders = false;
    std::int64_t framesDrawn = 0;
    // The engine's end of frame is where the front end draws: the frame's objects are
    // settled and the destroyed ones gone. Only the last step of a batch is drawn.
    session.app().AddHook(engine::FramePhase::EndOfFrame, [&] {
        if (!drawThisFrame) return;
        drawThisFrame = false;
        window->DrawAndShow(showColliders);
        ++framesDrawn;
    });

    PointerBridge pointer;
    FramePacer pacer(real.RealtimeSinceStartup(), options.step, kFrameInterval);
    bool running = true, redraw = true;
    int shots = 0;
    std::int64_t stepsRun = 0;
    // A run of fixed length ends on exactly its step count, however the last frames fell.
    const std::int64_t stepLimit =
        options.seconds > 0 ? std::max<std::int64_t>(1, std::llround(options.seconds / pacer.step())) : -1;
    while (running) {
        SDL_Event event;
        const Letterbox letterbox = window->PointerLetterbox();
        while (SDL_PollEvent(&event)) {
            if (pointer.Handle(event, letterbox)) continue;
            if (event.type == SDL_QUIT) {
                running = false;
            } else if (event.type == SDL_WINDOWEVENT) {
                const auto what = event.window.event;
                if (what == SDL_WINDOWEVENT_FOCUS_LOST || what == SDL_WINDOWEVENT_HIDDEN ||
                    what == SDL_WINDOWEVENT_MINIMIZED) {
                    pointer.Cancel();
                }
                // The game hears of the player leaving and coming back as a phone app would.
                if (what == SDL_WINDOWEVENT_FOCUS_LOST) session.app().SetFocus(false);
                if (what == SDL_WINDOWEVENT_MINIMIZED || what == SDL_WINDOWEVENT_HIDDEN) session.app().SetPaused(true);
                if (what == SDL_WINDOWEVENT_RESTORED || what == SDL_WINDOWEVENT_SHOWN) session.app().SetPaused(false);
                if (what == SDL_WINDOWEVENT_FOCUS_GAINED) session.app().SetFocus(true);
                if (what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_EXPOSED) redraw = true;
            } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
                if (event.key.keysym.sym == SDLK_F1) {
                    showColliders = !showColliders;
                    redraw = true;
                } else if (event.key.keysym.sym == SDLK_F12) {
                    const auto file = std::filesystem::current_path() / fmt::format("screenshot-{}.png", ++shots);
                    std::string why;
                    if (FrameRenderer::SavePng(window->renderer().Read(), file, &why)) {
                        out << "game: saved " << file.string() << "\n";
                    } else {
                        err << "game: cannot save " << file.string() << ": " << why << "\n";
                    }
                }
            }
        }
        if (StopRequested()) {
            err << "game: stopped by signal " << StopSignal() << "\n";
            running = false;
        }
        if (!running) break;

        std::int64_t steps = pacer.StepsDue(real.RealtimeSinceStartup());
        if (stepLimit > 0) steps = std::min(steps, stepLimit - stepsRun);
        for (std::int64_t i = 0; i < steps && !session.app().IsQuitting(); ++i) {
            simulated.Advance(pacer.step());
            drawThisFrame = i == steps - 1;
            session.app().RunFrame();
            ++stepsRun;
        }
        if (steps > 0) redraw = false;
        if (redraw) {
            // Nothing new to simulate, but the window needs its picture again.
            window->DrawAndShow(showColliders);
            ++framesDrawn;
            redraw = false;
        }
        if (session.app().IsQuitting()) break;
        if (stepLimit > 0 && stepsRun >= stepLimit) break;

        const double now = real.RealtimeSinceStartup();
        const double next = pacer.NextFrameTime(now);
        if (next > now) std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
    }
    const double elapsed = real.RealtimeSinceStartup();
    out << fmt::format("window run: {:.2f} s simulated in {} steps, {} frames drawn in {:.2f} s ({:.1f} per second){}, "
                       "scene '{}'\n",
                       static_cast<double>(stepsRun) * pacer.step(), stepsRun, framesDrawn, elapsed,
                       elapsed > 0 ? static_cast<double>(framesDrawn) / elapsed : 0.0,
                       pacer.dropped() >= 0.005 ? fmt::format(", {:.2f} s of stalls skipped", pacer.dropped()) : "",
                       engine::SceneManager::Instance().activeSceneName());
    session.Shutdown();
    return result;
}

RunResult WindowFrontEnd::Screenshot(const ScreenshotOptions& options, std::ostream& out, std::ostream& err) {
    RunResult result;
    WindowSettings settings;
    settings.hidden = true;
    settings.width = 64;  // the picture is drawn offscreen at its own size
    settings.height = 64;
    auto window = GameWindow::Open(settings, AssetsDir(options.run.boot), &result.noWindowReason);
    if (!window) return result;
    result.windowOpened = true;

    // The run is a headless run, frame for frame; the picture is drawn once, of the
    // state the run ends in, as the last session quits. A script that relaunches
    // draws at each quit and the last picture wins.
    std::optional<Picture> picture;
    FrameStats stats;
    std::string sceneName;
    std::ostringstream quiet;
    HeadlessDriver driver(options.run, options.run.trace ? out : quiet, err);
    driver.onBoot = [&](GameSession& session) {
        session.app().OnQuit.Add([&] {
            window->renderer().Draw(options.width, options.height, false);
            picture = window->renderer().Read();
            stats = window->renderer().stats();
            sceneName = engine::SceneManager::Instance().activeSceneName();
        });
    };
    const int rc = driver.Run();
    if (rc != 0) {
        result.exitCode = rc;
        return result;
    }
    if (!picture) {
        err << "game: the run ended before anything was drawn\n";
        result.exitCode = 1;
        return result;
    }
    std::string why;
    if (!FrameRenderer::SavePng(*picture, options.file, &why)) {
        err << "game: cannot write " << options.file.string() << ": " << why << "\n";
        result.exitCode = 1;
        return result;
    }
    out << fmt::format("screenshot: {} ({} x {}): {} shapes, {} texts, {} rectangles{}; scene '{}'\n",
                       options.file.string(), picture->width, picture->height, stats.shapes, stats.texts, stats.rects,
                       stats.backdropBlurred ? ", the scene blurred" : "", sceneName);
    return result;
}

}  // namespace front::window
