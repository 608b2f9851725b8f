#include "QuorvaneCore/Core/QuorvaneCore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EventTestSupport.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/RegisterQuorvaneCoreComponents.h"
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/ComponentRegistry.h"
#include "engine/PlayerPrefs.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "platform/FirebaseStandIn.h"
#include "support/ConsoleCapture.h"
#include "NullAdapters.h"
#include "support/LoopbackServer.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using engine::LogType;
using engine::SceneManager;

namespace {

constexpr const char* kSecret = "5e3c0ffee5e3c0ffee5e3c0ffee5e3c0ffee5e3c0ffee5e3c0ffee5e3c0ffee1";

std::string ConfigJson(const std::vector<std::pair<std::string, std::string>>& entries) {
    nlohmann::json keys = nlohmann::json::array(), values = nlohmann::json::array();
    for (const auto& [k, v] : entries) {
        keys.push_back(k);
        values.push_back(v);
    }
    return nlohmann::json{{"tag", "T1"}, {"data", {{"keys", keys}, {"values", values}}}}.dump();
}

std::optional<std::string> CachedConfig() { return Utils::ReadFromFile(QuorvaneCore::RemoteConfigFileName); }

// A core woken the way the game wakes it: from the first scene of a build.
struct CoreSceneTest : ::testing::Test {
    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    testsupport::TempDir scenes{"core-scenes"};
    engine::VirtualClock clock;
    std::optional<engine::Runtime> runtime;
    testsupport::ConsoleCapture console;

    void SetUp() override {
        engine::PlayerPrefs::DeleteAll();
        RegisterQuorvaneCoreComponents(engine::ComponentRegistry::Instance());
        const char* sdkScene = R"({"objects": [{"name": "QuorvaneSDK", "components": [{"type": "QuorvaneCore"}]}]})";
        std::ofstream(scenes / "sdk.json") << sdkScene;
        std::ofstream(scenes / "level.json") << R"({"objects": [
            {"name": "LevelSDK", "components": [{"type": "QuorvaneCore"}]}, {"name": "Track"}]})";
        std::ofstream(scenes / "build.json") << R"({"scenes": ["sdk.json", "level.json"]})";
        ASSERT_TRUE(QuorvaneSettings::LoadFromText(std::string(R"({"game_id": "game-42", "game_secret": ")") +
                                                   kSecret + R"(", "sdk_backend_url": ""})"));
    }
    void TearDown() override {
        runtime.reset();
        engine::PlayerPrefs::DeleteAll();
    }

    engine::Application& Start() {
        runtime.emplace(clock);
        EXPECT_TRUE(SceneManager::Instance().LoadBuild(scenes / "build.json"));
        EXPECT_TRUE(SceneManager::Instance().LoadSceneImmediate(0));
        runtime->app().RunFrames(1);
        return runtime->app();
    }
};

}  // namespace

TEST_F(CoreSceneTest, TheFirstCoreIsKeptAcrossLoadsAndALaterOneRemovesItself) {
    engine::Application& app = Start();
    QuorvaneCore* first = QuorvaneCore::Instance;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject()->name(), "QuorvaneSDK");

    ASSERT_TRUE(SceneManager::Instance().LoadScene(1));
    app.RunFrames(2);
    EXPECT_EQ(QuorvaneCore::Instance, first);
    EXPECT_EQ(SceneManager::Instance().activeSceneBuildIndex(), 1);
    EXPECT_NE(SceneManager::Instance().Find("Track"), nullptr);
    EXPECT_EQ(SceneManager::Instance().Find("LevelSDK"), nullptr);
    EXPECT_EQ(SceneManager::Instance().FindObjectsOfType<QuorvaneCore>().size(), 1u);

    SceneManager::Instance().Destroy(first->gameObject());
    app.RunFrames(1);
    EXPECT_EQ(QuorvaneCore::Instance, nullptr);
}

TEST_F(CoreSceneTest, WakingTakesTheSettingsTheCachedConfigurationAndStartsTheSdk) {
    struct Case {
        const char* name;
        std::optional<std::string> cache;
        QuorvaneLogLevel level;
        bool soundFix;
    };
    const std::vector<Case> cases = {
        {"logs and sound fix on", ConfigJson({{"quorvane_logs_enabled", "True"}, {"sound_fix_enabled", "true"}}),
         QuorvaneLogLevel::Debug, true},
        {"logs off", ConfigJson({{"quorvane_logs_enabled", "false"}}), QuorvaneLogLevel::Prod, false},
        {"unparsable flag", ConfigJson({{"quorvane_logs_enabled", "1"}}), QuorvaneLogLevel::Prod, false},
        {"no cache", std::nullopt, QuorvaneLogLevel::Prod, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuorvaneLog::ResetForTests();
        RemoteConfig::ResetForTests();
        MetaDataUtils::ResetForTests();
        Utils::DeleteFile(QuorvaneCore::RemoteConfigFileName);
        if (c.cache) Utils::SaveToFile(QuorvaneCore::RemoteConfigFileName, *c.cache);
        Start();
        QuorvaneCore* core = QuorvaneCore::Instance;
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(core->gameID, "game-42");
        EXPECT_EQ(core->gameSecret, kSecret);
        EXPECT_TRUE(QuorvaneLog::HasInstance());
        EXPECT_EQ(QuorvaneLog::CurrentLogLevel(), c.level);
        EXPECT_EQ(core->isSoundFixEnabled, c.soundFix);
        EXPECT_TRUE(core->RequestQueue().IsDurable());
        EXPECT_TRUE(std::filesystem::exists(data.path() / QuorvaneCore::QueueFileName));
        ASSERT_NE(core->currentSession, nullptr);
        EXPECT_EQ(MetaDataUtils::GetInstance().GetTotalSessionCount(), 1);
        runtime.reset();
        engine::PlayerPrefs::DeleteAll();
    }
    // Debug logging was on in the first case: the SDK's start showed, the secret never.
    EXPECT_EQ(console.Count(LogType::Log, "<QUORVANE> Initializing SDK..."), 1u);
    for (const auto& line : console.Lines()) EXPECT_EQ(line.text.find(kSecret), std::string::npos) << line.text;
}

TEST_F(CoreSceneTest, AnOverrideStandsForTheBackendAndABadOneChangesNothing) {
    const std::string good = ConfigJson({{"quorvane_logs_enabled", "true"}, {"boost", "3"}});
    // Before the core wakes (the game applies its option first): the wake picks it up.
    ASSERT_TRUE(QuorvaneCore::ApplyRemoteConfigOverride(good));
    Start();
    EXPECT_EQ(RemoteConfig::GetInstance().GetInt("boost", 0), 3);
    EXPECT_EQ(RemoteConfig::GetInstance().GetTag(), "T1");
    EXPECT_EQ(QuorvaneLog::CurrentLogLevel(), QuorvaneLogLevel::Debug);
    EXPECT_EQ(CachedConfig(), good);

    const std::vector<std::string> bad = {
        "not json",
        "[1, 2]",
        R"({"tag": "X"})",
        R"({"tag": "X", "data": {"keys": ["a", "b"], "values": ["1"]}})",
        R"({"tag": "X", "data": {"keys": [null], "values": ["1"]}})",
    };
    for (const std::string& text : bad) {
        console.Clear();
        EXPECT_FALSE(QuorvaneCore::ApplyRemoteConfigOverride(text)) << text;
        EXPECT_EQ(console.Count(LogType::Error, "not a usable remote configuration"), 1u) << text;
        EXPECT_EQ(CachedConfig(), good) << text;
        EXPECT_EQ(RemoteConfig::GetInstance().GetTag(), "T1") << text;
    }

    // After the wake it takes effect at once, log level and sound fix included.
    const std::string later = ConfigJson({{"quorvane_logs_enabled", "false"}, {"sound_fix_enabled", "true"}});
    testsupport::TempDir optionDir("override");
    std::ofstream(optionDir / "rc.json") << later;
    EXPECT_TRUE(QuorvaneCore::ApplyRemoteConfigOverrideFile(optionDir / "rc.json"));
    EXPECT_EQ(QuorvaneLog::CurrentLogLevel(), QuorvaneLogLevel::Prod);
    EXPECT_TRUE(QuorvaneCore::Instance->isSoundFixEnabled);
    EXPECT_EQ(CachedConfig(), later);
    EXPECT_FALSE(QuorvaneCore::ApplyRemoteConfigOverrideFile(optionDir / "missing.json"));
    EXPECT_EQ(CachedConfig(), later);
}

TEST_F(CoreSceneTest, QueuedEventsAreDeliveredInOrderOnlyWhenABackendIsConfigured) {
    // Offline: events wait in the data directory, across a restart.
    engine::Application* app = &Start();
    auto sender = std::make_shared<coretest::FakeSender>();
    QuorvaneCore::Instance->SetQueueSender(sender);
    Quorvane::Event("first", 1);
    Quorvane::Transaction("coins", 1, 5, 5, "tap");
    app->RunFrames(3);
    EXPECT_TRUE(sender->sent.empty());
    runtime.reset();

    // Online: the wake points the queue at the backend with a sender of its own.
    testsupport::LoopbackServer backend;
    backend.SetSecret(kSecret);
    backend.Route("/v3/event").Reply(200, "{}");
    backend.Route("/v3/transaction").Reply(200, "{}");
    ASSERT_TRUE(QuorvaneSettings::LoadFromText(std::string(R"({"game_id": "game-42", "game_secret": ")") + kSecret +
                                               R"(", "sdk_backend_url": ")" + backend.BaseUrl() + "/\"}"));
    app = &Start();
    Quorvane::Event("second", 2);
    ASSERT_TRUE(app->PumpUntil([] { return QuorvaneCore::Instance->RequestQueue().Count() == 0; }, 10.0));
    std::vector<std::string> sent;
    for (const testsupport::RecordedRequest& request : backend.Requests()) {
        const nlohmann::json body = nlohmann::json::parse(request.body);
        sent.push_back(request.method + " " + request.target + " " + body["type"].get<std::string>());
        EXPECT_TRUE(request.signatureValid) << request.target;
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"POST /v3/event first", "POST /v3/transaction coins",
                                              "POST /v3/event second"}));
}

TEST_F(CoreSceneTest, EachAdapterFillsTheSlotOfTheFirstKindItImplements) {
    class Both final : public coretest::NullVornaPublishing, public IQuorvaneAdsAdapter {
    public:
        void StartAdManager() override {}
        void TrackEvent(const std::string&, const std::map<std::string, std::string>&) override {}
    };
    class Unknown final : public IQuorvaneAdapter {};

    QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
    QuorvaneCore core;
    auto both = std::make_shared<Both>();
    auto firebase = std::make_shared<platform::FirebaseStandIn>();
    core.AddAdapters(both);
    core.AddAdapters(std::make_shared<Unknown>());
    core.AddAdapters(firebase);
    core.InitAdapters();
    EXPECT_EQ(core.Adapters.size(), 3u);
    EXPECT_EQ(core.VornaPublishingQuorvaneAdapter.get(), both.get());
    EXPECT_EQ(core.QuorvaneAdsAdapter, nullptr);
    EXPECT_EQ(core.FirebaseQuorvaneAdapter.get(), firebase.get());
    EXPECT_EQ(console.Count(LogType::Log, "<Adapters> platform::FirebaseStandIn"), 1u);
    EXPECT_EQ(console.Count(LogType::Log, "<VornaPublishing-QUORVANE> VornaPublishingQuorvaneAdapter is Initialized"),
              1u);
    EXPECT_EQ(console.Count(LogType::Log, "<FIREBASE-QUORVANE> FIREBASE is Initialized"), 1u);
    EXPECT_EQ(console.Count(LogType::Error, "<QUORVANE> UNKNOWN ADAPTER"), 1u);
}

TEST_F(CoreSceneTest, ComingBackAfterALongAbsenceStartsANewSessionOfTheCounters) {
    engine::Application& app = Start();
    QuorvaneCore* core = QuorvaneCore::Instance;
    Quorvane::LevelFailed(1);
    ASSERT_EQ(MetaDataUtils::GetInstance().GetSessionLevelFailCount(), 1);

    core->OnApplicationFocus(false);
    app.RunFor(299.0, 1.0);
    core->OnApplicationFocus(true);
    EXPECT_EQ(MetaDataUtils::GetInstance().GetSessionLevelFailCount(), 1);
    EXPECT_EQ(MetaDataUtils::GetInstance().GetTotalSessionCount(), 1);

    core->openResponse = std::make_shared<OpenResponse>();
    core->openResponse->internal_config->focus_interval = 60;
    core->OnApplicationFocus(false);
    app.RunFor(61.0, 1.0);
    core->OnApplicationFocus(true);
    EXPECT_EQ(MetaDataUtils::GetInstance().GetSessionLevelFailCount(), 0);
    EXPECT_EQ(MetaDataUtils::GetInstance().GetTotalSessionCount(), 2);
}
