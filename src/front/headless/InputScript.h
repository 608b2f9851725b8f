#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace front {

// Timed input for headless runs, one command per line ('#' starts a comment):
//   tap X Y                      a press and release at a screen point (pixels, origin bottom-left)
//   press NAME                   clicks the UI element on the object NAME
//   drag NAME to NAME2           drags from the object NAME's screen position to NAME2's
//   drag NAME to X Y             ... or to a screen point
//   wait SECONDS                 runs the game for that much simulated time
//   background SECONDS           the player leaves (focus lost, paused) for that much
//                                unscaled time, during which no frame runs, and comes back
//   quit                         ends the run
//   relaunch                     quits and starts again on the same data directory
// Commands run in order; everything but wait takes the frames it needs and no more.
struct ScriptCommand {
    enum class Kind { Tap, Press, Drag, Wait, Background, Quit, Relaunch };
    Kind kind = Kind::Wait;
    float x = 0, y = 0;        // tap point, or drag target point
    std::string object;        // press target, or drag source
    std::string targetObject;  // drag target object; empty when the target is a point
    double seconds = 0;
    int line = 0;
};

struct ScriptParseResult {
    std::vector<ScriptCommand> commands;
    std::optional<std::string> error;  // "line N: ..." naming the bad line
};

ScriptParseResult ParseInputScript(const std::string& text);
ScriptParseResult LoadInputScript(const std::filesystem::path& file);

}  // namespace front
