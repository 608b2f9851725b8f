/*
 * Checks how a server reply finds its way to the caller's callbacks. An error body is first
 * reduced to a code and a message, HandleResponse chooses between success and error by status, and
 * RouteReplies joins three callbacks into the set that PostSocial takes. The pieces are tested
 * alone first and then together against a scripted backend. The remaining tests cover the request
 * body text and the choice of endpoint table, which follows the global Social configuration.
 */
#include "QuorvaneSocial/Network/GenericResponseOps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Network/SocialConst.h"
#include "QuorvaneSocial/Network/SocialConstDev.h"
#include "QuorvaneSocial/Network/SocialUtils.h"
#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/SocialTestFixture.h"

using QuorvaneSocial::GenericResponseOps;
using QuorvaneSocial::QuorvaneEnvironment;
using QuorvaneSocial::Social;
using QuorvaneSocial::SocialConfig;
using QuorvaneSocial::SocialUtils;
using QuorvaneSocial::Model::Player;
using PlayerPtr = std::shared_ptr<Player>;

namespace {

// The protected helpers, opened up the way a request class sees them.
struct Ops : GenericResponseOps {
    using GenericResponseOps::Endpoints;
    using GenericResponseOps::HandleResponse;
    using GenericResponseOps::IsProductionEnvironment;
    using GenericResponseOps::PostSocial;
    using GenericResponseOps::PrepareBodyJson;
    using GenericResponseOps::RouteReplies;
};

// Records what each callback received, in call order. A success with no data is stored as a
// nullptr entry, so it can be told apart from a success callback that was not called at all.
struct Heard {
    std::vector<PlayerPtr> successes;
    std::vector<std::string> failed;
    std::vector<std::string> errors;
};

GenericResponse<PlayerPtr> Response(std::int64_t code, PlayerPtr data = nullptr,
                                    std::optional<std::string> errorMessage = std::nullopt) {
    GenericResponse<PlayerPtr> response;
    response.responseCode = code;
    response.data = std::move(data);
    response.errorMessage = std::move(errorMessage);
    return response;
}

}  // namespace

TEST(SocialUtils, ReadsEveryKindOfErrorBody) {
    // When messageIsPrefix is set, only the start of the message is compared, because the rest is
    // the parser's own wording.
    struct Case {
        const char* body;
        std::int64_t code;
        std::optional<std::string> message;  // nullopt: absent
        bool messageIsPrefix = false;
    };
    const std::string parseFailure = "Error parsing response, error: ";
    // There are three groups. An empty, blank or null body gives code 0 with a fixed text. A body
    // that does not parse, or parses to something other than an object, gives -1. An object is
    // read field by field, so "seven" as a code falls back to 0 and a missing msg stays absent.
    const std::vector<Case> cases = {
        {"", 0, "Error code is null"},
        {"null", 0, "Error code is null"},
        {" \n", 0, "Error code is null"},
        {"oops", -1, parseFailure, true},
        {"[1]", -1, parseFailure, true},
        {"7", -1, parseFailure, true},
        {R"({"msg":"x"})", 0, "x"},
        {R"({"error_code":7})", 7, std::nullopt},
        {R"({"error_code":404,"msg":"player not found","extra":[1]})", 404, "player not found"},
        {R"({"error_code":"seven","msg":null})", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto error = SocialUtils::GetTournamentErrorResponse(c.body);
        EXPECT_EQ(error.ErrorCode, c.code) << c.body;
        if (c.messageIsPrefix) {
            ASSERT_TRUE(error.Message.has_value()) << c.body;
            // rfind with start position 0 can match only at the beginning, which makes this a
            // starts-with test.
            EXPECT_EQ(error.Message->rfind(*c.message, 0), 0u) << *error.Message;
            EXPECT_GT(error.Message->size(), c.message->size()) << "the reason follows: " << c.body;
        } else {
            EXPECT_EQ(error.Message, c.message) << c.body;
        }
    }
}

TEST(GenericResponseOps, HandleResponseRoutesByStatus) {
    const auto player = std::make_shared<Player>();
    struct Case {
        const char* name;
        std::optional<GenericResponse<PlayerPtr>> response;
        std::vector<PlayerPtr> successes;
        std::vector<std::string> errors;
    };
    // Only 200 hands over its data, and it does so even when there is none. 201 counts as success
    // but passes nullptr although the response holds a player. 204 and 206 go to the error
    // callback with the transport text, or "" when that is absent.
    const std::vector<Case> cases = {
        {"no response", std::nullopt, {}, {"Response is null"}},
        {"200 with data", Response(200, player), {player}, {}},
        {"200 without data", Response(200), {nullptr}, {}},
        {"201 with a body", Response(201, player), {nullptr}, {}},
        {"204", Response(204), {}, {""}},
        {"206 with a transport text", Response(206, player, "partial"), {}, {"partial"}},
    };
    for (const Case& c : cases) {
        Heard heard;
        Ops::HandleResponse<PlayerPtr>(
            c.response, [&](PlayerPtr p) { heard.successes.push_back(p); },
            [&](const std::string& e) { heard.errors.push_back(e); });
        // Comparing whole lists checks the number of calls too, so a reply that reached both
        // callbacks, or one callback twice, would fail here.
        EXPECT_EQ(heard.successes, c.successes) << c.name;
        EXPECT_EQ(heard.errors, c.errors) << c.name;
        // Missing callbacks are passed over.
        Ops::HandleResponse<PlayerPtr>(c.response, {}, {});
    }
}

TEST(GenericResponseOps, BodiesAreCompactAndSurviveInvalidUtf8) {
    Ops ops;
    Player player;
    // The bytes C3 AB are valid UTF-8, while FF and FE can never occur in it. By default
    // nlohmann's dump throws on such bytes, so the body has to be written with replacement; each
    // bad byte becomes one U+FFFD, the bytes EF BF BD.
    player.playerName = std::string("Zo\xC3\xAB \xFF\xFE");
    player.level = 3;
    const std::string body = ops.PrepareBodyJson(player);
    EXPECT_EQ(body.find('\n'), std::string::npos);
    // The name contains neither a line break nor a colon, so a match here could only come from the
    // JSON layout.
    EXPECT_EQ(body.find(": "), std::string::npos);
    const nlohmann::json parsed = nlohmann::json::parse(body);
    EXPECT_EQ(parsed["player_name"], "Zo\xC3\xAB \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(parsed["level"], 3);
    EXPECT_TRUE(parsed["country"].is_null());
}

TEST(GenericResponseOps, TheEnvironmentIsProductionUntilAConfigurationSaysOtherwise) {
    testsupport::ScopedSdkReset reset;
    Ops ops;
    EXPECT_TRUE(ops.IsProductionEnvironment());
    // Addresses are compared, so Endpoints must return the shared table itself and not a copy of
    // it. The same ops object follows each configuration change below, which shows that the choice
    // is not fixed when it is created.
    EXPECT_EQ(&ops.Endpoints(), &QuorvaneSocial::SocialConst::Table());
    Social::Instance().SetSocialConfigForTests(SocialConfig(QuorvaneEnvironment::Development));
    EXPECT_FALSE(ops.IsProductionEnvironment());
    EXPECT_EQ(&ops.Endpoints(), &QuorvaneSocial::SocialConstDev::Table());
    Social::Instance().SetSocialConfigForTests(SocialConfig(QuorvaneEnvironment::Production));
    EXPECT_TRUE(ops.IsProductionEnvironment());
}

class ReplyRoutingTest : public socialtest::SocialTest {
protected:
    // Posts to a scripted path and returns what the callbacks heard. They capture the local heard
    // by reference, so all of them must have run before this returns.
    Heard Send(const std::string& apiPath) {
        Heard heard;
        auto callbacks = Ops::RouteReplies<PlayerPtr>([&](PlayerPtr p) { heard.successes.push_back(p); },
                                                      [&](const std::string& m) { heard.failed.push_back(m); },
                                                      [&](const std::string& e) { heard.errors.push_back(e); });
        // The production table is fetched anew on every call, which lets the last step of the test
        // change its addresses between two sends.
        const auto& table = QuorvaneSocial::SocialConst::Table();
        EXPECT_TRUE(Run(Ops::PostSocial<PlayerPtr>(table, table.Api + apiPath, "{}", callbacks.onResponse,
                                                   callbacks.onError, 0, false, callbacks.onFailedResponse)));
        return heard;
    }
};

TEST_F(ReplyRoutingTest, SendsEachReplyToItsOneCallback) {
    // These cover success with data, success without data, no content, and two failures. The
    // failures differ in whether the body has a msg, as that is the text the failure callback
    // receives.
    backend.Script("/ok").Reply(200, R"({"social_id":"s9"})");
    backend.Script("/created").Reply(201, R"({"social_id":"ignored"})");
    backend.Script("/empty").Reply(204);
    backend.Script("/missing").Reply(404, R"({"error_code":3,"msg":"x"})");
    backend.Script("/bare").Reply(500, R"({"error_code":3})");

    const Heard ok = Send("/ok");
    ASSERT_EQ(ok.successes.size(), 1u);
    ASSERT_NE(ok.successes[0], nullptr);
    EXPECT_EQ(ok.successes[0]->socialId, "s9");
    EXPECT_TRUE(ok.failed.empty() && ok.errors.empty());

    const Heard created = Send("/created");
    EXPECT_EQ(created.successes, std::vector<PlayerPtr>{nullptr});
    EXPECT_TRUE(created.failed.empty() && created.errors.empty());

    // As in HandleResponse, a 204 ends in the error callback with an empty text, so a caller
    // cannot take a non-empty message for granted.
    const Heard empty = Send("/empty");
    EXPECT_EQ(empty.errors, std::vector<std::string>{""});
    EXPECT_TRUE(empty.successes.empty() && empty.failed.empty());

    const Heard missing = Send("/missing");
    EXPECT_EQ(missing.failed, std::vector<std::string>{"x"});
    EXPECT_TRUE(missing.successes.empty() && missing.errors.empty());

    const Heard bare = Send("/bare");
    EXPECT_EQ(bare.failed, std::vector<std::string>{""}) << "an absent msg reaches the text callback as \"\"";

    backend.Install(QuorvaneEnvironment::Development);  // production now points at a refusing address
    // The path is still scripted, but Send goes to the production address, so no reply arrives at
    // all. That belongs to the error callback, while the failure callback is for replies with an
    // error status.
    const Heard refused = Send("/ok");
    ASSERT_EQ(refused.errors.size(), 1u);
    // Only the presence of a text is checked, since its wording comes from the transport.
    EXPECT_FALSE(refused.errors[0].empty());
    EXPECT_TRUE(refused.successes.empty() && refused.failed.empty());
}
