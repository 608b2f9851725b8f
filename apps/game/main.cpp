// The game's entry point: argument parsing and wiring only.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Parse.h"
#include "front/headless/HeadlessDriver.h"

namespace {

constexpr const char* kUsage =
    "usage: game [--headless] [--seed N] [--data-dir DIR] [--assets DIR] [--seconds S] [--step S]\n"
    "            [--script FILE] [--trace]\n";

int UsageError(const std::string& what) {
    std::cerr << "game: " << what << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    front::HeadlessOptions options;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--seed" || arg == "--seconds" || arg == "--step" || arg == "--data-dir" ||
                   arg == "--assets" || arg == "--script") {
            auto v = value();
            if (!v) return UsageError("option " + std::string(arg) + " needs a value");
            if (arg == "--seed") {
                auto n = engine::ParseInt64(*v);
                if (!n || *n < 0) return UsageError("--seed takes a whole number >= 0, not '" + *v + "'");
                options.boot.seed = static_cast<std::uint64_t>(*n);
            } else if (arg == "--seconds" || arg == "--step") {
                auto s = engine::ParseDouble(*v);
                if (!s || !(*s >= 0) || *s > 1e7 || (arg == "--step" && !(*s > 0 && *s <= 1.0))) {
                    return UsageError(std::string(arg) + " takes a number of seconds, not '" + *v + "'");
                }
                (arg == "--seconds" ? options.seconds : options.step) = *s;
            } else if (arg == "--data-dir") {
                options.boot.dataDir = *v;
            } else if (arg == "--assets") {
                options.boot.assetsDir = *v;
            } else {
                options.scriptFile = *v;
            }
        } else {
            return UsageError("unknown option '" + std::string(arg) + "'");
        }
    }
    if (!headless) {
        std::cout << "game: no window front end in this build yet; running headless\n";
    }
    front::HeadlessDriver driver(options, std::cout, std::cerr);
    return driver.Run();
}
