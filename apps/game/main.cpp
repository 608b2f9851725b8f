// The game's entry point: argument parsing and wiring only.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/Parse.h"
#include "front/StopSignal.h"
#include "front/headless/HeadlessDriver.h"
#include "front/window/WindowFrontEnd.h"

namespace {

// Printed in two places: on stdout for --help, where the run counts as a success, and on stderr
// below the message of a wrong command line.
constexpr const char* kUsage =
    "usage: game [--headless | --screenshot FILE] [--seed N] [--data-dir DIR] [--assets DIR] [--seconds S]\n"
    "            [--step S] [--script FILE | --bot [--until-level N]] [--trace] [--window-size WxH]\n"
    "            [--settings FILE] [--remote-config FILE]\n"
    "  (none)             play in a window; --seconds S closes it after S simulated seconds\n"
    "  --headless         run without a window on a virtual clock, as fast as possible\n"
    "  --screenshot FILE  run as --headless does, then write what the window shows as a PNG\n"
    "  --bot              (with --headless or --screenshot) an automatic player plays: one line per\n"
    "                     completed level; exit 1 when a level takes over 30 simulated minutes\n"
    "  --until-level N    the bot stops once level N is completed (default: each level once);\n"
    "                     --seconds S stops it earlier\n"
    "  --script FILE      (with --headless or --screenshot) play the timed input commands of FILE\n"
    "                     (see README.md); with --seconds S the whole run ends after S simulated\n"
    "                     seconds at the latest, the script's end or not; without a script a\n"
    "                     headless run lasts S seconds (10 by default)\n"
    "  --data-dir DIR     where the progress is stored (default: ~/.local/share/carmerge, or\n"
    "                     $XDG_DATA_HOME/carmerge); a headless run without it plays on the real progress\n"
    "  SIGTERM or SIGINT  end the run as quitting does: the progress is saved, exit code 128 + signal\n";

// Callers return this result straight out of GameMain, so 2 becomes the exit code for every
// command line that is refused, apart from a stop signal overriding it in main.
int UsageError(const std::string& what) {
    std::cerr << "game: " << what << "\n" << kUsage;
    return 2;
}

// "540x960" -> {540, 960}.
std::optional<std::pair<int, int>> ParseSize(const std::string& text) {
    // Splits at the first lowercase 'x', so "540X960" has no separator and gives nullopt.
    const auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    auto w = engine::ParseInt64(text.substr(0, x));
    auto h = engine::ParseInt64(text.substr(x + 1));
    // The missing-value tests come first because the dereferences after them need a value. Both
    // limits are inclusive, so 64x8192 passes and 63x960 does not, and the range makes the casts
    // to int below lossless.
    if (!w || !h || *w < 64 || *h < 64 || *w > 8192 || *h > 8192) return std::nullopt;
    return std::make_pair(static_cast<int>(*w), static_cast<int>(*h));
}

// Without a display the main job still shows something: the automatic player plays
// three levels on from the stored one headless and prints a line per level.
int RunHeadlessFallback(front::HeadlessOptions options, const std::string& reason) {
    // The options come in by value, so these changes stay in this call. GameMain gets here only
    // without --bot and without a script; seed, step, seconds and directories given on the command
    // line still apply.
    options.bot = true;
    options.levelCount = 3;
    std::cout << "game: no display available (" << reason
              << "); running headless instead: the automatic player plays three levels on from the stored one"
              << std::endl;
    front::HeadlessDriver driver(options, std::cout, std::cerr);
    return driver.Run();
}

}  // namespace

// Parses all options first, then checks how they combine, then starts one of three runs: headless,
// screenshot or window. It returns 0 for --help, 2 for a usage error and 3 for a screenshot
// without a display; otherwise the code comes from the run itself. It is kept apart from main so
// that a stop signal can replace whichever code it returns.
int GameMain(int argc, char** argv) {
    front::HeadlessOptions options;
    bool headless = false;
    std::optional<std::string> screenshot;
    std::pair<int, int> windowSize{540, 960};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument and moves the loop's own index past it, so the loop does not
        // read the value as an option. With "--seed 7", i goes from 1 to 2 here, and the loop
        // continues at 3. At the end of the arguments it returns nullopt and leaves i alone.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--bot") {
            options.bot = true;
        } else if (arg == "--help" || arg == "-h") {
            // Ends parsing at once: options after --help are not looked at, while a mistake before
            // it has already returned 2.
            std::cout << kUsage;
            return 0;
        } else if (arg == "--screenshot" || arg == "--window-size") {
            auto v = value();
            if (!v) return UsageError("option " + std::string(arg) + " needs a value");
            if (arg == "--screenshot") {
                screenshot = *v;
            } else {
                auto size = ParseSize(*v);
                if (!size) return UsageError("--window-size takes WIDTHxHEIGHT from 64 to 8192, not '" + *v + "'");
                windowSize = *size;
            }
        } else if (arg == "--seed" || arg == "--seconds" || arg == "--step" || arg == "--data-dir" ||
                   arg == "--assets" || arg == "--script" || arg == "--settings" || arg == "--remote-config" ||
                   arg == "--until-level") {
            auto v = value();
            if (!v) return UsageError("option " + std::string(arg) + " needs a value");
            if (arg == "--until-level") {
                auto n = engine::ParseInt64(*v);
                // The upper limit keeps the cast to int lossless. The lower limit keeps a given
                // level above 0, which is how the check after the loop recognises that
                // --until-level was used.
                if (!n || *n < 1 || *n > 1000000) {
                    return UsageError("--until-level takes a level number from 1 to 1000000, not '" + *v + "'");
                }
                options.untilLevel = static_cast<int>(*n);
            } else if (arg == "--seed") {
                auto n = engine::ParseInt64(*v);
                // A negative number is refused because the cast to an unsigned type would wrap it:
                // -1 would turn into the largest 64-bit seed.
                if (!n || *n < 0) return UsageError("--seed takes a whole number >= 0, not '" + *v + "'");
                options.boot.seed = static_cast<std::uint64_t>(*n);
            } else if (arg == "--seconds" || arg == "--step") {
                auto s = engine::ParseDouble(*v);
                // Written as !(*s >= 0) and not as *s < 0 so that NaN is refused too, since every
                // comparison with NaN is false. A step must also be above 0 and at most 1, so
                // "--seconds 0" is accepted and "--step 0" is not.
                if (!s || !(*s >= 0) || *s > 1e7 || (arg == "--step" && !(*s > 0 && *s <= 1.0))) {
                    return UsageError(std::string(arg) + " takes a number of seconds, not '" + *v + "'");
                }
                (arg == "--seconds" ? options.seconds : options.step) = *s;
            } else if (arg == "--data-dir") {
                options.boot.dataDir = *v;
            } else if (arg == "--assets") {
                options.boot.assetsDir = *v;
            } else if (arg == "--settings") {
                options.boot.settingsFile = *v;
            } else if (arg == "--remote-config") {
                options.boot.remoteConfigFile = *v;
            } else {
                options.scriptFile = *v;
            }
        } else {
            return UsageError("unknown option '" + std::string(arg) + "'");
        }
    }
    // The combinations are checked only after the whole command line is read, so the order of the
    // options does not matter: "--until-level 5 --bot" is as good as the reverse.
    if (headless && screenshot) return UsageError("--headless and --screenshot do not go together");
    if (options.untilLevel > 0 && !options.bot) return UsageError("--until-level needs --bot");
    if (options.bot && !options.scriptFile.empty()) return UsageError("--bot and --script do not go together");
    if (options.bot && !headless && !screenshot) return UsageError("--bot goes with --headless or --screenshot");
    // The window size is not used on this path; --window-size is still parsed and checked, but
    // changes nothing here.
    if (headless) {
        front::HeadlessDriver driver(options, std::cout, std::cerr);
        return driver.Run();
    }
    if (screenshot) {
        front::window::ScreenshotOptions shot;
        // The whole set of options goes along, so --bot, --script and --seconds work for a
        // screenshot as they do for a headless run.
        shot.run = options;
        shot.file = *screenshot;
        shot.width = windowSize.first;
        shot.height = windowSize.second;
        const auto result = front::window::WindowFrontEnd::Screenshot(shot, std::cout, std::cerr);
        // Unlike window play, a screenshot does not fall back to a headless run, which would leave
        // no picture. It ends with 3, so a calling script can tell a missing display from a usage
        // error.
        if (!result.windowOpened) {
            std::cerr << "game: --screenshot needs a display (" << result.noWindowReason
                      << "); run it under xvfb-run\n";
            return 3;
        }
        return result.exitCode;
    }
    // Only window play is left at this point. --bot without a headless or screenshot run was
    // turned away above, and a script is turned away here.
    if (!options.scriptFile.empty()) return UsageError("--script goes with --headless or --screenshot");
    front::window::PlayOptions play;
    play.boot = options.boot;
    play.step = options.step;
    play.seconds = options.seconds;
    play.window.width = windowSize.first;
    play.window.height = windowSize.second;
    const auto result = front::window::WindowFrontEnd::Play(play, std::cout, std::cerr);
    // Only a window that did not open leads to the fallback; once it has opened, the exit code of
    // the play stands.
    if (!result.windowOpened) return RunHeadlessFallback(options, result.noWindowReason);
    return result.exitCode;
}

int main(int argc, char** argv) {
    // Installed before any argument is read, so the handlers are in place for the whole of
    // GameMain, boot included.
    front::InstallStopSignals();
    // rc counts only if no stop was requested. Otherwise SIGINT (2) gives 130 and SIGTERM (15)
    // gives 143, whatever GameMain returned.
    const int rc = GameMain(argc, argv);
    // Ended by SIGTERM or SIGINT, cleanly: the shell's code for a stop by that signal.
    return front::StopRequested() ? 128 + front::StopSignal() : rc;
}
