#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "front/GameSession.h"
#include "front/headless/HeadlessDriver.h"
#include "front/window/GameWindow.h"

namespace front::window {

struct PlayOptions {
    BootOptions boot;
    WindowSettings window;
    double step = 1.0 / 60.0;  // simulation step, whatever the drawing rate
    double seconds = 0;        // simulated seconds before the window closes by itself; 0: until closed
};

struct ScreenshotOptions {
    HeadlessOptions run;  // boot, script, seconds and step as for a headless run
    std::filesystem::path file;
    int width = 540;
    int height = 960;
};

// What a front-end run ended with.
struct RunResult {
    bool windowOpened = false;
    std::string noWindowReason;  // when !windowOpened
    int exitCode = 0;
};

// The two ways the game shows itself on a display.
class WindowFrontEnd {
public:
    // Plays in a window in real time: mouse as the finger, sound, 60 frames per second.
    static RunResult Play(const PlayOptions& options, std::ostream& out, std::ostream& err);
    // Runs like a headless run (same frames, same script handling) in a hidden window,
    // then writes what the window shows at the end as a PNG.
    static RunResult Screenshot(const ScreenshotOptions& options, std::ostream& out, std::ostream& err);
};

}  // namespace front::window
