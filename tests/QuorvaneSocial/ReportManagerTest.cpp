/*
 * Checks the report pages that ReportManager opens for a message, a player or a team. The fixture
 * prepares what a report draws on: the host settings, the core's ids and signing key, and a stored
 * player. A test calls one of the static Report functions, then reads the opened addresses from
 * SystemBrowser and the event and error lines from the captured console. Remote flags and the
 * stored player can be changed between two reports.
 */
#include "QuorvaneSocial/ReportManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/QuorvaneAndroid.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/Social/Social.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/PlayerPrefs.h"
#include "platform/AndroidObjectStandIn.h"
#include "platform/SystemBrowser.h"
#include "support/ConsoleCapture.h"
#include "support/JwtChecker.h"
#include "support/SdkState.h"

namespace {

using QuorvaneSocial::ReportManager;

// Given to the core as its game secret and to CheckJwt as the key, so a token signed with anything
// else fails the signature check.
constexpr const char* kSecret = "5ec169b230f6b8b438655040d4ed036982c00964dce61c009f087510cb65c876";
// Ends with the question mark, so a test can append the expected query directly.
constexpr const char* kProduction = "https://report.example.test/report_server/report?";
constexpr const char* kDevelopment = "https://report-dev.example.test/report_server/report?";

class ReportTest : public ::testing::Test {
protected:
    ReportTest() {
        engine::PlayerPrefs::Close();
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
        // One host ends with a slash and the other does not; both must give an address with a
        // single slash before the path, as kProduction and kDevelopment expect.
        QuorvaneSettings::LoadFromText(R"({"report_server_host": "https://report.example.test/",
                                           "report_server_host_dev": "https://report-dev.example.test"})");
        scopedCore.core().userId = "user-1";
        scopedCore.core().gameID = "game-1";
        scopedCore.core().gameSecret = kSecret;
        StorePlayer(R"({"social_id": "s1"})");
    }
    ~ReportTest() override { engine::PlayerPrefs::Close(); }

    // The text is written before the facade is reset, so that the next use of Social meets the new
    // player and not one it already holds.
    static void StorePlayer(const std::string& json) {
        engine::PlayerPrefs::SetString("SocialDataStorePlayerDataStoreKey", json);
        QuorvaneSocial::Social::ResetForTests();
    }
    // Builds the remote config reply from two parallel arrays: keys[i] belongs to values[i], so
    // both are filled in the same pass. Flags are passed as the texts true and false, not as JSON
    // booleans.
    static void SetRemote(const std::vector<std::pair<std::string, std::string>>& values) {
        nlohmann::json keys = nlohmann::json::array(), texts = nlohmann::json::array();
        for (const auto& [key, value] : values) {
            keys.push_back(key);
            texts.push_back(value);
        }
        RemoteConfig::GetInstance().Init(nlohmann::json{{"tag", "t"}, {"data", {{"keys", keys}, {"values", texts}}}}.dump());
    }
    static const std::vector<std::string>& Opened() { return platform::SystemBrowser::Opened(); }
    // Returns the event names in the order they were logged. The prefix is 15 characters long and
    // the name runs up to the first comma: for a line starting "<EVENT> Event: team_reported," the
    // comma is at 28, so 28 - 15 = 13 characters are taken.
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const std::string& line : console.Texts(engine::LogType::Log)) {
            if (line.rfind("<EVENT> Event: ", 0) == 0) events.push_back(line.substr(15, line.find(',') - 15));
        }
        return events;
    }
    // Error lines of ReportManager alone, without the 16 characters of its tag, so errors logged
    // under other tags do not disturb the comparisons.
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : console.Texts(engine::LogType::Error)) {
            if (line.rfind("<ReportManager> ", 0) == 0) lines.push_back(line.substr(16));
        }
        return lines;
    }
    // Takes everything after the 7 characters of "&token=", which relies on the token being the
    // last parameter and on the address having one.
    static std::string TokenOf(const std::string& url) { return url.substr(url.find("&token=") + 7); }

    // Members are built in this order and destroyed in reverse: app needs the clock before it, and
    // reset outlives the others. All of them exist before the constructor's body runs, which is
    // why it can already fill the core.
    testsupport::ScopedSdkReset reset;
    engine::VirtualClock clock;
    engine::Application app{clock};
    testsupport::ScopedCore scopedCore;
    testsupport::ConsoleCapture console;
};

TEST_F(ReportTest, EachReportOpensItsPageWithEscapedValuesAndATokenThenSendsItsEvent) {
    // A message without a channel keeps the parameter with an empty value instead of dropping it.
    ReportManager::ReportMessage("m1", std::nullopt);
    // The id holds a space, an ampersand and an equals sign. Unescaped, the part after the
    // ampersand would read as a parameter of its own.
    ReportManager::ReportPlayer("s 2&x=1");
    ReportManager::ReportTeam("t/3");
    ASSERT_EQ(Opened().size(), 3u);
    const std::string prefix = kProduction;
    EXPECT_EQ(Opened()[0].rfind(prefix + "message_id=m1&channel=&type=message&token=", 0), 0u) << Opened()[0];
    EXPECT_EQ(Opened()[1].rfind(prefix + "target_social_id=s%202%26x%3D1&type=player&token=", 0), 0u);
    EXPECT_EQ(Opened()[2].rfind(prefix + "team_id=t%2F3&type=team&token=", 0), 0u);
    EXPECT_EQ(Events(), (std::vector<std::string>{"message_reported", "player_reported", "team_reported"}));

    const std::optional<testsupport::CheckedJwt> jwt = testsupport::CheckJwt(TokenOf(Opened()[0]), kSecret);
    ASSERT_TRUE(jwt);
    EXPECT_TRUE(jwt->signatureValid);
    // Compares the names as a list, so a missing, extra or reordered claim fails here.
    EXPECT_EQ(jwt->claimKeys, (std::vector<std::string>{"sub", "iss", "iat", "exp", "social_id"}));
    EXPECT_EQ(jwt->claims["sub"], "user-1");
    EXPECT_EQ(jwt->claims["iss"], "game-1");
    EXPECT_EQ(jwt->claims["social_id"], "s1");

    // Nothing of the address reaches the log: its token opens reports for a year.
    for (const auto& line : console.Lines()) EXPECT_EQ(line.text.find("token"), std::string::npos) << line.text;
}

// A missing optional and an empty string are treated alike. Each refusal leaves one event and one
// error line, and a message's channel does not make up for its missing id.
TEST_F(ReportTest, EmptyIdsAreRefusedWithTheirEventAndNothingOpens) {
    ReportManager::ReportPlayer("");
    ReportManager::ReportTeam(std::nullopt);
    ReportManager::ReportMessage("", "team_1");
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(Events(), (std::vector<std::string>{"player_report_null_id", "team_report_null_id",
                                                  "message_report_null_id"}));
    EXPECT_EQ(ErrorLines(), (std::vector<std::string>{"targetSocialId is null or empty", "targetTeamId is null or empty",
                                                      "messageId is null or empty"}));
}

TEST_F(ReportTest, RemoteFlagsPickTheHostAndTheOpener) {
    QuorvaneSocial::Social::Instance().SetSocialConfigForTests(
        QuorvaneSocial::SocialConfig(QuorvaneSocial::QuorvaneEnvironment::Production));
    // The configuration says production, yet the page opens on the development host: the remote
    // flag decides, not the social environment.
    SetRemote({{"quorvane_report_dev_enabled", "true"}});
    ReportManager::ReportPlayer("s2");
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0].rfind(kDevelopment, 0), 0u);

    auto controller = std::make_shared<platform::AndroidObjectStandIn>("com.quorvane.sdk.QuorvaneController");
    QuorvaneAndroid::quorvaneController = controller;
    SetRemote({{"quorvane_report_dev_enabled", "false"}, {"quorvane_report_webview_enabled", "true"}});
    ReportManager::ReportTeam("t1");
    // Still the one page from before: with the web view flag on, the address goes to the Android
    // controller and the browser is left alone.
    EXPECT_EQ(Opened().size(), 1u);
    ASSERT_EQ(controller->Calls().size(), 1u);
    EXPECT_EQ(controller->Calls()[0].method, "openURLInWebView");
    // Switching the development flag off brings the production host back for the next report.
    EXPECT_EQ(controller->Calls()[0].args.at(0).rfind(std::string(kProduction) + "team_id=t1&type=team&token=", 0), 0u);
}

TEST_F(ReportTest, AReportWithoutAPlayerOrQuotesInItsIdStillSignsTheRightClaims) {
    StorePlayer("{}");
    ReportManager::ReportPlayer("s2");
    ASSERT_EQ(Opened().size(), 1u);
    // Without a social id the claim is left out, not sent empty; the other four remain and the
    // page still opens.
    EXPECT_EQ(testsupport::CheckJwt(TokenOf(Opened()[0]), kSecret)->claimKeys,
              (std::vector<std::string>{"sub", "iss", "iat", "exp"}));

    // In JSON this is the id s"1. The quote has to be escaped again when the claims are written,
    // or the token's payload would not parse back to the same id.
    StorePlayer(R"({"social_id": "s\"1"})");
    ReportManager::ReportPlayer("s2");
    ASSERT_EQ(Opened().size(), 2u);
    const auto jwt = testsupport::CheckJwt(TokenOf(Opened()[1]), kSecret);
    ASSERT_TRUE(jwt);
    EXPECT_TRUE(jwt->signatureValid);
    EXPECT_EQ(jwt->claims["social_id"], "s\"1");
}

TEST_F(ReportTest, WithoutAHostOrACoreNothingOpensAndALineSaysWhy) {
    QuorvaneSettings::LoadFromText("{}");
    ReportManager::ReportPlayer("s2");
    // Restores the host first, so that the second report gets past that check and fails on the
    // missing core.
    QuorvaneSettings::LoadFromText(R"({"report_server_host": "https://report.example.test"})");
    QuorvaneCore::Instance = nullptr;
    ReportManager::ReportPlayer("s2");
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(ErrorLines(), (std::vector<std::string>{"No report server host is configured (report_server_host)",
                                                      "QuorvaneCore is missing: the report page needs its ids"}));
    // These refusals leave only an error line, unlike an empty id, which also sends an event.
    EXPECT_TRUE(Events().empty());
}

}  // namespace
