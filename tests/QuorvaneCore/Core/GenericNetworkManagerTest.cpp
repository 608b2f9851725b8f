/*
 * Drives the request manager over real loopback HTTP while frames run on a virtual clock. The
 * fixture gives the core a game id and a secret, starts requests as routines on the core and pumps
 * frames until they end, gathering what the callbacks received in an Outcome. Two forms are
 * compared: the social one, with a separate callback for an error status and a time-out in real
 * time, and the plain one, which reports a failed request as one fixed text and counts its
 * time-out on the engine's clock. Tests without the fixture cover a missing, an inactive and a
 * live scene core.
 */
#include "QuorvaneCore/Core/GenericNetworkManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/DataModels/BaseData.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Object.h"
#include "engine/Scheduler.h"
#include "platform/FirebaseStandIn.h"
#include "platform/JsonRead.h"
#include "support/ConsoleCapture.h"
#include "support/LoopbackServer.h"
#include "support/SdkState.h"

using engine::LogType;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using namespace std::chrono_literals;

namespace {

// Limit for a wait on real loopback traffic; reaching it makes PumpUntil return false and the test
// fail instead of hanging.
constexpr double kIoLimit = 10.0;
const std::string kGameId = "game-7f3a";
// The core signs with this and the server checks against it, so both must be given the same value
// for signatureValid to hold.
const std::string kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A record written the way every SDK record is: a lenient static FromJson.
struct TeamRecord {
    // The defaults are what a caller gets when a key is absent, or from a 200 reply with an empty
    // body.
    std::string id;
    int size = 0;
    static TeamRecord FromJson(const nlohmann::json& json) {
        TeamRecord record;
        platform::json_read::Read(json, "id", record.id);
        platform::json_read::Read(json, "size", record.size);
        return record;
    }
};

// Keeps the callbacks' calls apart, so that Calls() == 1 proves that exactly one callback ran,
// exactly once. Plain never fills failed, as it passes no callback for it.
struct Outcome {
    std::vector<GenericResponse<TeamRecord>> responses;
    std::vector<std::string> errors;
    std::vector<std::pair<long, std::string>> failed;  // status and body of the finished request
    std::size_t Calls() const { return responses.size() + errors.size() + failed.size(); }
};

// Sets up a core that belongs to no scene object, so Instance is assigned by hand and the core
// lives as long as the unique_ptr holds it.
class GenericNetworkManagerTest : public ::testing::Test {
protected:
    GenericNetworkManagerTest() {
        QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
        firebase->SetAvailable(true);
        core->gameID = kGameId;
        core->gameSecret = kSecret;
        core->FirebaseQuorvaneAdapter = firebase;
        QuorvaneCore::Instance = core.get();
        server.SetSecret(kSecret);
    }

    // Request routines run on the core object, as they do in the game.
    engine::RoutineHandle Start(engine::Routine routine) { return engine::StartRoutine(*core, std::move(routine)); }

    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }

    // Starts the social form on the core and pumps frames until its routine ends.
    Outcome Social(const std::string& url, std::optional<std::string> body, int timeout = 0, bool isPut = false) {
        GenericNetworkManager<TeamRecord> manager;
        // The callbacks write into this local by reference, so the routine must have ended or been
        // stopped before the function returns. Status and body are copied out because the request
        // itself reaches the callback just by reference.
        Outcome outcome;
        const engine::RoutineHandle handle = Start(manager.PostWithResponseSocial(
            url, std::move(body), [&](GenericResponse<TeamRecord> r) { outcome.responses.push_back(std::move(r)); },
            [&](const std::string& e) { outcome.errors.push_back(e); }, timeout, isPut,
            [&](const platform::WebRequest& r) { outcome.failed.emplace_back(r.responseCode(), r.text()); }));
        // EXPECT rather than ASSERT: ASSERT returns without a value, which does not compile here,
        // and the stop that follows must run even when the wait gives up.
        EXPECT_TRUE(app.PumpUntil([&] { return !engine::IsRoutineRunning(handle); }, kIoLimit));
        engine::StopRoutine(handle);  // the callbacks point into this frame
        return outcome;
    }

    // The same for the plain form. It has no callback for an error status, so such a reply has to
    // show up in errors.
    Outcome Plain(const std::string& url, std::optional<std::string> body, std::optional<double> timeout = {}) {
        GenericNetworkManager<TeamRecord> manager;
        Outcome outcome;
        const engine::RoutineHandle handle = Start(manager.PostWithResponse(
            url, std::move(body), [&](GenericResponse<TeamRecord> r) { outcome.responses.push_back(std::move(r)); },
            [&](const std::string& e) { outcome.errors.push_back(e); }, timeout));
        EXPECT_TRUE(app.PumpUntil([&] { return !engine::IsRoutineRunning(handle); }, kIoLimit));
        engine::StopRoutine(handle);
        return outcome;
    }

    std::vector<std::string> WebRequestLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : console.Texts(LogType::Log)) {
            // rfind with position 0 can match only at the start, so this is a prefix test.
            if (line.rfind("<WEB_REQUEST>", 0) == 0) lines.push_back(line);
        }
        return lines;
    }

    // Takes a port that a server has just held and frees it, so a connection there is refused; a
    // fixed number might be in use.
    std::uint16_t ClosedPort() {
        LoopbackServer gone;
        const std::uint16_t port = gone.Port();
        gone.Stop();
        return port;
    }

    // Members are destroyed in reverse order: the server and the core go first, while the clock,
    // the application and the console they may still use are alive, and the SDK reset goes last.
    testsupport::ScopedSdkReset reset;
    testsupport::ConsoleCapture console;
    engine::VirtualClock clock;
    engine::Application app{clock};
    // Shared with the core; the fixture keeps its own pointer so that tests can read the recorded
    // messages.
    std::shared_ptr<platform::FirebaseStandIn> firebase = std::make_shared<platform::FirebaseStandIn>();
    std::unique_ptr<QuorvaneCore> core = std::make_unique<QuorvaneCore>();
    LoopbackServer server;
};

}  // namespace

TEST(SignString, IsTheLowercaseHexHmacSha256OfTheText) {
    struct Case {
        std::string data;
        std::string key;
        std::string hex;
    };
    // Fixed digests catch a swap of data and key or a change of hash that a comparison of two
    // computed values might miss. The last row has non-ASCII text in both, so it pins that the
    // UTF-8 bytes are signed as they stand.
    const std::vector<Case> cases = {
        {"abc", kSecret, "409ab78490413bedfaafec692f316a449b43f9b15ebab4785b3728d59ab19690"},
        {"abd", kSecret, "ee7c67d166107b9528300ef35749ab7636c61e898515b329047babe449391b66"},
        {"what do ya want for nothing?", "Jefe", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"", kSecret, "08178ed388166f06a5618024803f17f13a981cfa06d2fef4dafeffe79c3b095a"},
        {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
        {"{\"name\":\"Zo\xc3\xab\"}", "cl\xc3\xa9", "3f85998efb8f4bcffa391f3344d5a12cad613aefd4068f8f8efe8b6c3e799a6a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::SignString(c.data, c.key), c.hex) << c.data;
        // The test server's own signature must agree with the same digests, since the later
        // signatureValid checks rest on it.
        EXPECT_EQ(Utils::SignString(c.data, c.key), testsupport::LoopbackSignature(c.data, c.key)) << c.data;
    }
}

TEST_F(GenericNetworkManagerTest, BuildsTheMethodAndTheFourSignedHeadersInOrder) {
    struct Case {
        const char* name;
        std::optional<std::string> body;
        bool isPut;
        const char* method;
    };
    // The presence of a body, not its length, picks the method: an empty text is sent as POST, no
    // body as GET. isPut overrides both.
    const std::vector<Case> cases = {
        {"body", R"({"team":"t1"})", false, "POST"},
        {"empty body", "", false, "POST"},
        {"no body", std::nullopt, false, "GET"},
        {"put without a body", std::nullopt, true, "PUT"},
        {"put with a body", R"({"size":3})", true, "PUT"},
    };
    server.Route("/v1/team").Reply(200, "{}");
    for (const Case& c : cases) {
        // Drops the earlier rows' requests so that the count is 1 and index 0 is this row's
        // request.
        server.ClearRequests();
        const Outcome outcome = Social(Url("/v1/team"), c.body, 0, c.isPut);
        EXPECT_EQ(outcome.responses.size(), 1u) << c.name;
        ASSERT_EQ(server.RequestCount(), 1u) << c.name;
        const RecordedRequest got = server.Requests()[0];
        EXPECT_EQ(got.method, c.method) << c.name;
        EXPECT_EQ(got.body, c.body.value_or("")) << c.name;
        // The transport adds its own (Host, Accept, Content-Length); ours keep their order.
        std::vector<std::pair<std::string, std::string>> ours;
        // Filtering keeps arrival order, and comparing the whole list also catches a header that
        // is missing or sent twice.
        for (const auto& header : got.headers) {
            if (header.first == "Content-Type" || header.first == "Content-Encoding" ||
                header.first == "Authorization" || header.first == "GameID") {
                ours.push_back(header);
            }
        }
        const std::string signature = Utils::SignString(c.body.value_or(""), kSecret);
        EXPECT_EQ(ours, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"},
                                                                           {"Content-Encoding", "gzip"},
                                                                           {"Authorization", signature},
                                                                           {"GameID", kGameId}}))
            << c.name;
        // Signed over the empty text when there is no body: the server agrees.
        EXPECT_TRUE(got.signatureValid) << c.name;
    }
}

TEST_F(GenericNetworkManagerTest, ASignatureCoversEveryCharacterOfTheBody) {
    server.Route("/v3/event").Reply(200, "{}");
    Social(Url("/v3/event"), R"({"a":"abc"})");
    Social(Url("/v3/event"), R"({"a":"abd"})");
    // Social waits for its routine to end before it returns, so the requests stand in the order
    // they were started.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].Header("Authorization"), requests[1].Header("Authorization"));
    EXPECT_EQ(requests[1].Header("Authorization"), Utils::SignString(R"({"a":"abd"})", kSecret));
}

TEST_F(GenericNetworkManagerTest, SocialFormSendsEachOutcomeToItsOneCallback) {
    server.Route("/empty").Reply(200, "");
    server.Route("/team").Reply(200, R"({"id":"t-9","size":4,"extra":[1,2]})");
    server.Route("/created").Reply(201, R"({"id":"new"})");
    server.Route("/missing").Reply(404, R"({"message":"team not found"})");
    server.Route("/broken").Reply(503, "");
    server.Route("/drop").Drop();
    server.Route("/garbage").Reply(200, "<html>not json</html>");
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/team";
    struct Case {
        const char* name;
        std::string url;
        std::size_t responses, errors, failed;
    };
    // A 2xx reply goes to the response callback, another status to the callback that receives the
    // request, and what has no usable answer, a lost connection or an unreadable body, to onError.
    // The three counts in a row add up to 1.
    const std::vector<Case> cases = {
        {"200 with an empty body", Url("/empty"), 1, 0, 0},
        {"200 with a record", Url("/team"), 1, 0, 0},
        {"201", Url("/created"), 1, 0, 0},
        {"404", Url("/missing"), 0, 0, 1},
        {"503", Url("/broken"), 0, 0, 1},
        {"refused connection", refused, 0, 1, 0},
        {"dropped connection", Url("/drop"), 0, 1, 0},
        {"body that does not parse", Url("/garbage"), 0, 1, 0},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Social(c.url, "{}");
        EXPECT_EQ(outcome.responses.size(), c.responses) << c.name;
        EXPECT_EQ(outcome.errors.size(), c.errors) << c.name;
        EXPECT_EQ(outcome.failed.size(), c.failed) << c.name;
        for (const std::string& error : outcome.errors) EXPECT_FALSE(error.empty()) << c.name;
    }

    // An empty text is not valid JSON, yet with status 200 it gives a default record instead of a
    // parse error.
    const Outcome empty = Social(Url("/empty"), "{}");
    ASSERT_EQ(empty.responses.size(), 1u);
    EXPECT_EQ(empty.responses[0].responseCode, 200);
    EXPECT_EQ(empty.responses[0].data.id, "");
    EXPECT_EQ(empty.responses[0].data.size, 0);
    EXPECT_FALSE(empty.responses[0].isNetworkError);
    EXPECT_FALSE(empty.responses[0].isHttpError);
    EXPECT_EQ(empty.responses[0].errorMessage, std::nullopt);

    const Outcome team = Social(Url("/team"), "{}");
    ASSERT_EQ(team.responses.size(), 1u);
    EXPECT_EQ(team.responses[0].data.id, "t-9");
    EXPECT_EQ(team.responses[0].data.size, 4);

    const Outcome missing = Social(Url("/missing"), "{}");
    ASSERT_EQ(missing.failed.size(), 1u);
    // The callback can still read the error body, so a caller gets at the server's own message.
    EXPECT_EQ(missing.failed[0], (std::pair<long, std::string>{404, R"({"message":"team not found"})"}));

    const Outcome garbage = Social(Url("/garbage"), "{}");
    ASSERT_EQ(garbage.errors.size(), 1u);
    EXPECT_NE(garbage.errors[0].find("parse error"), std::string::npos) << garbage.errors[0];
}

TEST_F(GenericNetworkManagerTest, AbsentCallbacksAreSkippedAndAFailingOneReachesOnError) {
    server.Route("/team").Reply(200, R"({"id":"x"})");
    server.Route("/missing").Reply(404, "{}");
    GenericNetworkManager<TeamRecord> manager;
    // No callbacks at all: nothing to call, nothing breaks.
    engine::RoutineHandle quiet =
        Start(manager.PostWithResponseSocial(Url("/missing"), "{}", {}, {}, 0, false, {}));
    ASSERT_TRUE(app.PumpUntil([&] { return !engine::IsRoutineRunning(quiet); }, kIoLimit));

    std::vector<std::string> errors;
    // The handler runs inside the routine's own error handling, so what it throws comes back as
    // the text passed to onError.
    engine::RoutineHandle throwing = Start(manager.PostWithResponseSocial(
        Url("/team"), "{}", [](GenericResponse<TeamRecord>) { throw std::runtime_error("handler broke"); },
        [&](const std::string& e) { errors.push_back(e); }));
    ASSERT_TRUE(app.PumpUntil([&] { return !engine::IsRoutineRunning(throwing); }, kIoLimit));
    EXPECT_EQ(errors, std::vector<std::string>{"handler broke"});

    // An onError that fails too is logged and goes no further.
    int onErrorCalls = 0;
    engine::RoutineHandle both = Start(manager.PostWithResponseSocial(
        Url("/team"), "{}", [](GenericResponse<TeamRecord>) { throw std::runtime_error("first"); },
        [&](const std::string&) {
            ++onErrorCalls;
            throw std::runtime_error("second");
        }));
    ASSERT_TRUE(app.PumpUntil([&] { return !engine::IsRoutineRunning(both); }, kIoLimit));
    // Once, not twice: the failure of onError is not fed back into onError.
    EXPECT_EQ(onErrorCalls, 1);
    EXPECT_EQ(console.Count(LogType::Error, "onError failed: second"), 1u);
    EXPECT_EQ(console.Count(LogType::Error, "Exception in"), 0u) << "nothing escapes the routine";
}

TEST_F(GenericNetworkManagerTest, LogsTheFourExchangeLinesAndNeverTheSecretOrSignature) {
    server.Route("/v1/player").Reply(200, R"({"id":"p1"})");
    Social(Url("/v1/player"), R"({"player":"p1"})");
    EXPECT_EQ(WebRequestLines(), (std::vector<std::string>{"<WEB_REQUEST> URL: " + Url("/v1/player"),
                                                            R"(<WEB_REQUEST> BODY:{"player":"p1"})",
                                                            "<WEB_REQUEST> RES CODE:200",
                                                            R"(<WEB_REQUEST> RES BODY:{"id":"p1"})"}));
    // A failed request, a missing route and a bodyless one log the same way.
    server.Route("/v1/bad").Reply(500, "boom");
    Social(Url("/v1/bad"), std::nullopt);
    Plain(Url("/v1/bad"), "{}");
    // This covers the first request's signature; the search for the header name covers the
    // requests whose signatures are not computed here.
    const std::string signature = Utils::SignString(R"({"player":"p1"})", kSecret);
    std::vector<std::string> everything;
    for (const auto& line : console.Lines()) everything.push_back(line.text);
    for (const auto& message : firebase->Messages()) everything.push_back(message);
    // With no messages the loop would pass without having checked any of them.
    ASSERT_FALSE(firebase->Messages().empty());
    for (const std::string& text : everything) {
        EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
        EXPECT_EQ(text.find(signature), std::string::npos) << text;
        EXPECT_EQ(text.find("Authorization"), std::string::npos) << text;
    }
    const auto& crumbs = firebase->Messages();
    // Firebase gets the same text behind INFO|WEB_REQUEST| in place of the console's angle-bracket
    // tag.
    EXPECT_NE(std::find(crumbs.begin(), crumbs.end(), "INFO|WEB_REQUEST|URL: " + Url("/v1/player")), crumbs.end());
}

TEST_F(GenericNetworkManagerTest, SocialTimeOutIsTheTransportsAndReachesOnError) {
    server.Route("/hang").Hang();
    // The transport counts this time-out in real time, so a real clock measures it; the virtual
    // one stays at 0.
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = Social(Url("/hang"), "{}", 1);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.Calls(), 1u);
    EXPECT_NE(outcome.errors[0].find("timed out"), std::string::npos) << outcome.errors[0];
    // A little below the full second, to allow for timer rounding.
    EXPECT_GE(waited, 900ms);
    EXPECT_EQ(clock.RealtimeSinceStartup(), 0.0) << "no virtual time was needed";
}

TEST_F(GenericNetworkManagerTest, PlainFormReportsEveryFailureAsRequestErrorAndLogsItTwice) {
    server.Route("/ok").Reply(200, R"({"id":"rules","size":2})");
    server.Route("/missing").Reply(404, "{}");
    server.Route("/drop").Drop();
    server.Route("/garbage").Reply(200, "{broken");
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/ok";
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> error;  // nullopt: success
        std::size_t logLines;
    };
    // A success logs four lines and a failure eight, the same exchange twice. Unlike in the social
    // form, a 404 is reported like a lost connection, and its status and body do not reach the
    // caller.
    const std::vector<Case> cases = {
        {"success", Url("/ok"), std::nullopt, 4},
        {"HTTP error status", Url("/missing"), "Request Error", 8},
        {"dropped connection", Url("/drop"), "Request Error", 8},
        {"refused connection", refused, "Request Error", 8},
    };
    for (const Case& c : cases) {
        console.Clear();
        const Outcome outcome = Plain(c.url, "{}");
        EXPECT_EQ(outcome.Calls(), 1u) << c.name;
        if (c.error) {
            EXPECT_EQ(outcome.errors, std::vector<std::string>{*c.error}) << c.name;
        } else {
            ASSERT_EQ(outcome.responses.size(), 1u) << c.name;
            EXPECT_EQ(outcome.responses[0].data.id, "rules");
        }
        EXPECT_EQ(WebRequestLines().size(), c.logLines) << c.name;
    }
    // A body that does not parse: the parser's message, and no response.
    const Outcome garbage = Plain(Url("/garbage"), "{}");
    ASSERT_EQ(garbage.errors.size(), 1u);
    EXPECT_EQ(garbage.Calls(), 1u);
    EXPECT_NE(garbage.errors[0].find("parse error"), std::string::npos) << garbage.errors[0];
    // Unless the caller takes the body unparsed, as a send queue does.
    GenericNetworkManager<RawResponseBody> raw;
    std::optional<std::string> text;
    const engine::RoutineHandle handle = Start(raw.PostWithResponse(
        Url("/garbage"), "{}", [&](GenericResponse<RawResponseBody> r) { text = r.data.text; }, {}));
    ASSERT_TRUE(app.PumpUntil([&] { return !engine::IsRoutineRunning(handle); }, kIoLimit));
    // An empty optional never equals a text, so this also shows that the response callback ran.
    EXPECT_EQ(text, "{broken");
}

TEST_F(GenericNetworkManagerTest, PlainTimeOutRunsOnTheEngineClockAndAbortsTheRequest) {
    server.Route("/slow").Hold(200, R"({"id":"late"})");
    GenericNetworkManager<TeamRecord> manager;
    Outcome outcome;
    const engine::RoutineHandle handle = Start(manager.PostWithResponse(
        Url("/slow"), "{}", [&](GenericResponse<TeamRecord> r) { outcome.responses.push_back(std::move(r)); },
        [&](const std::string& e) { outcome.errors.push_back(e); }, 1.0));
    // Real time passes while the server holds the reply; the engine's clock does not.
    ASSERT_TRUE(app.PumpUntil([&] { return server.HeldCount() == 1; }, kIoLimit));
    // 0.9 is short of the limit of 1.0 and nothing may happen; another 0.2 makes 1.1 and passes
    // it.
    app.RunFor(0.9);
    EXPECT_EQ(outcome.Calls(), 0u);
    EXPECT_TRUE(engine::IsRoutineRunning(handle));
    app.RunFor(0.2);
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"Request timed out."});
    EXPECT_FALSE(engine::IsRoutineRunning(handle));
    // The request it gave up on is gone too: the connection closes and a late reply
    // finds nobody.
    ASSERT_TRUE(app.PumpUntil([&] { return server.OpenConnectionCount() == 0; }, kIoLimit));
    // Release returns 0 because no held connection is left to answer.
    EXPECT_EQ(server.Release(), 0u);
    EXPECT_EQ(platform::HttpClient::Shared()->InFlight(), 0u);
    app.RunFrames(10);
    EXPECT_EQ(outcome.Calls(), 1u);
}

TEST_F(GenericNetworkManagerTest, PlainTimeOutDoesNotStopWithTheGameTimeScale) {
    server.Route("/slow").Hang();
    // At scale 0 the game's scaled time stands still, so a time-out counted on it would never
    // come.
    app.SetTimeScale(0);
    const Outcome outcome = [&] {
        GenericNetworkManager<TeamRecord> manager;
        Outcome result;
        const engine::RoutineHandle handle = Start(manager.PostWithResponse(
            Url("/slow"), "{}", [&](GenericResponse<TeamRecord> r) { result.responses.push_back(std::move(r)); },
            [&](const std::string& e) { result.errors.push_back(e); }, 2.0));
        app.RunFor(2.1);
        // The callbacks point at result, so the routine is stopped before that local goes away,
        // even if the time-out never came.
        engine::StopRoutine(handle);
        return result;
    }();
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"Request timed out."});
}

TEST_F(GenericNetworkManagerTest, AReplyBeforeThePlainTimeOutWins) {
    server.Route("/ok").Reply(200, R"({"id":"fast"})");
    // Pumping for real traffic leaves the virtual clock where it is, so the limit of 1.0 cannot
    // run out before the reply comes.
    const Outcome outcome = Plain(Url("/ok"), "{}", 1.0);
    ASSERT_EQ(outcome.responses.size(), 1u);
    EXPECT_EQ(outcome.Calls(), 1u);
}

TEST_F(GenericNetworkManagerTest, ConsecutiveRequestsReuseOneConnection) {
    server.Route("/v3/event").Reply(200, "{}");
    for (int i = 0; i < 5; ++i) {
        // Each call builds a new manager, so the kept connection belongs to something they share.
        // Five rounds of two requests make ten requests on one connection, across both forms.
        EXPECT_EQ(Social(Url("/v3/event"), R"({"i":)" + std::to_string(i) + "}").responses.size(), 1u);
        EXPECT_EQ(Plain(Url("/v3/event"), "{}").responses.size(), 1u);
    }
    EXPECT_EQ(server.RequestCount(), 10u);
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST_F(GenericNetworkManagerTest, ARoutineStoppedWithItsHostAbortsItsRequestAndCallsNothing) {
    server.Route("/slow").Hold(200, "{}");
    GenericNetworkManager<TeamRecord> manager;
    // One counter for all three callbacks, as none of them may run.
    int calls = 0;
    Start(manager.PostWithResponseSocial(
        Url("/slow"), "{}", [&](GenericResponse<TeamRecord>) { ++calls; }, [&](const std::string&) { ++calls; }, 0,
        false, [&](const platform::WebRequest&) { ++calls; }));
    // Waits until the server holds the request, so that the core is destroyed with a request
    // really under way.
    ASSERT_TRUE(app.PumpUntil([&] { return server.HeldCount() == 1; }, kIoLimit));
    core.reset();  // the core object goes, and its routines with it
    // Destroying the core clears the static pointer, so later code does not see a dead object.
    EXPECT_EQ(QuorvaneCore::Instance, nullptr);
    ASSERT_TRUE(app.PumpUntil([&] { return server.OpenConnectionCount() == 0; }, kIoLimit));
    app.RunFrames(5);
    EXPECT_EQ(calls, 0);
}

TEST_F(GenericNetworkManagerTest, TwoRecordsFilledInTurnReachTheWireWithConsecutiveOrder) {
    server.Route("/v3/event").Reply(200, "{}");
    // The counter hands out its value and then grows by one: first gets 41, second 42.
    core->eventOrder = 41;
    BaseData first;
    BaseData second;
    first.FillBaseData(1);
    second.FillBaseData(1);
    // Sent in the opposite order: the number comes from the filling, not the sending.
    EXPECT_EQ(Plain(Url("/v3/event"), second.ToJson().dump()).responses.size(), 1u);
    EXPECT_EQ(Plain(Url("/v3/event"), first.ToJson().dump()).responses.size(), 1u);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first request to arrive carries the second record, hence 42 before 41.
    EXPECT_EQ(nlohmann::json::parse(requests[0].body).at("order"), 42);
    EXPECT_EQ(nlohmann::json::parse(requests[1].body).at("order"), 41);
    EXPECT_TRUE(requests[0].signatureValid);
    EXPECT_TRUE(requests[1].signatureValid);
}

TEST(GenericNetworkManagerWithoutCore, FailsEveryRequestAtOnceThroughOnError) {
    testsupport::ScopedSdkReset reset;
    engine::VirtualClock clock;
    engine::Application app(clock);
    LoopbackServer server;
    server.Route("/x").Reply(200, "{}");
    ASSERT_EQ(QuorvaneCore::Instance, nullptr);
    GenericNetworkManager<TeamRecord> manager;
    EXPECT_FALSE(manager.HasCore());

    std::vector<std::string> errors;
    const auto onError = [&](const std::string& e) { errors.push_back(e); };
    // Started on any host, each form fails before its first frame.
    engine::RoutineOwner host;
    // No frame has run when these errors are counted, so the check for a core comes before the
    // routine first waits.
    engine::StartRoutine(host, manager.PostWithResponseSocial(server.BaseUrl() + "/x", "{}", {}, onError));
    engine::StartRoutine(host, manager.PostWithResponse(server.BaseUrl() + "/x", "{}", {}, onError, 1.0));
    // And StartOnCore, the usual way in, says so before it returns.
    const engine::RoutineHandle handle =
        generic_network::StartOnCore(manager.PostWithResponse(server.BaseUrl() + "/x", "{}", {}, onError), onError);
    // An empty handle tells the caller that nothing was started. Three errors for three attempts
    // show that StartOnCore reports the missing core once, not once more from the routine it was
    // given.
    EXPECT_FALSE(handle);
    EXPECT_EQ(errors, std::vector<std::string>(3, generic_network::kCoreMissingError));
    app.RunFrames(5);
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(GenericNetworkManagerWithoutCore, AnInactiveCoreRefusesTheRoutineWithAReason) {
    testsupport::ScopedSdkReset reset;
    // A core on a game object wakes up, unlike the bare one of the fixture, so the test also gives
    // it a data directory of its own.
    testsupport::ScopedDataDir data;
    engine::VirtualClock clock;
    engine::Application app(clock);
    auto holder = std::make_shared<engine::GameObject>("QuorvaneCore");
    QuorvaneCore* core = holder->AddComponent<QuorvaneCore>();
    QuorvaneCore::Instance = core;
    // Instance is set, so this is not the missing-core case; the object just cannot host routines
    // while inactive.
    holder->SetActive(false);
    GenericNetworkManager<TeamRecord> manager;
    std::vector<std::string> errors;
    const auto onError = [&](const std::string& e) { errors.push_back(e); };
    // The routine is refused before it starts, so the address is never contacted and the reason
    // arrives at once.
    EXPECT_FALSE(generic_network::StartOnCore(manager.PostWithResponse("http://127.0.0.1:1/x", "{}", {}, onError), onError));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot run routines"), std::string::npos);
}

TEST(GenericResponse, ReadsRecordsJsonAndSharedRecords) {
    EXPECT_EQ(ParseResponseData<TeamRecord>(R"({"id":"a","size":"not a number"})").id, "a");
    EXPECT_EQ(ParseResponseData<nlohmann::json>(R"([1,2])"), nlohmann::json::array({1, 2}));
    EXPECT_EQ(ParseResponseData<std::vector<int>>(R"([1,2])"), (std::vector<int>{1, 2}));
    // For a shared record, JSON null means no record at all, while an object gives one filled from
    // its keys, here with size 3.
    EXPECT_EQ(ParseResponseData<std::shared_ptr<TeamRecord>>("null"), nullptr);
    EXPECT_EQ(ParseResponseData<std::shared_ptr<TeamRecord>>(R"({"size":3})")->size, 3);
    EXPECT_THROW(ParseResponseData<TeamRecord>("not json"), nlohmann::json::parse_error);
    // RawResponseBody skips parsing, so text that would throw for the other types is kept as it
    // came.
    EXPECT_EQ(ParseResponseData<RawResponseBody>("OK, not json").text, "OK, not json");
    // Invalid UTF-8 is a parse failure, not a crash.
    EXPECT_THROW(ParseResponseData<nlohmann::json>("\"\xff\""), nlohmann::json::parse_error);
}

TEST(GenericNetworkManagerOnCore, StartOnCoreRunsTheRequestOnTheCoreObject) {
    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    engine::VirtualClock clock;
    engine::Application app(clock);
    LoopbackServer server;
    server.SetSecret(kSecret);
    server.Route("/v1/team").Reply(200, R"({"id":"on-core"})");
    auto holder = std::make_shared<engine::GameObject>("QuorvaneCore");
    QuorvaneCore* core = holder->AddComponent<QuorvaneCore>();
    // AddComponent wakes the core, which registers itself, so nothing assigns Instance by hand
    // here.
    ASSERT_EQ(QuorvaneCore::Instance, core);
    core->gameID = kGameId;
    core->gameSecret = kSecret;
    GenericNetworkManager<TeamRecord> manager;
    std::optional<std::string> id;
    const engine::RoutineHandle handle = generic_network::StartOnCore(manager.PostWithResponseSocial(
        server.BaseUrl() + "/v1/team", "{}", [&](GenericResponse<TeamRecord> r) { id = r.data.id; }, {}));
    // One routine counted on the core shows that it is the host, whose end would also end the
    // request.
    EXPECT_EQ(core->RoutineCount(), 1u);
    ASSERT_TRUE(app.PumpUntil([&] { return id.has_value(); }, kIoLimit));
    EXPECT_EQ(id, "on-core");
    // The callback is the routine's last step: once the response is there, the routine has ended.
    EXPECT_FALSE(engine::IsRoutineRunning(handle));
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(server.Requests()[0].signatureValid);
}
