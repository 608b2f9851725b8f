#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "engine/Math.h"
#include "front/GameSession.h"
#include "front/headless/InputScript.h"

namespace front {

struct HeadlessOptions {
    BootOptions boot;
    double seconds = 0;        // simulated time to run after the script; 0 with no script: 10 s
    double step = 1.0 / 60.0;  // fixed frame step of the virtual clock
    std::filesystem::path scriptFile;
    bool trace = false;
    // The automatic player instead of a script: it plays until the level with the shown
    // number untilLevel is completed (0: each level scene of the build once, counted from
    // the stored level), or until `seconds` when that is given, and fails a level that
    // takes longer than levelTimeLimit.
    bool bot = false;
    int untilLevel = 0;
    // Without untilLevel: how many levels to play on from the stored one (0: each level
    // scene of the build once).
    int levelCount = 0;
    double levelTimeLimit = 30 * 60;
};

// Runs the game on a virtual clock as fast as the machine allows, feeding the script's
// input, and prints a summary at the end. Returns the process exit code.
class HeadlessDriver {
public:
    HeadlessDriver(HeadlessOptions options, std::ostream& out, std::ostream& err);
    int Run();
    // Runs already-parsed commands (tests).
    int Run(const std::vector<ScriptCommand>& commands);

    // Called after every boot (first launch and relaunches), e.g. by tests.
    std::function<void(GameSession&)> onBoot;

private:
    int RunBot();
    void PrintSummary();
    bool Launch();
    void RunSeconds(double seconds);
    void Frame();
    bool Execute(const ScriptCommand& c);
    std::optional<engine::Vector2> ScreenPositionOf(const std::string& objectName);

    HeadlessOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<engine::VirtualClock> clock_;
    std::unique_ptr<GameSession> session_;
    double simulated_ = 0;
    // With a script and --seconds: the simulated time at which the run ends, script or not.
    double capSeconds_ = 0;
    bool capped_ = false;
    std::int64_t frames_ = 0;
    int launches_ = 0;
    std::uint64_t traceToken_ = 0;
    std::uint64_t eventToken_ = 0;
    std::uint64_t soundToken_ = 0;
    std::uint64_t adToken_ = 0;
};

}  // namespace front
