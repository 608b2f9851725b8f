// The benchmarks' own main: every run gets a fresh data directory, so nothing a
// benchmark stores (preferences, queues, small files) ever lands in the user's, and
// the game's console lines stay out of the figures. Errors still reach stderr, so a
// benchmark that goes wrong says why.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "engine/Console.h"
#include "engine/DataPath.h"
#include "support/TempDir.h"

int main(int argc, char** argv) {
    testsupport::TempDir data("bench-data");
    // The default rule of the data directory now lands here; a level run that names a
    // directory of its own returns to the rule when it ends.
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    engine::DataPath::SetOverride({});
    engine::Console::SetSink([](engine::LogType type, std::string_view text) {
        if (type == engine::LogType::Error) std::cerr << text << '\n';
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    engine::Console::SetSink({});
    return 0;
}
