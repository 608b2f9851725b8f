#include "QuorvaneCore/Core/QuorvaneBackendSender.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/RegisterQuorvaneCoreComponents.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "engine/ComponentRegistry.h"
#include "engine/PlayerPrefs.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "platform/HttpClient.h"
#include "support/ConsoleCapture.h"
#include "support/LoopbackServer.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using engine::LogType;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;

namespace {

constexpr double kIoLimit = 10.0;
const std::string kGameId = "game-delivery-9";
const std::string kSecret = "9f8e7d6c5b4a39281706f5e4d3c2b1a09f8e7d6c5b4a39281706f5e4d3c2b1a0";

// A game process as far as the SDK can tell: the core wakes from the first scene of a
// build, with the settings of the test, on a data directory that outlives a restart.
struct QueueDeliveryTest : ::testing::Test {
    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    testsupport::TempDir scenes{"delivery-scenes"};
    testsupport::ConsoleCapture console;
    LoopbackServer server;
    engine::VirtualClock clock;
    std::optional<engine::Runtime> runtime;

    void SetUp() override {
        engine::PlayerPrefs::DeleteAll();
        RegisterQuorvaneCoreComponents(engine::ComponentRegistry::Instance());
        std::ofstream(scenes / "sdk.json") << R"({"objects": [{"name": "QuorvaneSDK", "components": [{"type": "QuorvaneCore"}]}]})";
        std::ofstream(scenes / "build.json") << R"({"scenes": ["sdk.json"]})";
        server.SetSecret(kSecret);
    }
    void TearDown() override {
        runtime.reset();
        engine::PlayerPrefs::DeleteAll();
    }

    void Configure(const std::optional<std::string>& backendUrl) {
        nlohmann::json settings = {{"game_id", kGameId}, {"game_secret", kSecret}};
        if (backendUrl) settings["sdk_backend_url"] = *backendUrl;
        ASSERT_TRUE(QuorvaneSettings::LoadFromText(settings.dump()));
    }

    // A new process: a new Application and a new core, waking after one frame.
    engine::Application& Start() {
        runtime.reset();
        runtime.emplace(clock);
        EXPECT_TRUE(engine::SceneManager::Instance().LoadBuild(scenes / "build.json"));
        EXPECT_TRUE(engine::SceneManager::Instance().LoadSceneImmediate(0));
        runtime->app().RunFrames(1);
        EXPECT_NE(QuorvaneCore::Instance, nullptr);
        return runtime->app();
    }

    static QuorvaneRequestQueue& Queue() { return QuorvaneCore::Instance->RequestQueue(); }

    // Virtual time moves in small steps until the queue sends again; the time it did.
    double RunUntilSending(engine::Application& app, double limitSeconds) {
        const double until = app.unscaledTime() + limitSeconds;
        while (!Queue().IsSending() && app.unscaledTime() < until) app.RunFrames(1, 0.01);
        return app.unscaledTime();
    }

    // "POST /v3/event e0": method, path and the body's event type, in arrival order.
    std::vector<std::string> Received() const {
        std::vector<std::string> out;
        for (const RecordedRequest& request : server.Requests()) {
            const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
            out.push_back(request.method + " " + request.target + " " +
                          (body.is_object() ? body.value("type", std::string("?")) : std::string("<not json>")));
        }
        return out;
    }

    void ExpectEverySignedAndIdentified() const {
        for (const RecordedRequest& request : server.Requests()) {
            EXPECT_TRUE(request.signatureValid) << request.target;
            EXPECT_EQ(request.Header("GameID"), kGameId) << request.target;
            EXPECT_EQ(request.Header("Content-Type"), "application/json") << request.target;
        }
    }
};

}  // namespace

TEST(QuorvaneBackendSender, TakesOnlyHttpAndHttpsUrlsTheQueueCanAppendPathsTo) {
    for (const char* url : {"http://sdk.example.test", "https://sdk.example.test/", "HTTPS://SDK.example.test:8443/base",
                            "http://127.0.0.1:8080", "https://[::1]:9000/api/"}) {
        EXPECT_TRUE(QuorvaneBackendSender::IsUsableBackendUrl(url)) << url;
    }
    for (const char* url : {"", "sdk.example.test", "127.0.0.1:8080/v3", "ftp://sdk.example.test", "file:///etc/passwd",
                            "javascript:alert(1)", "http://", "https:///v3", "http://:8080", "httpx://host",
                            "https://host/base?token=abc", "https://host/#top", "https://ho st", "https://host/\n",
                            " https://host"}) {
        EXPECT_FALSE(QuorvaneBackendSender::IsUsableBackendUrl(url)) << url;
    }
}

TEST_F(QueueDeliveryTest, ABackendThatFailsTwiceThenAcceptsGetsEachEventOnceInOrderAfterTheBackOff) {
    // No answer, then an error status, then acceptance in a body that is not JSON.
    server.Route("/v3/event").Drop().Reply(500, R"({"error":"busy"})").Reply(200, "accepted");
    server.Route("/v3/transaction").Reply(204);
    Configure(server.BaseUrl());
    engine::Application& app = Start();
    Quorvane::Event("e0", 1);
    Quorvane::Event("e1", 1);
    Quorvane::Transaction("coins", 1, 5, 5, "tap");
    Quorvane::Event("e2", 2);

    // Failure one: the connection dropped, which the queue hears as no answer.
    ASSERT_TRUE(app.PumpUntil([&] { return Queue().ConsecutiveFailures() == 1 && !Queue().IsSending(); }, kIoLimit));
    const double firstFailure = app.unscaledTime();
    EXPECT_EQ(server.RequestCount(), 1u);
    QuorvaneRequest head = Queue().Pending().front();
    EXPECT_EQ(head.tryCount, 1);
    EXPECT_TRUE(head.isOffline);
    EXPECT_EQ(head.statusCode, 0);

    // Failure two, one second of engine time later: the 500 reaches the queue as it is.
    const double secondTry = RunUntilSending(app, 5.0);
    EXPECT_GE(secondTry - firstFailure, 1.0 - 1e-9);
    EXPECT_LE(secondTry - firstFailure, 1.0 + 0.011);
    ASSERT_TRUE(app.PumpUntil([&] { return Queue().ConsecutiveFailures() == 2 && !Queue().IsSending(); }, kIoLimit));
    const double secondFailure = app.unscaledTime();
    head = Queue().Pending().front();
    EXPECT_EQ(head.tryCount, 2);
    EXPECT_FALSE(head.isOffline);
    EXPECT_EQ(head.statusCode, 500);
    EXPECT_EQ(Queue().Count(), 4u);

    // Accepted after two more seconds; the rest follow without waiting (no engine time
    // passes from here on).
    const double thirdTry = RunUntilSending(app, 5.0);
    EXPECT_GE(thirdTry - secondFailure, 2.0 - 1e-9);
    EXPECT_LE(thirdTry - secondFailure, 2.0 + 0.011);
    ASSERT_TRUE(app.PumpUntil([&] { return Queue().Count() == 0; }, kIoLimit));
    EXPECT_EQ(Queue().ConsecutiveFailures(), 0);

    EXPECT_EQ(Received(), (std::vector<std::string>{"POST /v3/event e0", "POST /v3/event e0", "POST /v3/event e0",
                                                    "POST /v3/event e1", "POST /v3/transaction coins",
                                                    "POST /v3/event e2"}));
    ExpectEverySignedAndIdentified();
    // One in flight at a time: after the dropped connection, every request waited for
    // the answer before it and so could reuse the one connection.
    EXPECT_EQ(server.ConnectionCount(), 2u);
}

TEST_F(QueueDeliveryTest, ARestartResendsWhatWasNotAcknowledgedAndNothingThatWas) {
    // Two acknowledged, then the third is still waiting for its answer when the process ends.
    server.Route("/v3/event").Reply(200, "{}").Reply(200, "{}").Hold(200, "{}");
    Configure(server.BaseUrl());
    engine::Application& first = Start();
    for (int i = 0; i < 5; ++i) Quorvane::Event("e" + std::to_string(i), i);
    ASSERT_TRUE(first.PumpUntil([&] { return server.HeldCount() == 1; }, kIoLimit));
    EXPECT_TRUE(Queue().IsSending());
    EXPECT_EQ(Queue().Count(), 3u);

    // The core and the Application go; the answer that was held never arrives.
    runtime.reset();
    EXPECT_EQ(QuorvaneCore::Instance, nullptr);
    server.Route("/v3/event").Reply(200, "{}");

    engine::Application& second = Start();
    // The try made before the restart still counts.
    ASSERT_EQ(Queue().Count(), 3u);
    EXPECT_EQ(Queue().Pending().front().tryCount, 2);
    ASSERT_TRUE(second.PumpUntil([&] { return Queue().Count() == 0; }, kIoLimit));
    EXPECT_EQ(Received(), (std::vector<std::string>{"POST /v3/event e0", "POST /v3/event e1", "POST /v3/event e2",
                                                    "POST /v3/event e2", "POST /v3/event e3", "POST /v3/event e4"}));
    ExpectEverySignedAndIdentified();

    // And a third start has nothing left to send.
    engine::Application& third = Start();
    third.RunFor(5.0);
    EXPECT_EQ(server.RequestCount(), 6u);
}

TEST_F(QueueDeliveryTest, ARequestRefusedForGoodIsDroppedWithOneLineAndTheNextIsDelivered) {
    server.Route("/v3/event").Reply(400, R"({"error":"unknown field"})").Reply(200, "{}");
    // A rate limit is the backend's state, not the request's: that one is retried.
    server.Route("/v3/ad_event").Reply(429, "slow down").Reply(200, "{}");
    Configure(server.BaseUrl());
    engine::Application& app = Start();
    QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
    Quorvane::Event("refused_1f2e3d", 1);
    Quorvane::Event("next", 1);
    Quorvane::AdEvent("ad_shown", 1, "", 0, std::nullopt);
    const std::size_t refusedBytes = Queue().Pending().front().data.size();

    // Frames without engine time: a back-off after the refusal would stop everything here.
    ASSERT_TRUE(app.PumpUntil([&] { return Queue().Count() == 1 && Queue().ConsecutiveFailures() == 1; }, kIoLimit));
    EXPECT_EQ(Queue().Pending().front().statusCode, 429);
    EXPECT_EQ(Received(), (std::vector<std::string>{"POST /v3/event refused_1f2e3d", "POST /v3/event next",
                                                    "POST /v3/ad_event ad_shown"}));

    std::vector<std::string> queueErrors;
    for (const std::string& line : console.Texts(LogType::Error)) {
        if (line.rfind("<QUEUE>", 0) == 0) queueErrors.push_back(line);
    }
    ASSERT_EQ(queueErrors.size(), 1u);
    EXPECT_EQ(queueErrors[0], "<QUEUE> The backend refused the request to /v3/event with status 400; it was dropped (" +
                                  std::to_string(refusedBytes) + " bytes)");

    RunUntilSending(app, 5.0);
    ASSERT_TRUE(app.PumpUntil([&] { return Queue().Count() == 0; }, kIoLimit));
    EXPECT_EQ(server.RequestCount(), 4u);
    EXPECT_EQ(Received().back(), "POST /v3/ad_event ad_shown");
    ExpectEverySignedAndIdentified();
}

TEST_F(QueueDeliveryTest, WithoutAUsableBackendNothingIsSentAndEverythingStaysQueued) {
    // Without a scheme the transport would guess http and reach the server: only the
    // check at wake keeps these offline.
    const std::string hostOnly = server.BaseUrl().substr(std::string("http://").size());
    struct Case {
        const char* name;
        std::optional<std::string> url;
        bool complains;
    };
    const std::vector<Case> cases = {
        {"no setting", std::nullopt, false},
        {"empty", "", false},
        {"no scheme", hostOnly, true},
        {"another scheme", "ftp://" + hostOnly, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console.Clear();
        Configure(c.url);
        engine::Application& app = Start();
        Quorvane::Event("kept", 1);
        Quorvane::Transaction("coins", 1, 5, 5, "tap");
        app.RunFor(120.0, 0.25);
        EXPECT_TRUE(Queue().BackendUrl().empty());
        EXPECT_FALSE(Queue().IsSending());
        // Never tried: not merely unanswered.
        for (const QuorvaneRequest& request : Queue().Pending()) EXPECT_EQ(request.tryCount, 0) << request.url;
        EXPECT_EQ(platform::HttpClient::Shared()->InFlight(), 0u);
        EXPECT_EQ(server.RequestCount(), 0u);
        EXPECT_EQ(console.Count(LogType::Error, "\"sdk_backend_url\" is not an http or https URL"),
                  c.complains ? 1u : 0u);
        for (const auto& line : console.Lines()) EXPECT_EQ(line.text.find(hostOnly), std::string::npos) << line.text;
    }
    // Everything kept across those starts goes out, in order, once a backend is set.
    server.Route("/v3/event").Reply(200, "{}");
    server.Route("/v3/transaction").Reply(200, "{}");
    Configure(server.BaseUrl());
    engine::Application& app = Start();
    EXPECT_EQ(Queue().Count(), 8u);
    ASSERT_TRUE(app.PumpUntil([&] { return Queue().Count() == 0; }, kIoLimit));
    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) {
        expected.push_back("POST /v3/event kept");
        expected.push_back("POST /v3/transaction coins");
    }
    EXPECT_EQ(Received(), expected);
    ExpectEverySignedAndIdentified();
}

TEST_F(QueueDeliveryTest, ARedirectIsNotADeliveryTheRequestStaysAndIsSentAgain) {
    server.Route("/v3/event").Reply(302, "").Reply(200, "accepted");
    Configure(server.BaseUrl());
    engine::Application& app = Start();
    Quorvane::Event("e0", 1);
    ASSERT_TRUE(app.PumpUntil([&] { return Queue().ConsecutiveFailures() == 1 && !Queue().IsSending(); }, kIoLimit));
    ASSERT_EQ(Queue().Count(), 1u);
    EXPECT_EQ(Queue().Pending().front().statusCode, 302);
    RunUntilSending(app, 5.0);
    ASSERT_TRUE(app.PumpUntil([&] { return Queue().Count() == 0; }, kIoLimit));
    EXPECT_EQ(Received(), (std::vector<std::string>{"POST /v3/event e0", "POST /v3/event e0"}));
}
