/*
 * Drives the core through whole launches: a small build is loaded, a frame wakes the core, and the
 * tests then look at its static instance, the files in the data directory and the console.
 * Replacing the runtime stands for a new process, while the data directory and the preferences
 * stay, which is how the tests for restarts, installs and play time work. Settings and cached
 * configuration have to be in place before the launch, because the wake reads them. Process-wide
 * singletons outlive a runtime, so tests that repeat launches with fresh state reset them by hand.
 */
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
#include "QuorvaneCore/Core/KelvurEventUtils.h"
#include "QuorvaneCore/Core/QuorvaneStoreReview.h"
#include "engine/AudioSource.h"
#include "engine/ComponentRegistry.h"
#include "engine/PlayerPrefs.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "platform/FirebaseStandIn.h"
#include "platform/ReviewFlowStandIn.h"
#include "support/ConsoleCapture.h"
#include "NullAdapters.h"
#include "support/LoopbackServer.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using engine::LogType;
using engine::SceneManager;

namespace {

// The settings and the loopback backend must hold the same value, or the backend would judge the
// request signatures invalid.
constexpr const char* kSecret = "5e3c0ffee5e3c0ffee5e3c0ffee5e3c0ffee5e3c0ffee5e3c0ffee5e3c0ffee1";

// Builds the configuration as two parallel arrays, where the key at an index belongs to the value
// at the same index. The single pair boost and 3 gives keys ["boost"] and values ["3"]; values are
// strings, also for numbers and flags.
std::string ConfigJson(const std::vector<std::pair<std::string, std::string>>& entries) {
    nlohmann::json keys = nlohmann::json::array(), values = nlohmann::json::array();
    for (const auto& [k, v] : entries) {
        keys.push_back(k);
        values.push_back(v);
    }
    return nlohmann::json{{"tag", "T1"}, {"data", {{"keys", keys}, {"values", values}}}}.dump();
}

// Returns the stored text unparsed, so tests can check that an override was saved exactly as given
// or that the file was left alone.
std::optional<std::string> CachedConfig() { return Utils::ReadFromFile(QuorvaneCore::RemoteConfigFileName); }

// A core woken the way the game wakes it: from the first scene of a build.
struct CoreSceneTest : ::testing::Test {
    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    testsupport::TempDir scenes{"core-scenes"};
    // Shared by each launch made with Start, so virtual time goes on across a restart instead of
    // beginning again.
    engine::VirtualClock clock;
    // Optional, so that a test can end one launch and build the next within the same fixture.
    std::optional<engine::Runtime> runtime;
    testsupport::ConsoleCapture console;

    void SetUp() override {
        engine::PlayerPrefs::DeleteAll();
        RegisterQuorvaneCoreComponents(engine::ComponentRegistry::Instance());
        const char* sdkScene = R"({"objects": [{"name": "QuorvaneSDK", "components": [{"type": "QuorvaneCore"}]}]})";
        std::ofstream(scenes / "sdk.json") << sdkScene;
        // The level holds a second core, to meet the one kept from the first scene, and a plain
        // object that shows the level did load.
        std::ofstream(scenes / "level.json") << R"({"objects": [
            {"name": "LevelSDK", "components": [{"type": "QuorvaneCore"}]}, {"name": "Track"}]})";
        std::ofstream(scenes / "build.json") << R"({"scenes": ["sdk.json", "level.json"]})";
        ASSERT_TRUE(QuorvaneSettings::LoadFromText(std::string(R"({"game_id": "game-42", "game_secret": ")") +
                                                   kSecret + R"(", "sdk_backend_url": ""})"));
    }
    void TearDown() override {
        // The runtime ends before the preferences are wiped, so whatever it stores while closing
        // is wiped as well.
        runtime.reset();
        engine::PlayerPrefs::DeleteAll();
    }

    // A launch on another clock; the frame that wakes the core is run by hand, as a
    // real clock cannot be stepped.
    engine::Application& StartOn(engine::Clock& on) {
        // Ending the old runtime first makes a repeated call a relaunch on the same data directory
        // and preferences. The clock passed in must outlive the runtime.
        runtime.reset();
        runtime.emplace(on);
        EXPECT_TRUE(SceneManager::Instance().LoadBuild(scenes / "build.json"));
        EXPECT_TRUE(SceneManager::Instance().LoadSceneImmediate(0));
        runtime->app().RunFrame();
        return runtime->app();
    }
    // The same launch on the fixture's virtual clock. The checks are EXPECT because ASSERT needs a
    // function that returns void. The returned application is valid until the next launch or
    // reset.
    engine::Application& Start() {
        runtime.reset();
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
    // These frames give the load, and the second core's removal of itself, time to finish before
    // the checks.
    app.RunFrames(2);
    EXPECT_EQ(QuorvaneCore::Instance, first);
    EXPECT_EQ(SceneManager::Instance().activeSceneBuildIndex(), 1);
    // Finding this object proves that the level was loaded, so the missing "LevelSDK" below was
    // removed and not merely never created.
    EXPECT_NE(SceneManager::Instance().Find("Track"), nullptr);
    EXPECT_EQ(SceneManager::Instance().Find("LevelSDK"), nullptr);
    EXPECT_EQ(SceneManager::Instance().FindObjectsOfType<QuorvaneCore>().size(), 1u);

    SceneManager::Instance().Destroy(first->gameObject());
    app.RunFrames(1);
    // Destroying the kept core must also clear the static pointer, or later callers would reach a
    // dead object.
    EXPECT_EQ(QuorvaneCore::Instance, nullptr);
}

TEST_F(CoreSceneTest, WakingTakesTheSettingsTheCachedConfigurationAndStartsTheSdk) {
    struct Case {
        const char* name;
        std::optional<std::string> cache;
        QuorvaneLogLevel level;
        bool soundFix;
    };
    // "True" and "true" both switch a flag on, while "1" does not count as a flag and leaves the
    // same result as having no cache.
    const std::vector<Case> cases = {
        {"logs and sound fix on", ConfigJson({{"quorvane_logs_enabled", "True"}, {"sound_fix_enabled", "true"}}),
         QuorvaneLogLevel::Debug, true},
        {"logs off", ConfigJson({{"quorvane_logs_enabled", "false"}}), QuorvaneLogLevel::Prod, false},
        {"unparsable flag", ConfigJson({{"quorvane_logs_enabled", "1"}}), QuorvaneLogLevel::Prod, false},
        {"no cache", std::nullopt, QuorvaneLogLevel::Prod, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These singletons would carry the previous case's log level, entries and counters into
        // the next launch, so each case starts without them.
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
        // Exactly 1 in each case, because the counters and the preferences are both cleared
        // between launches.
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
    // The override is also written to the cache file, unchanged, and so replaces what an earlier
    // launch had stored there.
    EXPECT_EQ(CachedConfig(), good);

    const std::vector<std::string> bad = {
        "not json",
        "[1, 2]",
        R"({"tag": "X"})",
    };
    // The texts fail in different ways: no JSON, JSON that is not an object, and an object without
    // "data". Each must leave both the cache file and the entries in memory as they were.
    for (const std::string& text : bad) {
        console.Clear();
        EXPECT_FALSE(QuorvaneCore::ApplyRemoteConfigOverride(text)) << text;
        EXPECT_EQ(console.Count(LogType::Error, "not a usable remote configuration"), 1u) << text;
        EXPECT_EQ(CachedConfig(), good) << text;
        EXPECT_EQ(RemoteConfig::GetInstance().GetTag(), "T1") << text;
    }

    // A fault inside the pairs keeps the pairs before it, as Init does.
    const std::pair<const char*, const char*> partial[] = {
        {R"({"tag": "P", "data": {"keys": ["kept1", "lost1"], "values": ["1"]}})", "1"},
        {R"({"tag": "P", "data": {"keys": ["kept2", null, "lost2"], "values": ["1", "2", "3"]}})", "2"}};
    // In the first text "lost1" has no value at its index, so only "kept1" is stored. In the
    // second the null key at index 1 ends the reading, so "lost2" is not stored although "3"
    // stands at its index. Both calls still return true.
    for (const auto& [text, n] : partial) {
        EXPECT_TRUE(QuorvaneCore::ApplyRemoteConfigOverride(text)) << text;
        EXPECT_EQ(RemoteConfig::GetInstance().GetInt(std::string("kept") + n, 0), 1) << text;
        EXPECT_EQ(RemoteConfig::GetInstance().Get(std::string("lost") + n, "none"), "none") << text;
        // An override is merged into the entries already held: "boost" came from the first one and
        // is in neither of these texts.
        EXPECT_EQ(RemoteConfig::GetInstance().GetInt("boost", 0), 3) << "earlier entries stay";
    }

    // After the wake it takes effect at once, log level and sound fix included.
    const std::string later = ConfigJson({{"quorvane_logs_enabled", "false"}, {"sound_fix_enabled", "true"}});
    // The file lies outside the data directory, so finding its text in the cache afterwards shows
    // that it was copied there.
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
    // The queue gets a sender that records what it is handed, so the empty list below shows that
    // an offline queue does not use even a sender that is present.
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
    // The address ends in a slash on purpose. The targets expected below start with a single
    // slash, so joining address and path must not double it.
    ASSERT_TRUE(QuorvaneSettings::LoadFromText(std::string(R"({"game_id": "game-42", "game_secret": ")") + kSecret +
                                               R"(", "sdk_backend_url": ")" + backend.BaseUrl() + "/\"}"));
    app = &Start();
    Quorvane::Event("second", 2);
    // The requests travel over a real socket, so the test pumps frames until the queue is empty,
    // for at most 10 seconds.
    ASSERT_TRUE(app->PumpUntil([] { return QuorvaneCore::Instance->RequestQueue().Count() == 0; }, 10.0));
    std::vector<std::string> sent;
    for (const testsupport::RecordedRequest& request : backend.Requests()) {
        const nlohmann::json body = nlohmann::json::parse(request.body);
        sent.push_back(request.method + " " + request.target + " " + body["type"].get<std::string>());
        EXPECT_TRUE(request.signatureValid) << request.target;
    }
    // The two events stored by the earlier launch go out before the one added after the restart.
    EXPECT_EQ(sent, (std::vector<std::string>{"POST /v3/event first", "POST /v3/transaction coins",
                                              "POST /v3/event second"}));
}

TEST_F(CoreSceneTest, EachAdapterFillsTheSlotOfTheFirstKindItImplements) {
    // Implements two adapter kinds at once, to show that the order of the checks decides and that
    // one adapter takes one slot only.
    class Both final : public coretest::NullVornaPublishing, public IQuorvaneAdsAdapter {
    public:
        void StartAdManager() override {}
        void TrackEvent(const std::string&, const std::map<std::string, std::string>&) override {}
    };
    class Unknown final : public IQuorvaneAdapter {};

    QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
    // Built directly and not from a scene, so the slots hold only what this test adds.
    QuorvaneCore core;
    auto both = std::make_shared<Both>();
    auto firebase = std::make_shared<platform::FirebaseStandIn>();
    core.AddAdapters(both);
    core.AddAdapters(std::make_shared<Unknown>());
    core.AddAdapters(firebase);
    core.InitAdapters();
    // The unknown adapter stays in the list although it fills no slot and is reported as an error.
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
    // 299 seconds is still short enough without an open response: the fail count stays 1 and no
    // session is added.
    app.RunFor(299.0, 1.0);
    core->OnApplicationFocus(true);
    EXPECT_EQ(MetaDataUtils::GetInstance().GetSessionLevelFailCount(), 1);
    EXPECT_EQ(MetaDataUtils::GetInstance().GetTotalSessionCount(), 1);

    core->openResponse = std::make_shared<OpenResponse>();
    // The open response now sets the limit to 60 seconds, so an absence of 61 starts a new
    // session. The fail count goes back to 0 and the total rises from 1 to 2.
    core->openResponse->internal_config->focus_interval = 60;
    core->OnApplicationFocus(false);
    app.RunFor(61.0, 1.0);
    core->OnApplicationFocus(true);
    EXPECT_EQ(MetaDataUtils::GetInstance().GetSessionLevelFailCount(), 0);
    EXPECT_EQ(MetaDataUtils::GetInstance().GetTotalSessionCount(), 2);
}

TEST_F(CoreSceneTest, LaunchesOnARealClockAreDistinctSessionsOfOneInstallThatLeavesTheAdFreeDays) {
    engine::RealClock real;
    StartOn(real);
    ASSERT_NE(QuorvaneCore::Instance, nullptr);
    const std::int64_t install = QuorvaneCore::Instance->firstInstallTime;
    const std::int64_t firstSession = QuorvaneCore::Instance->GetCurrentSession()->GetSessionID();
    EXPECT_EQ(Utils::ReadLongFromFile(QuorvaneCore::FirstOpenFileName, 0), install);
    // Within a minute of the real time, which catches an install time that was left at zero or
    // taken from a clock that starts elsewhere.
    EXPECT_NEAR(static_cast<double>(install), static_cast<double>(real.UtcNowMs()), 60'000.0) << "today, not an epoch";
    EXPECT_TRUE(QuorvaneCore::Instance->CheckAdFreePeriod());

    // Session ids are milliseconds: the relaunch comes in a later one.
    while (real.UtcNowMs() <= firstSession) {
    }
    StartOn(real);
    EXPECT_NE(QuorvaneCore::Instance->GetCurrentSession()->GetSessionID(), firstSession);
    // The relaunch has to read the stored install time back; taking the current time again would
    // give a later value and restart the ad-free period.
    EXPECT_EQ(QuorvaneCore::Instance->firstInstallTime, install);
    EXPECT_EQ(QuorvaneCore::Instance->installTime, install);

    // A launch a day and a second after the first: "ad_free_days" (1) are over.
    engine::VirtualClock dayLater(install + 86'400'000 + 1000);
    StartOn(dayLater);
    EXPECT_EQ(QuorvaneCore::Instance->firstInstallTime, install);
    EXPECT_FALSE(QuorvaneCore::Instance->CheckAdFreePeriod());
    // The runtime runs on a clock that is local to this test and gone before TearDown, so it has
    // to end here.
    runtime.reset();
}

TEST_F(CoreSceneTest, PlayTimeCountsWhileFocusedAndIsWrittenWhenFocusIsLostAndAtQuit) {
    engine::Application& app = Start();
    app.RunFor(90.0, 1.0);
    app.EnterBackground();
    const std::int64_t afterFirst = Utils::ReadLongFromFile(QuorvaneCore::TimeSpendFileName, -1);
    // 90 frames of one second give 90,000 ms; the tolerance of 50 leaves room for the frame that
    // woke the core.
    EXPECT_NEAR(static_cast<double>(afterFirst), 90'000.0, 50.0);
    EXPECT_EQ(QuorvaneCore::Instance->timeSpend, afterFirst);
    // 90,000 ms is one and a half minutes, and the part of a minute is dropped, which gives 1.
    EXPECT_EQ(KelvurEventUtils::GetTimeSpentInMinutes(), 1) << "the rule variable reads the file";

    // Ten minutes away count for nothing, and start a new session on the way back.
    clock.Advance(600.0);
    // The clock was moved without running frames, as for a suspended game. The absence therefore
    // shows only as a jump in time on return.
    app.ReturnFromBackground();
    EXPECT_EQ(MetaDataUtils::GetInstance().GetTotalSessionCount(), 2);
    app.RunFor(30.0, 1.0);
    app.Quit();
    const std::int64_t atQuit = Utils::ReadLongFromFile(QuorvaneCore::TimeSpendFileName, -1);
    // Only the 30 focused seconds are added. Had the ten minutes away counted, the difference
    // would be about 630,000.
    EXPECT_NEAR(static_cast<double>(atQuit - afterFirst), 30'000.0, 50.0);

    // The next launch goes on from the stored total.
    Start();
    EXPECT_EQ(QuorvaneCore::Instance->timeSpend, atQuit);
}

TEST_F(CoreSceneTest, RateUsAndTheAudioResetReachTheirFlowsThroughTheWokenCore) {
    auto store = std::make_shared<platform::ReviewFlowStandIn>();
    platform::ReviewFlowStandIn::Script held;
    // A held flow stays open until the test completes it, which keeps the first request running
    // while the second one arrives.
    held.completion = platform::ReviewFlowStandIn::Completion::Held;
    store->Push(held);
    QuorvaneStoreReview::SetReviewManagerFactory(platform::ReviewFlowStandIn::FactoryFor(store));
    std::vector<std::string> events;
    // The event is static and the handler writes to a local vector, so the token is kept and the
    // handler removed before the vector goes.
    const auto token = QuorvaneCore::OnRequestQueued.Add([&](const QuorvaneRequest& r) {
        const auto body = nlohmann::json::parse(r.data, nullptr, false);
        if (body.is_object() && body.value("type", "").rfind("RateUs", 0) == 0) events.push_back(body["type"]);
    });
    engine::Application& app = Start();
    Quorvane::RequestRateUs(5);
    Quorvane::RequestRateUs(5);  // while the first flow runs: refused by the one-flow guard
    EXPECT_EQ(store->RequestCalls(), 1);
    // Completes the held steps one after another until none is left, since finishing one may open
    // the next.
    while (store->CompleteHeld()) {
    }
    app.RunFrames(2);
    // Both calls are recorded first. "RateUs_NotShown" comes from the refused second request,
    // which ends at once, and "RateUs_Shown" from the first, which ends only when its held steps
    // complete.
    EXPECT_EQ(events, (std::vector<std::string>{"RateUs_ShowCalled", "RateUs_ShowCalled", "RateUs_NotShown",
                                                "RateUs_Shown"}));
    QuorvaneCore::OnRequestQueued.Remove(token);

    QuorvaneCore::Instance->isSoundFixEnabled = true;
    QuorvaneCore::Instance->StartCoroutine(Quorvane::ResetSoundWithDelay());
    // The two runs bracket the delay: no reset after 2.9 seconds, exactly one after 3.1.
    app.RunFor(2.9, 0.1);
    EXPECT_EQ(engine::AudioSettings::resetCount(), 0u);
    app.RunFor(0.2, 0.1);
    EXPECT_EQ(engine::AudioSettings::resetCount(), 1u);
}
