/*
 * Runs the player fetch and save against a fake backend and checks what goes out and which
 * callback hears the result. Fetch and Save build a routine, run it to its end and return an
 * Outcome holding what the callbacks received, while backend.Calls gives the server's side of the
 * same exchange. The core, the settings, the remote config and the social configuration are shared
 * state, so a test sets them before it calls an operation: body and address are fixed at that
 * call, not when the routine starts.
 */
#include "QuorvaneSocial/Network/SocialOps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Model/PlayerRequest.h"
#include "QuorvaneSocial/Network/SocialConst.h"
#include "QuorvaneSocial/Network/SocialConstDev.h"
#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/SocialTestFixture.h"

using QuorvaneSocial::QuorvaneEnvironment;
using QuorvaneSocial::SocialConst;
using QuorvaneSocial::SocialOps;
using QuorvaneSocial::Model::Player;
using testsupport::FakeSocialBackend;
using namespace std::chrono_literals;

namespace {

// Gathers the callbacks of one operation. Each kind has its own vector, so a test can see a
// callback that ran twice, or two different ones that ran for the same request, and an empty
// vector shows the path not taken.
struct Outcome {
    std::vector<SocialOps::PlayerResponse> responses;
    std::vector<std::string> errors;
    std::vector<std::pair<long, std::string>> failed;
};

// The order counts: it is compared with the last six keys of the sent body, and the size gives the
// expected difference between a save body and a fetch body.
const std::vector<std::string> kSaved = {"player_name", "profile_picture", "content", "status", "badge", "level"};

class SocialOpsTest : public socialtest::SocialTest {
protected:
    SocialOpsTest() { core->userId = "user-1"; }

    // The lambda writes into the local outcome by reference, so the routine has to be over before
    // the function returns.
    Outcome Fetch() {
        Outcome outcome;
        EXPECT_TRUE(Run(ops.GetPlayer([&](SocialOps::PlayerResponse r) { outcome.responses.push_back(std::move(r)); },
                                      [&](const std::string& e) { outcome.errors.push_back(e); })));
        return outcome;
    }

    // Takes in three callbacks, where Fetch has two. The failed request arrives as a reference, so
    // its code and text are copied out while the callback runs.
    Outcome Save(const Player& player) {
        Outcome outcome;
        EXPECT_TRUE(Run(ops.UpdatePlayer(
            player, [&](SocialOps::PlayerResponse r) { outcome.responses.push_back(std::move(r)); },
            [&](const platform::WebRequest& r) { outcome.failed.emplace_back(r.responseCode(), r.text()); },
            [&](const std::string& e) { outcome.errors.push_back(e); })));
        return outcome;
    }

    SocialOps ops;
};

}  // namespace

// Follows one player through a fetch and a save, then compares both requests as the backend
// recorded them.
TEST_F(SocialOpsTest, FetchAndSaveGoSignedToThePlayerEndpoints) {
    const Outcome fetched = Fetch();
    ASSERT_EQ(fetched.responses.size(), 1u);
    ASSERT_NE(fetched.responses[0].data, nullptr);
    EXPECT_EQ(fetched.responses[0].data->socialId, "s1");

    Player changed = *fetched.responses[0].data;
    changed.playerName = "Zoë";
    changed.profilePicture = "pic-3";
    // An empty optional must still be sent, as a null member; the check on content below would
    // fail if the member were left out.
    changed.content = std::nullopt;
    changed.status = 2;
    changed.badge = 5;
    changed.level = 40;
    changed.country = "NL";  // not the save's to send
    // The client's ids must not travel with a save: the body is checked for their absence, and the
    // reply still names s1.
    changed.socialId = "s-forged";
    changed.serverId = 9;
    const Outcome saved = Save(changed);
    ASSERT_EQ(saved.responses.size(), 1u);
    ASSERT_NE(saved.responses[0].data, nullptr);
    EXPECT_EQ(saved.responses[0].data->playerName, "Zoë");
    EXPECT_EQ(saved.responses[0].data->level, 40);
    EXPECT_EQ(saved.responses[0].data->socialId, "s1");

    const auto fetches = backend.Calls("/player");
    const auto saves = backend.Calls("/player/save");
    ASSERT_EQ(fetches.size(), 1u);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(fetches[0].request.target, "/proxy/api/v1/player");
    EXPECT_EQ(saves[0].request.target, "/proxy/api/v1/player/save");
    for (const auto& call : {fetches[0], saves[0]}) {
        EXPECT_TRUE(call.authorized) << call.path;
        EXPECT_EQ(call.request.method, "POST");
        EXPECT_EQ(call.userId, "user-1");
        // The common fields, then request_id.
        ASSERT_TRUE(call.body.is_object());
        for (const char* key : {"platform", "session_id", "user_id", "quorvane_id", "order", "locale"}) {
            EXPECT_TRUE(call.body.contains(key)) << call.path << " " << key;
        }
        EXPECT_EQ(call.body["session_id"], core->GetCurrentSession()->start_time);
        // Holds for both calls because pumping for a reply leaves the virtual clock where it was,
        // so the time now is also the time at which each body was built.
        EXPECT_EQ(call.body["request_id"], clock.UtcNowMs());
    }
    // With n members in the fetch body the save must have n + 6, which also catches an extra
    // member that the list of absent keys below does not name.
    EXPECT_EQ(fetches[0].body.size() + kSaved.size(), saves[0].body.size()) << "the save adds the six members only";
    EXPECT_EQ(saves[0].body["player_name"], "Zoë");
    EXPECT_TRUE(saves[0].body["content"].is_null());
    EXPECT_EQ(saves[0].body["level"], 40);
    for (const char* absent : {"country", "social_id", "server_id", "team", "stats"}) {
        EXPECT_FALSE(saves[0].body.contains(absent)) << absent;
    }
    // The body's key order: the base fields, request_id, then the six.
    std::vector<std::string> keys;
    // Parsed again from the raw text because ordered_json keeps the members as they were sent,
    // while the default nlohmann::json sorts its keys.
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(saves[0].request.body);
    for (const auto& [key, value] : ordered.items()) keys.push_back(key);
    // Guards the index below: size() is unsigned, so subtracting 7 from a shorter list would wrap
    // round.
    ASSERT_GE(keys.size(), 7u);
    EXPECT_EQ(keys[keys.size() - 7], "request_id");
    EXPECT_EQ(std::vector<std::string>(keys.end() - 6, keys.end()), kSaved);
}

TEST_F(SocialOpsTest, AFetchWithoutAPlayerGivesNoneAndAnHttpErrorReachesOnErrorWithTheMessage) {
    // The replies are used up in this order, one for each fetch: the loop takes the first two,
    // then failed gets the 503 and garbled the 500.
    backend.Script("/player")
        .Reply(200, "")
        .Reply(200, "null")
        .Reply(503, R"({"error_code":12,"msg":"maintenance"})")
        .Reply(500, "<html>down</html>");
    // An empty body and a JSON null both count as a successful reply without a player, so the
    // response callback runs with null data and no error is reported.
    for (int i = 0; i < 2; ++i) {
        const Outcome none = Fetch();
        ASSERT_EQ(none.responses.size(), 1u);
        EXPECT_EQ(none.responses[0].responseCode, 200);
        EXPECT_EQ(none.responses[0].data, nullptr);
    }
    const Outcome failed = Fetch();
    EXPECT_TRUE(failed.responses.empty());
    // Only the msg member of the error body is passed on, not the whole text.
    EXPECT_EQ(failed.errors, std::vector<std::string>{"maintenance"});
    const Outcome garbled = Fetch();
    ASSERT_EQ(garbled.errors.size(), 1u);
    // rfind with position 0 tests for a prefix. The body is not JSON, so the parse error takes the
    // place of the missing msg; its wording after the prefix is not compared.
    EXPECT_EQ(garbled.errors[0].rfind("Error parsing response, error: ", 0), 0u) << garbled.errors[0];

    // The save hands the failed request itself to its caller.
    backend.Script("/player/save").Reply(409, R"({"error_code":1,"msg":"name taken"})");
    const Outcome refused = Save(Player());
    ASSERT_EQ(refused.failed.size(), 1u);
    // Code and raw body arrive unparsed, unlike the fetch, which reports only the msg text; the
    // error callback stays silent.
    EXPECT_EQ(refused.failed[0], (std::pair<long, std::string>{409, R"({"error_code":1,"msg":"name taken"})"}));
    EXPECT_TRUE(refused.errors.empty() && refused.responses.empty());
}

// Both halves measure real time with steady_clock, since the time-out runs on while the virtual
// clock stands still.
TEST_F(SocialOpsTest, TheFetchTimesOutAfterTheRemoteSecondsWhileTheSaveWaits) {
    RemoteConfig::GetInstance().Init(
        R"({"tag":"t","data":{"keys":["social_player_timeout"],"values":["1"]}})");
    backend.Script("/player").Hang();
    const auto started = std::chrono::steady_clock::now();
    const Outcome timedOut = Fetch();
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(timedOut.errors.size(), 1u);
    EXPECT_NE(timedOut.errors[0].find("timed out"), std::string::npos) << timedOut.errors[0];
    // The limit is one second. The lower bound leaves 100 ms for timer slack, and the upper one
    // only has to show that the hanging request was given up.
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 5s);
    EXPECT_EQ(clock.RealtimeSinceStartup(), 0.0) << "pumped, not advanced";

    // The save has no time-out: held for longer than the fetch's, it still gets its reply.
    backend.Script("/player/save").Hold(200, R"({"social_id":"s1"})");
    Outcome saved;
    // Started by hand instead of through Save, because the test has to act while the request is
    // still in flight. The failure callback is left empty; a failed request would show up as a
    // missing response.
    const engine::RoutineHandle handle = generic_network::StartOnCore(ops.UpdatePlayer(
        Player(), [&](SocialOps::PlayerResponse r) { saved.responses.push_back(std::move(r)); }, {},
        [&](const std::string& e) { saved.errors.push_back(e); }));
    // The wait is timed from the moment the server holds the request, so the time needed to
    // connect does not count towards it.
    ASSERT_TRUE(PumpUntil([&] { return backend.Server().HeldCount() == 1; }));
    const auto heldSince = std::chrono::steady_clock::now();
    // The predicate stays false, so this pumps for the full 1.3 seconds, longer than the one
    // second at which the fetch gave up.
    app.PumpUntil([] { return false; }, 1.3);
    EXPECT_GE(std::chrono::steady_clock::now() - heldSince, 1200ms);
    EXPECT_TRUE(saved.errors.empty());
    backend.Server().Release();
    // Waits for the routine itself to end, after which its callbacks have written to saved.
    ASSERT_TRUE(PumpUntil([&] { return !engine::IsRoutineRunning(handle); }));
    ASSERT_EQ(saved.responses.size(), 1u);
    EXPECT_EQ(saved.responses[0].data->socialId, "s1");
}

// The request id is a timestamp and repeats within a millisecond; order is what tells two such
// bodies apart. Each body takes the core's counter and moves it on, so starting from 7 the first
// gets 7 and the second 8.
TEST_F(SocialOpsTest, BodiesBuiltInOneMillisecondShareTheRequestIdAndNumberTheirOrder) {
    core->eventOrder = 7;
    const QuorvaneSocial::Model::PlayerRequest first;
    const QuorvaneSocial::Model::PlayerRequest second;
    EXPECT_EQ(first.requestId, second.requestId);
    EXPECT_EQ(first.requestId, Utils::Timestamp());
    EXPECT_EQ(first.order, 7);
    EXPECT_EQ(second.order, 8);
    app.RunFrames(1);  // the virtual clock moves on
    const QuorvaneSocial::Model::PlayerRequest later;
    EXPECT_GT(later.requestId, first.requestId);
    EXPECT_EQ(later.session_id, first.session_id);
}

TEST_F(SocialOpsTest, TheBodyIsBuiltWhenTheOperationIsCalledAndSentWhenStarted) {
    engine::Routine routine = ops.GetPlayer({}, {});
    // Read before any frame runs, so it equals the timestamp the body has just taken.
    const std::int64_t builtAt = clock.UtcNowMs();
    app.RunFrames(3);
    EXPECT_TRUE(backend.Calls("/player").empty()) << "nothing is sent before the routine starts";
    ASSERT_TRUE(Run(std::move(routine)));
    ASSERT_EQ(backend.Calls("/player").size(), 1u);
    // The three frames moved the clock on, so an id taken at the start of the routine would be
    // later than builtAt.
    EXPECT_EQ(backend.Calls("/player")[0].body["request_id"], builtAt);
}

// The missing host is reported through the error callback of both operations, and the message
// names the setting of the environment in force.
TEST_F(SocialOpsTest, AnUnsetRestHostSendsNothingAndSaysWhichSettingIsMissing) {
    struct Case {
        QuorvaneEnvironment environment;
        const char* message;
    };
    for (const Case& c : {Case{QuorvaneEnvironment::Production, "Social REST host is not configured (social_rest_host)"},
                          Case{QuorvaneEnvironment::Development,
                               "Social REST host is not configured (social_rest_host_dev)"}}) {
        // These settings have an id and a secret but neither host. They are loaded before the
        // tables are reset and the environment is set, and all of that comes before Fetch builds
        // its request.
        ASSERT_TRUE(QuorvaneSettings::LoadFromText(R"({"game_id":"g","game_secret":"s"})"));
        SocialConst::ResetForTests();
        QuorvaneSocial::SocialConstDev::ResetForTests();
        QuorvaneSocial::Social::Instance().SetSocialConfigForTests(QuorvaneSocial::SocialConfig(c.environment));
        const Outcome fetched = Fetch();
        const Outcome saved = Save(Player());
        EXPECT_EQ(fetched.errors, std::vector<std::string>{c.message});
        EXPECT_EQ(saved.errors, std::vector<std::string>{c.message});
    }
    // Counts over both environments, so neither the fetch nor the save of either case reached the
    // server.
    EXPECT_EQ(backend.Server().RequestCount(), 0u);
}

TEST_F(SocialOpsTest, TheEnvironmentInForceWhenARequestIsBuiltPicksItsTable) {
    using QuorvaneSocial::Social;
    using QuorvaneSocial::SocialConfig;
    // Before any configuration: production, which now points at a refusing address.
    backend.Install(QuorvaneEnvironment::Development);
    // A refused connection has no HTTP reply, yet it ends in the error callback like an HTTP error
    // does, and the backend records no call.
    const Outcome refused = Fetch();
    EXPECT_EQ(refused.errors.size(), 1u);
    EXPECT_TRUE(refused.responses.empty());
    EXPECT_TRUE(backend.Calls("/player").empty());

    Social::Instance().SetSocialConfigForTests(SocialConfig(QuorvaneEnvironment::Development));
    EXPECT_EQ(Fetch().responses.size(), 1u);
    EXPECT_EQ(backend.Calls("/player").size(), 1u);

    // A request keeps the address it was built with.
    engine::Routine builtForDevelopment = ops.GetPlayer({}, {});
    Social::Instance().SetSocialConfigForTests(SocialConfig(QuorvaneEnvironment::Production));
    ASSERT_TRUE(Run(std::move(builtForDevelopment)));
    // The second call proves the point: the configuration already said production when this
    // routine started, but it still reached the development backend.
    EXPECT_EQ(backend.Calls("/player").size(), 2u);
    EXPECT_EQ(Fetch().errors.size(), 1u) << "built now, it goes to production";
}
