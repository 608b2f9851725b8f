#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/PlayerPrefs.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

namespace adstest {

// The ad mediation as its unit tests see it: a main loop on a virtual clock, a fresh
// data directory, empty stored preferences, every SDK log line on the captured
// console, and a core object that never woke (its queue in memory).
struct AdsFixture {
    AdsFixture() {
        engine::PlayerPrefs::DeleteAll();
        QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
    }
    ~AdsFixture() { engine::PlayerPrefs::DeleteAll(); }

    QuorvaneCore& core() { return scopedCore.core(); }

    // The analytics events queued so far, oldest first, from the first-th on.
    std::vector<nlohmann::json> Events(std::size_t first = 0) {
        std::vector<nlohmann::json> events;
        const std::vector<QuorvaneRequest> pending = core().RequestQueue().Pending();
        for (std::size_t i = first; i < pending.size(); ++i) events.push_back(nlohmann::json::parse(pending[i].data));
        return events;
    }
    std::size_t EventCount() { return core().RequestQueue().Count(); }

    // The console lines (all types), in order.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& line : console.Lines()) lines.push_back(line.text);
        return lines;
    }

    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    engine::VirtualClock clock;
    engine::Application app{clock};
    testsupport::ConsoleCapture console;
    testsupport::ScopedCore scopedCore;
};

// An event's parameters of one kind ("string", "int", "double") as (key, value) pairs
// in slot order.
inline std::vector<std::pair<std::string, nlohmann::json>> EventParams(const nlohmann::json& event,
                                                                       const std::string& kind) {
    std::vector<std::pair<std::string, nlohmann::json>> params;
    for (int i = 1; event.contains("key_" + kind + std::to_string(i)); ++i) {
        const nlohmann::json& key = event["key_" + kind + std::to_string(i)];
        if (key.is_null() || key == "") break;
        params.emplace_back(key.get<std::string>(), event["value_" + kind + std::to_string(i)]);
    }
    return params;
}

}  // namespace adstest

namespace adstest {

// Stored preferences on a file of the test's data directory, so that a restart (the
// store closed and opened again, the ad mediation's singletons created anew) reads
// what the last run saved.
struct StoreOnFile {
    explicit StoreOnFile(const std::filesystem::path& dir) : file(dir / "prefs.db") { engine::PlayerPrefs::Open(file); }
    ~StoreOnFile() { engine::PlayerPrefs::Close(); }

    void Restart();

    std::filesystem::path file;
};

}  // namespace adstest
