#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/Network/GenericResponseOps.h"
#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/Social/SocialChatStarters.h"
#include "QuorvaneSocial/SocialTestFixture.h"
#include "engine/PlayerPrefs.h"
#include "support/ConsoleCapture.h"

namespace socialtest {

inline constexpr const char* kStoredPlayerKey = "SocialDataStorePlayerDataStoreKey";

// The facade with a host that writes down, in order, what it hears (and which chat
// starter ran), with the SDK's log lines on the console.
class SocialFacadeTest : public SocialTest {
protected:
    SocialFacadeTest() {
        core->userId = "user-1";
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
        ListenAsHost();
    }

    // What ResetForTests clears: the host's callbacks and the starters.
    void ListenAsHost() {
        social().OnInitializeCallback = [this] { heard.push_back("initialized"); };
        social().OnInitializeFailedCallback = [this](const std::string& error) { heard.push_back("failed: " + error); };
        QuorvaneSocial::SocialChatStarters::SetTeamChatStarter([this] { heard.push_back("team chat"); });
        QuorvaneSocial::SocialChatStarters::SetChatStarter([this] { heard.push_back("chat"); });
    }

    static QuorvaneSocial::Social& social() { return QuorvaneSocial::Social::Instance(); }

    // Init, then frames until the host heard the outcome.
    void InitAndWait(QuorvaneSocial::QuorvaneEnvironment environment = QuorvaneSocial::QuorvaneEnvironment::Production) {
        const std::size_t before = Outcomes();
        social().Init(QuorvaneSocial::SocialConfig(environment));
        ASSERT_TRUE(PumpUntil([&] { return Outcomes() > before; })) << "Init never reported";
    }
    std::size_t Outcomes() const {
        std::size_t count = 0;
        for (const std::string& line : heard) count += line == "initialized" || line.rfind("failed: ", 0) == 0;
        return count;
    }

    static void SetRemoteFlags(bool teamChat, bool chat) {
        const nlohmann::json response = {
            {"tag", "t"},
            {"data",
             {{"keys", {"quorvane_team_chat_enabled", "quorvane_chat_enabled"}},
              {"values", {teamChat ? "true" : "false", chat ? "true" : "false"}}}}};
        RemoteConfig::GetInstance().Init(response.dump());
    }

    // The stored player as a previous run would have left it.
    static void StorePlayer(const nlohmann::json& player) { engine::PlayerPrefs::SetString(kStoredPlayerKey, player.dump()); }
    static std::string StoredText() { return engine::PlayerPrefs::GetString(kStoredPlayerKey, ""); }

    // The SDK's error lines under a tag, without the tag.
    std::vector<std::string> Errors(const std::string& tag) const {
        std::vector<std::string> lines;
        const std::string prefix = "<" + tag + "> ";
        for (const std::string& line : console.Texts(engine::LogType::Error)) {
            if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        }
        return lines;
    }

    // Replies the request routine has taken in (it logs each before its callbacks run).
    std::size_t RepliesHandled() const { return console.Count(engine::LogType::Log, "<WEB_REQUEST> RES CODE:"); }

    std::vector<std::string> heard;
    testsupport::ConsoleCapture console;
};

// Whether the configuration in force is Production, as a request class sees it.
struct EnvironmentProbe : QuorvaneSocial::GenericResponseOps {
    using GenericResponseOps::IsProductionEnvironment;
};

}  // namespace socialtest
