/*
 * Exercises the fake social backend directly: its signature and game id checks, the order in which
 * scripted replies and stored state answer, and its HTTPS mode. The tests on the fixture send
 * signed POSTs through one helper, then look at the parsed reply and at the calls the backend
 * recorded. The HTTPS test builds its own engine, core and backend instead.
 */
#include "support/FakeSocialBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Network/SocialOps.h"
#include "QuorvaneSocial/SocialTestFixture.h"

using testsupport::FakeSocialBackend;
using PlayerPtr = std::shared_ptr<QuorvaneSocial::Model::Player>;

namespace {

class FakeSocialBackendTest : public socialtest::SocialTest {
protected:
    FakeSocialBackendTest() { core->userId = "user-1"; }

    // A raw signed POST, as the SDK sends it, to an API path.
    GenericResponse<PlayerPtr> Post(const std::string& apiPath, const std::string& body,
                                    std::string* failedBody = nullptr) {
        GenericResponse<PlayerPtr> response;
        GenericNetworkManager<PlayerPtr> manager;
        // The routine has to finish before Post returns, since both callbacks write to locals by
        // reference.
        EXPECT_TRUE(Run(manager.PostWithResponseSocial(
            backend.Host() + FakeSocialBackend::ApiBase + apiPath, body,
            [&](GenericResponse<PlayerPtr> r) { response = std::move(r); }, {}, 0, false,
            [&](const platform::WebRequest& r) {
                // A rejected request ends here, so data keeps its default and the status is copied
                // by hand.
                response.responseCode = r.responseCode();
                if (failedBody != nullptr) *failedBody = r.text();
            })));
        return response;
    }
};

}  // namespace

TEST_F(FakeSocialBackendTest, ChecksTheSignatureAndTheGameId) {
    std::string failed;
    EXPECT_EQ(Post("/player", R"({"user_id":"user-1"})").responseCode, 200);
    core->gameSecret = std::string(64, 'f');
    EXPECT_EQ(Post("/player", R"({"user_id":"user-1"})", &failed).responseCode, 401);
    EXPECT_EQ(failed, R"({"error_code":401,"msg":"bad signature"})");
    // The right secret is restored first, so the next 401 comes from the wrong game id alone.
    core->gameSecret = backend.options().secret;
    core->gameID = "another-game";
    EXPECT_EQ(Post("/player", R"({"user_id":"user-1"})").responseCode, 401);
    // Rejected requests are recorded too, marked as not authorized, hence three calls but one
    // stored player.
    const auto calls = backend.Calls("/player");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0].authorized);
    EXPECT_FALSE(calls[1].authorized);
    EXPECT_FALSE(calls[2].authorized);
    EXPECT_EQ(backend.WithState([](FakeSocialBackend::State& s) { return s.players.size(); }), 1u)
        << "a rejected request changes nothing";
}

TEST_F(FakeSocialBackendTest, ScriptedRepliesComeFirstThenTheStateAnswers) {
    // Each request uses up one scripted reply. The first two posts get the 500 and "scripted";
    // from the third on the state answers. The scripted id created no player, so user "u" still
    // gets s1.
    backend.Script("/player").Reply(500, R"({"error_code":9,"msg":"down"})").Reply(200, R"({"social_id":"scripted"})");
    EXPECT_EQ(Post("/player", R"({"user_id":"u"})").responseCode, 500);
    EXPECT_EQ(Post("/player", R"({"user_id":"u"})").data->socialId, "scripted");
    EXPECT_EQ(Post("/player", R"({"user_id":"u"})").data->socialId, "s1");
    EXPECT_EQ(Post("/player", R"({"user_id":"u"})").data->socialId, "s1") << "the same caller, the same player";
    EXPECT_EQ(Post("/player", R"({"user_id":"v"})").data->socialId, "s2");

    const GenericResponse<PlayerPtr> saved = Post("/player/save", R"({"user_id":"v","player_name":"Vi","level":3})");
    ASSERT_NE(saved.data, nullptr);
    EXPECT_EQ(saved.data->playerName, "Vi");
    EXPECT_EQ(backend.WithState([](auto& s) { return s.players.at("s2").player["level"]; }), 3);
    EXPECT_EQ(Post("/player/s2/detail", "{}").data->playerName, "Vi");

    std::string failed;
    EXPECT_EQ(Post("/player/s404/detail", "{}", &failed).responseCode, 404);
    EXPECT_EQ(failed, R"({"error_code":404,"msg":"player not found"})");
    EXPECT_EQ(Post("/nothing/here", "{}", &failed).responseCode, 404);
    EXPECT_EQ(nlohmann::json::parse(failed)["error_code"], 404);
    // The id taken from the path is recorded under the name "socialId".
    EXPECT_EQ(backend.Calls("/player/s2/detail").at(0).params.at("socialId"), "s2");
}

TEST(FakeSocialBackendTls, ServesHttpsToTheSharedClient) {
    // Declared first and so destroyed last, after the application and the backend.
    testsupport::ScopedSdkReset reset;
    engine::VirtualClock clock;
    engine::Application app(clock);
    auto holder = std::make_shared<engine::GameObject>("QuorvaneSDK");
    QuorvaneCore::Instance = holder->AddComponent<QuorvaneCore>();
    FakeSocialBackend::Options options;
    options.tls = true;
    FakeSocialBackend backend(options);
    backend.Install(QuorvaneSocial::QuorvaneEnvironment::Production);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    ASSERT_EQ(backend.Host().rfind("https://", 0), 0u);
    std::optional<std::string> socialId;
    const engine::RoutineHandle handle = generic_network::StartOnCore(QuorvaneSocial::SocialOps().GetPlayer(
        [&](QuorvaneSocial::SocialOps::PlayerResponse r) { socialId = r.data ? r.data->socialId : "none"; },
        [&](const std::string& e) { socialId = "error: " + e; }));
    ASSERT_TRUE(app.PumpUntil([&] { return !engine::IsRoutineRunning(handle); }, socialtest::kIoLimit));
    EXPECT_EQ(socialId, "s1");
    // The core is a component of holder, which ends with this scope, so the global is cleared
    // before that.
    QuorvaneCore::Instance = nullptr;
}
