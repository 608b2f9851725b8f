/*
 * Plays the game without a window on a virtual clock, fed by script commands or by an automatic
 * player, and turns the outcome into an exit code. Both modes start with Launch, which builds a
 * clock and a session and attaches the trace listeners, then move on through Frame, one fixed step
 * at a time. A background command also moves the clock, by its whole gap at once. Quit requests
 * and time limits are looked at between frames, so a run ends on a frame boundary. PrintSummary
 * closes a launched run: it reports, shuts the session down and detaches the listeners.
 */
#include "front/headless/HeadlessDriver.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "Scripts/GameManager.h"
#include "engine/AudioSource.h"
#include "engine/Camera.h"
#include "engine/Console.h"
#include "engine/Input.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"
#include "front/StopSignal.h"
#include "front/headless/BotPlayer.h"
#include "platform/AdCallLog.h"

namespace front {

HeadlessDriver::HeadlessDriver(HeadlessOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err) {}

// Returns 2 when the script cannot be loaded, before anything is launched. Without a script file
// the command list stays empty, which the overload below takes as a plain timed run.
int HeadlessDriver::Run() {
    if (options_.bot) return RunBot();
    std::vector<ScriptCommand> commands;
    if (!options_.scriptFile.empty()) {
        ScriptParseResult parsed = LoadInputScript(options_.scriptFile);
        if (parsed.error) {
            err_ << "game: " << options_.scriptFile.string() << ": " << *parsed.error << "\n";
            return 2;
        }
        commands = std::move(parsed.commands);
    }
    return Run(commands);
}

// Serves the first launch and relaunches alike. The clock and session are new each time, while
// simulated_, frames_ and launches_ carry on, so trace times and the summary span all launches of
// a run.
bool HeadlessDriver::Launch() {
    // The old session was built on *clock_, so it is destroyed before the next line frees that
    // clock.
    session_.reset();
    clock_ = std::make_unique<engine::VirtualClock>();
    session_ = std::make_unique<GameSession>(*clock_, options_.boot);
    ++launches_;
    auto& scenes = engine::SceneManager::Instance();
    // A token of 0 means not subscribed. Removing the old listeners first keeps a relaunch from
    // printing each trace line twice, and the exchange to 0 keeps a token from being removed again
    // later.
    if (traceToken_ != 0) scenes.sceneLoaded.Remove(std::exchange(traceToken_, 0));
    if (eventToken_ != 0) QuorvaneCore::OnRequestQueued.Remove(std::exchange(eventToken_, 0));
    if (soundToken_ != 0) engine::AudioLog::OnEvent().Remove(std::exchange(soundToken_, 0));
    if (adToken_ != 0) platform::AdCallLog::OnEvent().Remove(std::exchange(adToken_, 0));
    // The listeners are attached before Boot, so events raised while booting are traced too.
    if (options_.trace) {
        adToken_ = platform::AdCallLog::OnEvent().Add([this](const platform::AdLogEntry& e) {
            if (!e.trace.empty()) out_ << fmt::format("[{:9.3f}] ad {}\n", simulated_, e.trace);
        });
        soundToken_ = engine::AudioLog::OnEvent().Add([this](const engine::AudioEvent& e) {
            using Kind = engine::AudioEvent::Kind;
            const char* what = e.kind == Kind::Play          ? "play"
                               : e.kind == Kind::PlayOneShot ? "one-shot"
                               : e.kind == Kind::Stop        ? "stop"
                               : e.kind == Kind::Pause       ? "pause"
                                                             : "resume";
            out_ << fmt::format("[{:9.3f}] sound {} {}{} volume {:.2f}\n", simulated_, what, e.clip,
                                e.loop && e.kind == Kind::Play ? " (loop)" : "", e.volume);
        });
        eventToken_ = QuorvaneCore::OnRequestQueued.Add([this](const QuorvaneRequest& request) {
            // Parsing with exceptions off gives a discarded value for malformed data. That is not
            // an object, so both fields print as "-" and tracing goes on.
            const auto body = nlohmann::json::parse(request.data, nullptr, false);
            auto text = [&](const char* key) {
                if (!body.is_object() || !body.contains(key)) return std::string("-");
                const auto& v = body[key];
                // Strings are printed without their quotes; other values in their JSON form, so a
                // level of 12 shows as 12.
                return v.is_string() ? v.get<std::string>() : v.dump();
            };
            out_ << fmt::format("[{:9.3f}] event {} {} level {}\n", simulated_, request.url, text("type"), text("level"));
        });
        traceToken_ = scenes.sceneLoaded.Add([this](const std::string& name, int index) {
            out_ << fmt::format("[{:9.3f}] scene {} ({})\n", simulated_, name, index);
        });
    }
    if (!session_->Boot()) {
        err_ << "game: the build could not be started (see the errors above)\n";
        return false;
    }
    if (onBoot) onBoot(*session_);
    return true;
}

// Does nothing once the app is quitting or the cap is reached, so Execute can call it several
// times in a row without checking. A call that meets a stop request quits the app and runs no
// frame.
void HeadlessDriver::Frame() {
    if (StopRequested() && !session_->app().IsQuitting()) {
        // Asked to stop from outside: end as a quit does, between frames.
        err_ << "game: stopped by signal " << StopSignal() << "\n";
        session_->app().Quit();
        return;
    }
    if (session_->app().IsQuitting() || capped_) return;
    // The half step absorbs rounding in the summed steps. With a cap of 1 s and steps of 1/60 s
    // the limit is about 0.9917: after 59 frames (0.9833) one more runs, after 60 the run is
    // capped, even if the sum falls a hair short of 1.
    if (capSeconds_ > 0 && simulated_ >= capSeconds_ - options_.step * 0.5) {
        capped_ = true;
        return;
    }
    // The clock moves before the frame, so the frame sees the new time. simulated_ follows
    // afterwards, so lines traced inside a frame carry the time at its start.
    clock_->Advance(options_.step);
    session_->app().RunFrame();
    simulated_ += options_.step;
    ++frames_;
}

// Rounds to whole frames: 0.1 s at 1/60 s per step gives 6, and 0 s gives none. The loop must test
// quitting and the cap itself, because Frame then returns without advancing simulated_ and the
// loop would never end.
void HeadlessDriver::RunSeconds(double seconds) {
    const double end = simulated_ + seconds - options_.step * 0.5;
    while (simulated_ < end && !session_->app().IsQuitting() && !capped_) Frame();
}

// Gives the centre of a UI element, or the position of another object projected through the main
// camera. The result is empty when the object or the camera is missing.
std::optional<engine::Vector2> HeadlessDriver::ScreenPositionOf(const std::string& objectName) {
    engine::GameObject* go = engine::SceneManager::Instance().Find(objectName);
    if (go == nullptr) return std::nullopt;
    if (auto* element = go->GetComponent<engine::UIElement>()) {
        return element->screenRect().center();
    }
    engine::Camera* camera = engine::Camera::main();
    if (camera == nullptr) return std::nullopt;
    const engine::Vector3 p = camera->WorldToScreenPoint(go->transform()->position());
    // A depth of zero or less is not in front of the camera, so its x and y are no usable screen
    // point.
    if (p.z <= 0) return std::nullopt;
    return engine::Vector2{p.x, p.y};
}

// Returns false to end the script: on quit, or when a relaunch fails to boot. A press or drag that
// cannot be done is a warning with its script line, and the script goes on.
bool HeadlessDriver::Execute(const ScriptCommand& c) {
    using Kind = ScriptCommand::Kind;
    auto warn = [&](const std::string& what) { err_ << "game: script line " << c.line << ": " << what << "\n"; };
    switch (c.kind) {
        case Kind::Tap:
            engine::Input::Tap({c.x, c.y});
            Frame();
            Frame();
            return true;
        case Kind::Press: {
            engine::GameObject* go = engine::SceneManager::Instance().Find(c.object);
            const auto* control = go != nullptr ? go->GetComponent<engine::Selectable>() : nullptr;
            // A visible but disabled control gets its own message and is not clicked. A missing
            // object, or one whose click is refused, falls to the general warning. The frame below
            // runs in every case.
            if (control != nullptr && control->IsVisible() && !control->IsInteractable()) {
                warn("'" + c.object + "' is disabled: the press does nothing");
            } else if (go == nullptr || !engine::UI::Click(go)) {
                warn("nothing to press named '" + c.object + "'");
            }
            Frame();
            return true;
        }
        case Kind::Drag: {
            // Both ends are looked up once, before the finger goes down, so the path does not
            // follow a target that moves during the drag. An empty targetObject means the target
            // is the point x, y.
            auto from = ScreenPositionOf(c.object);
            std::optional<engine::Vector2> to =
                c.targetObject.empty() ? std::optional<engine::Vector2>(engine::Vector2{c.x, c.y}) : ScreenPositionOf(c.targetObject);
            if (!from || !to) {
                warn("cannot drag '" + c.object + "' to " + (c.targetObject.empty() ? "that point" : "'" + c.targetObject + "'"));
                return true;
            }
            // A finger moves over a dozen frames, so drag handlers see a path, not a jump.
            constexpr int kSteps = 12;
            engine::Input::Press(*from);
            Frame();
            for (int i = 1; i <= kSteps; ++i) {
                // t runs from 1/12 to 1, so the last move lands on the target. A drag of 240
                // pixels advances 20 per frame.
                const float t = static_cast<float>(i) / kSteps;
                engine::Input::Move(*from + (*to - *from) * t);
                Frame();
            }
            engine::Input::Release();
            Frame();
            Frame();
            return true;
        }
        case Kind::Wait:
            RunSeconds(c.seconds);
            return true;
        case Kind::Background: {
            engine::Application& app = session_->app();
            app.EnterBackground();
            if (options_.trace) out_ << fmt::format("[{:9.3f}] background {:g} s\n", simulated_, c.seconds);
            // Away, nothing runs: the clock moves and the first frame back sees the gap.
            clock_->Advance(c.seconds);
            // Time away counts toward the cap. With a cap of 20 s, "background 30" takes the run
            // past it, and the Frame below marks it capped instead of running.
            simulated_ += c.seconds;
            app.ReturnFromBackground();
            Frame();
            return true;
        }
        case Kind::Quit:
            return false;
        case Kind::Relaunch:
            // The listeners are still attached here, so events raised by the shutdown are traced
            // before the relaunch line. Launch then replaces the session.
            session_->Shutdown();
            if (options_.trace) out_ << fmt::format("[{:9.3f}] relaunch\n", simulated_);
            return Launch();
    }
    return true;
}

// A cap of 0 switches the check in Frame off. That is the case without commands, where the same
// option sets the length of the run instead. Commands left when the app quits or the cap is
// reached are skipped.
int HeadlessDriver::Run(const std::vector<ScriptCommand>& commands) {
    // A script runs to its end or to --seconds of simulated time, whichever comes first.
    capSeconds_ = commands.empty() ? 0 : options_.seconds;
    capped_ = false;
    if (!Launch()) return 1;
    bool quit = false;
    for (const auto& c : commands) {
        if (!session_ || session_->app().IsQuitting() || capped_) break;
        if (!Execute(c)) {
            quit = true;
            break;
        }
    }
    if (!quit && session_ && commands.empty()) RunSeconds(options_.seconds > 0 ? options_.seconds : 10.0);
    PrintSummary();
    return 0;
}

// The summary is printed before the shutdown, while the scene name is still that of the run. The
// listeners go last, so shutdown events are traced, and they must go because they capture this
// driver.
void HeadlessDriver::PrintSummary() {
    auto& scenes = engine::SceneManager::Instance();
    out_ << fmt::format("headless run: {:.2f} s simulated in {} frames, {} launch{}, scene '{}'\n", simulated_,
                        frames_, launches_, launches_ == 1 ? "" : "es", scenes.activeSceneName());
    if (session_) session_->Shutdown();
    if (traceToken_ != 0) scenes.sceneLoaded.Remove(std::exchange(traceToken_, 0));
    if (eventToken_ != 0) QuorvaneCore::OnRequestQueued.Remove(std::exchange(eventToken_, 0));
    if (soundToken_ != 0) engine::AudioLog::OnEvent().Remove(std::exchange(soundToken_, 0));
    if (adToken_ != 0) platform::AdCallLog::OnEvent().Remove(std::exchange(adToken_, 0));
}

int HeadlessDriver::RunBot() {
    // The level lines are what a bot run shows: the game's own console lines (the docks
    // it saves, and the like) go into the trace when there is one, and nowhere else;
    // warnings and errors still reach the console.
    engine::Console::Sink previous;
    // previous is captured by reference because it is assigned from this very call; a copy taken
    // here would still be empty.
    previous = engine::Console::SetSink([this, &previous](engine::LogType type, std::string_view text) {
        if (type != engine::LogType::Log) {
            if (previous) {
                previous(type, text);
            } else {
                std::cerr << text << '\n';  // where the default sink writes them
            }
        } else if (options_.trace) {
            out_ << fmt::format("[{:9.3f}] log {}\n", simulated_, text);
        }
    });
    // Puts the former sink back on every way out of the function, a failed launch included, so the
    // console is not left with a sink that refers to dead locals.
    struct Restore {
        engine::Console::Sink& sink;
        ~Restore() { engine::Console::SetSink(std::move(sink)); }
    } restore{previous};
    if (!Launch()) return 1;
    int exitCode = 0;
    {
        // The inner scope ends the bot, which was given the session, before PrintSummary shuts
        // that session down.
        BotPlayer bot(*session_, options_.trace ? &out_ : nullptr);
        const int first = bot.level();
        // One pass over the build's levels unless a last level is named.
        const int levelScenes = std::max(
            1, engine::SceneManager::Instance().sceneCountInBuildSettings() - GameManager::kFirstLevelScene);
        // untilLevel wins over levelCount. From stored level 5, a levelCount of 3 gives last = 7,
        // so levels 5, 6 and 7 are played; with neither set and 4 level scenes, last is 8.
        const int last = options_.untilLevel > 0  ? options_.untilLevel
                         : options_.levelCount > 0 ? first + options_.levelCount - 1
                                                   : first + levelScenes - 1;
        // Happens when untilLevel lies below the stored level. The loop is then skipped and the
        // exit code stays 0.
        bool done = last < first;
        if (done) out_ << fmt::format("Level {} was already completed (the stored level is {})\n", last, first);

        using WallClock = std::chrono::steady_clock;
        auto wallStart = WallClock::now();
        bot.onLevelCompleted = [&](int level, double seconds) {
            const auto now = WallClock::now();
            const double wall = std::chrono::duration<double>(now - wallStart).count();
            // Restarting the measure here makes each wall time cover one level, counted from the
            // completion before it.
            wallStart = now;
            out_ << fmt::format("Level {} completed in {:.1f} s", level, seconds);
            if (options_.trace) out_ << fmt::format(" ({:.2f} s of wall time)", wall);
            out_ << std::endl;
            if (level >= last) done = true;
        };
        // This path does not set capSeconds_, so the limit is checked in the loop, with the same
        // half-step allowance as in Frame. Reaching it is not a failure: the exit code stays 0.
        const double cap = options_.seconds > 0 ? options_.seconds - options_.step * 0.5 : 0;
        while (!done && !session_->app().IsQuitting()) {
            if (cap > 0 && simulated_ >= cap) break;
            bot.Step();
            // Leaves before the time limit is tested, so a level completed during Step is not
            // reported as too slow.
            if (done) break;
            if (bot.secondsInLevel() >= options_.levelTimeLimit) {
                const double minutes = options_.levelTimeLimit / 60;
                err_ << fmt::format("game: level {} was not completed within {:g} simulated minute{}\n", bot.level(),
                                    minutes, minutes == 1 ? "" : "s");
                exitCode = 1;
                break;
            }
            Frame();
        }
        if (options_.trace) {
            const BotPlayer::Stats& s = bot.stats();
            out_ << fmt::format("bot: {} taps, {} items bought, {} income upgrades, {} merges, {} drops on the car, "
                                "{} popups declined, {} rewarded ads watched, {} interstitials closed, {} boosts taken\n",
                                s.taps, s.purchases, s.incomePurchases, s.merges, s.drops, s.popupsDeclined,
                                s.adsWatched, s.interstitialsClosed, s.boostsTaken);
        }
    }
    PrintSummary();
    return exitCode;
}

}  // namespace front
