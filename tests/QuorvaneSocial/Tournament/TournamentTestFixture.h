#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/SocialTestFixture.h"
#include "platform/JsonWrite.h"
#include "support/ConsoleCapture.h"

namespace tournamenttest {

// A social test whose user has a player at the fake, with one running tournament
// (12, 3) on offer and the SDK's log lines on the console.
class TournamentTest : public socialtest::SocialTest {
protected:
    TournamentTest() {
        core->userId = "user-1";
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
        backend.WithState([](testsupport::FakeSocialBackend::State& state) {
            state.PlayerOf("user-1").player["player_name"] = "Ann";
            state.tournaments.runs.push_back({12, 3, 1798761000, 1798769999, 1});
        });
    }

    static void SetRemote(const std::string& key, const std::string& value) {
        RemoteConfig::GetInstance().Init(
            nlohmann::json{{"tag", "t"}, {"data", {{"keys", {key}}, {"values", {value}}}}}.dump());
    }

    // The "<TOURNAMENT>" console lines.
    std::vector<std::string> TournamentLines() const {
        std::vector<std::string> lines;
        for (const auto& line : console.Lines()) {
            if (line.text.rfind("<TOURNAMENT>", 0) == 0) lines.push_back(line.text);
        }
        return lines;
    }

    testsupport::ConsoleCapture console;
};

// Reply data as JSON text, "null" when absent.
template <typename R>
std::string Summary(const std::shared_ptr<R>& data) {
    if (!data) return "null";
    if constexpr (std::is_same_v<R, nlohmann::json>) {
        return data->dump();
    } else if constexpr (requires { data->ToJson(); }) {
        return data->ToJson().dump();
    } else {
        return platform::json_write::List(*data).dump();
    }
}

}  // namespace tournamenttest
