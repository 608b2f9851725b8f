/*
 * Boots a whole game session in process and checks from its console output and from the requests a
 * fake backend received whether the boot started the social SDK. Each test hands Boot a few
 * setting changes, pumps the app until a log line appears or the time limit runs out, then counts
 * calls to "/player". Tests that expect no request send one themselves as a fence, so that a count
 * of one proves the boot stayed silent. The SDK is reached through a static instance, so it is
 * state shared beyond the fixture.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Social/Social.h"
#include "engine/Clock.h"
#include "engine/PlayerPrefs.h"
#include "front/GameSession.h"
#include "support/ConsoleCapture.h"
#include "support/FakeSocialBackend.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using QuorvaneSocial::QuorvaneEnvironment;
using QuorvaneSocial::Social;
using QuorvaneSocial::SocialConfig;
using engine::LogType;

namespace {

constexpr double kIoLimit = 10.0;

nlohmann::json CommittedSettings() {
    std::ifstream in(front::GameSession::DefaultAssetsDir() / "settings.json");
    return nlohmann::json::parse(in);
}

// The game booted with the committed settings, the social hosts pointing at the fake
// and the changes given.
class SocialBootTest : public ::testing::Test {
protected:
    // Later updates win for a repeated key: committed file first, then the fake's production
    // hosts, then the test's changes. A test can therefore override anything, while the committed
    // files stay untouched because the merged result goes to the temporary folder.
    bool Boot(const nlohmann::json& changes) {
        nlohmann::json settings = CommittedSettings();
        settings.update(backend.Settings(QuorvaneEnvironment::Production));
        settings.update(changes);
        const auto file = data / "settings.json";
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the session reads it.
        std::ofstream(file) << settings.dump();
        front::BootOptions options(front::GameSession::DefaultAssetsDir(), data.path(), 1);
        options.settingsFile = file;
        session = std::make_unique<front::GameSession>(clock, options);
        return session->Boot();
    }
    engine::Application& app() { return session->app(); }

    // A fetch of our own, after the boot's would have gone: when it has been answered,
    // any fetch the boot sent has reached the fake before it.
    void FenceWithAnInitOfOurOwn() {
        bool answered = false;
        Social::Instance().OnInitializeCallback = [&] { answered = true; };
        Social::Instance().OnInitializeFailedCallback = [&](const std::string&) { answered = true; };
        Social::Instance().Init(SocialConfig(QuorvaneEnvironment::Production));
        ASSERT_TRUE(app().PumpUntil([&] { return answered; }, kIoLimit));
    }

    // Members are destroyed in reverse order, so the session goes first, while the clock, backend
    // and folder it was given still exist, and this reset goes last. Keep the session at the end.
    testsupport::ScopedSdkReset reset;
    testsupport::ConsoleCapture console;
    testsupport::TempDir data{"social-boot"};
    testsupport::FakeSocialBackend backend;
    engine::VirtualClock clock;
    std::unique_ptr<front::GameSession> session;
};

}  // namespace

TEST_F(SocialBootTest, TheFlagHasTheBootStartTheSdkWhichStoresThePlayer) {
    ASSERT_TRUE(Boot({{"social_init_on_start", true}}));
    ASSERT_TRUE(app().PumpUntil([&] { return console.Count(LogType::Log, "Social SDK started") == 1; }, kIoLimit));
    EXPECT_EQ(console.Count(LogType::Log, "Social SDK started, social id s1"), 1u);
    const auto fetches = backend.Calls("/player");
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_TRUE(fetches[0].authorized) << "signed with the core's ids";
    EXPECT_EQ(nlohmann::json::parse(engine::PlayerPrefs::GetString("SocialDataStorePlayerDataStoreKey"))["social_id"],
              "s1");
}

TEST_F(SocialBootTest, TheDevelopmentEnvironmentIsChosenBySettingAndAFailureIsReported) {
    // The development hosts point where nothing listens.
    ASSERT_TRUE(Boot({{"social_init_on_start", true}, {"social_environment", "development"}}));
    ASSERT_TRUE(app().PumpUntil([&] { return console.Count(LogType::Error, "Social SDK did not start: ") == 1; },
                                kIoLimit));
    EXPECT_EQ(Social::Instance().SocialConfig().quorvaneEnvironment, QuorvaneEnvironment::Development);
    EXPECT_TRUE(backend.Calls("/player").empty());
}

TEST_F(SocialBootTest, TheCommittedSettingsSendNoSocialRequest) {
    const nlohmann::json committed = CommittedSettings();
    ASSERT_TRUE(committed.contains("social_init_on_start"));
    EXPECT_EQ(committed["social_init_on_start"], false);
    ASSERT_TRUE(Boot(nlohmann::json::object()));
    // Gives a wrongly started SDK some frames in which to send its fetch before the fence goes
    // out.
    app().RunFrames(10);
    FenceWithAnInitOfOurOwn();
    // A fetch by the boot would make this two.
    EXPECT_EQ(backend.Calls("/player").size(), 1u) << "ours only";
    EXPECT_EQ(console.Count(LogType::Log, "Social SDK started"), 0u);
}

TEST_F(SocialBootTest, AnUnknownEnvironmentIsRefusedNamingTheSetting) {
    ASSERT_TRUE(Boot({{"social_init_on_start", true}, {"social_environment", "staging"}}));
    // Checked straight after Boot, with no frames pumped: the refusal is logged during the boot,
    // which still succeeds.
    EXPECT_EQ(console.Count(LogType::Error, "social_environment is \"staging\""), 1u);
    app().RunFrames(10);
    FenceWithAnInitOfOurOwn();
    EXPECT_EQ(backend.Calls("/player").size(), 1u) << "ours only";
}
