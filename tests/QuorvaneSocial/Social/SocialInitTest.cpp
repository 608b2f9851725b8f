/*
 * Checks how Social::Init turns one player fetch into one outcome for the host. A success stores
 * the player, runs at most one chat starter and then calls the host; a failure falls back on a
 * stored player if that has a social id, and otherwise reports the error. The fixture notes
 * callbacks and starters in heard, in order, so a single comparison covers both what happened and
 * its sequence. Social is a singleton, so tests that run several rounds reset it, clear the stored
 * data and register the callbacks again.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/Social/SocialChatStarters.h"
#include "QuorvaneSocial/Social/SocialFacadeFixture.h"

using QuorvaneSocial::QuorvaneEnvironment;
using QuorvaneSocial::Social;
using QuorvaneSocial::SocialChatStarters;
using QuorvaneSocial::SocialConfig;
using Strings = std::vector<std::string>;

namespace {

class SocialInitTest : public socialtest::SocialFacadeTest {};

}  // namespace

TEST_F(SocialInitTest, StoresTheFetchedPlayerThenStartsTheChatTheFlagsPickThenTellsTheHost) {
    // With both flags on, only the team chat starts: it takes precedence over the plain chat.
    const struct {
        bool teamChat;
        bool chat;
        Strings heard;
    } cases[] = {{false, false, {"initialized"}},
                 {true, false, {"team chat", "initialized"}},
                 {false, true, {"chat", "initialized"}},
                 {true, true, {"team chat", "initialized"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "team chat " << c.teamChat << ", chat " << c.chat);
        // The reset also drops the host's callbacks and the starters, so ListenAsHost has to
        // follow it. DeleteAll removes the player stored by the previous case.
        Social::ResetForTests();
        engine::PlayerPrefs::DeleteAll();
        heard.clear();
        ListenAsHost();
        SetRemoteFlags(c.teamChat, c.chat);
        // The backend keeps its records from one case to the next, so the fetch is counted as a
        // difference.
        const std::size_t fetchesBefore = backend.Calls("/player").size();

        InitAndWait();
        EXPECT_EQ(heard, c.heard);
        const auto fetches = backend.Calls("/player");
        ASSERT_EQ(fetches.size(), fetchesBefore + 1);
        EXPECT_TRUE(fetches.back().authorized);
        EXPECT_EQ(fetches.back().userId, "user-1");
        EXPECT_EQ(social().GetPlayer().socialId, "s1");
    }
    // The stored text is the whole player, absent members written as null.
    const nlohmann::json stored = nlohmann::json::parse(StoredText());
    EXPECT_EQ(stored["social_id"], "s1");
    EXPECT_EQ(stored["server_id"], 1);
    ASSERT_TRUE(stored.contains("team"));
    EXPECT_TRUE(stored["team"].is_null());
    EXPECT_EQ(stored.size(), 11u);
}

TEST_F(SocialInitTest, ASecondInitIsRefusedButItsConfigurationIsKept) {
    InitAndWait();
    socialtest::EnvironmentProbe probe;
    EXPECT_TRUE(probe.IsProductionEnvironment());

    // The new configuration is taken over before the call is refused, which is why the environment
    // changes although no second fetch is made.
    social().Init(SocialConfig(QuorvaneEnvironment::Development));
    EXPECT_EQ(heard, (Strings{"initialized", "failed: Multiple init requested"})) << "refused within the call";
    EXPECT_EQ(Errors("Social"), Strings{"Multiple init requested"});
    EXPECT_EQ(social().SocialConfig().quorvaneEnvironment, QuorvaneEnvironment::Development);
    EXPECT_FALSE(probe.IsProductionEnvironment());
    // Gives a wrongly started fetch the frames to show itself before the calls are counted.
    app.RunFrames(3);
    EXPECT_EQ(backend.Calls("/player").size(), 1u);
}

// Crosses two kinds of failure with and without a stored player. The stored social id alone
// decides the outcome; the kind of failure affects only the text.
TEST_F(SocialInitTest, AFailedFetchSucceedsOfflineOnlyWithAStoredSocialId) {
    enum class Failure { HttpError, Refused };
    for (const Failure failure : {Failure::HttpError, Failure::Refused}) {
        for (const bool stored : {true, false}) {
            SCOPED_TRACE(testing::Message() << (failure == Failure::HttpError ? "HTTP error" : "refused") << ", "
                                            << (stored ? "stored social id" : "nothing stored"));
            Social::ResetForTests();
            engine::PlayerPrefs::DeleteAll();
            heard.clear();
            console.Clear();
            ListenAsHost();
            if (stored) StorePlayer({{"social_id", "s-old"}, {"player_name", "Ada"}});
            // Refused: the development hosts point where nothing listens.
            const QuorvaneEnvironment environment =
                failure == Failure::Refused ? QuorvaneEnvironment::Development : QuorvaneEnvironment::Production;
            // Scripts a single reply, so the Init at the end of the round gets the backend's
            // normal one.
            if (failure == Failure::HttpError) backend.Script("/player").Reply(503, R"({"error_code":9,"msg":"down"})");

            InitAndWait(environment);
            const Strings errors = Errors("Social");
            ASSERT_FALSE(errors.empty());
            // The wording of a refused connection is not fixed here, so the first logged line
            // serves as the reference for the checks that follow.
            const std::string text = errors[0];
            if (failure == Failure::HttpError) {
                EXPECT_EQ(text, "down");
            }
            if (stored) {
                EXPECT_EQ(heard, Strings{"initialized"});
                EXPECT_EQ(errors, Strings{text});
                EXPECT_EQ(social().GetPlayer().playerName, "Ada") << "the stored player stands";
            } else {
                EXPECT_EQ(heard, Strings{"failed: " + text});
                // The same text is logged twice when Init fails as a whole, and once when the
                // stored player saves it.
                EXPECT_EQ(errors, (Strings{text, text}));
                EXPECT_EQ(StoredText(), "");
            }
            // Not initialised either way: the next Init fetches again.
            const std::size_t fetches = backend.Calls("/player").size();
            // Uses the default production environment, so this Init also succeeds in the rounds
            // where development refused the connection.
            InitAndWait();
            EXPECT_EQ(heard.back(), "initialized");
            EXPECT_EQ(backend.Calls("/player").size(), fetches + 1);
        }
    }
}

TEST_F(SocialInitTest, WithoutACoreTheFetchFailsAtOnce) {
    QuorvaneCore::Instance = nullptr;
    social().Init(SocialConfig(QuorvaneEnvironment::Production));
    // Checked without pumping a frame: the failure reaches the host inside the call to Init.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].rfind("failed: QuorvaneCore is missing", 0), 0u) << heard[0];
    EXPECT_EQ(Errors("Social").size(), 2u);
}

// Init is refused only once an earlier one has succeeded. While the first fetch is held nothing
// has succeeded yet, so the second Init goes through and is answered first.
TEST_F(SocialInitTest, AnInitDuringAFetchInFlightSendsASecondFetch) {
    backend.Script("/player").Hold();
    social().Init(SocialConfig(QuorvaneEnvironment::Production));
    ASSERT_TRUE(PumpUntil([&] { return backend.Server().HeldCount() == 1; }));
    social().Init(SocialConfig(QuorvaneEnvironment::Production));
    ASSERT_TRUE(PumpUntil([&] { return Outcomes() == 1; }));
    EXPECT_EQ(backend.Calls("/player").size(), 2u);
    EXPECT_EQ(heard, Strings{"initialized"});
    // The first reply, held until now, still counts.
    backend.Server().Release();
    ASSERT_TRUE(PumpUntil([&] { return Outcomes() == 2; }));
    // Each reply reports its own success, so the host hears it twice.
    EXPECT_EQ(heard, (Strings{"initialized", "initialized"}));
}

TEST_F(SocialInitTest, AHostOrStarterThatThrowsIsLoggedAndInitSucceedsOnce) {
    SetRemoteFlags(true, false);
    int starts = 0;
    int told = 0;
    // Replaces the fixture's starter, so this one leaves nothing in heard; the host callback below
    // is replaced in the same way.
    SocialChatStarters::SetTeamChatStarter([&] {
        ++starts;
        throw std::runtime_error("no team");
    });
    social().OnInitializeCallback = [&] {
        ++told;
        throw std::runtime_error("host bug");
    };
    social().Init(SocialConfig(QuorvaneEnvironment::Production));
    // Waits on its own counter, since InitAndWait looks for an outcome in heard and none is
    // written there.
    ASSERT_TRUE(PumpUntil([&] { return told > 0; }));
    app.RunFrames(3);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(told, 1);
    // The exception from the starter does not stop Init: the host is still told afterwards, and
    // its own exception is logged in turn.
    EXPECT_EQ(Errors("Social"),
              (Strings{"Chat start failed: no team", "OnInitializeCallback failed: host bug"}));
    EXPECT_TRUE(heard.empty()) << "never reported as a failure";
    social().Init(SocialConfig(QuorvaneEnvironment::Production));
    EXPECT_EQ(heard, Strings{"failed: Multiple init requested"}) << "initialised";
}

TEST_F(SocialInitTest, AReplyWithoutAPlayerFailsUnlessAPlayerIsStored) {
    // One empty reply for each of the two Init calls below; any success code without a player is
    // handled alike here, 200 as well as 201.
    backend.Script("/player").Reply(200, "").Reply(201, "");
    InitAndWait();
    EXPECT_EQ(heard, Strings{"failed: Player fetch returned no player"});
    EXPECT_EQ(Errors("Social"), (Strings{"Player fetch returned no player", "Player fetch returned no player"}));
    EXPECT_EQ(StoredText(), "");

    // With a stored social id the stored player stands and the SDK is initialised.
    StorePlayer({{"social_id", "s-old"}});
    Social::ResetForTests();
    heard.clear();
    ListenAsHost();
    InitAndWait();
    EXPECT_EQ(heard, Strings{"initialized"});
    EXPECT_EQ(social().GetPlayer().socialId, "s-old");
    social().Init(SocialConfig(QuorvaneEnvironment::Production));
    // This offline success counts as initialised, unlike the one after a failed fetch, where the
    // next Init fetches again.
    EXPECT_EQ(heard.back(), "failed: Multiple init requested");
}

TEST_F(SocialInitTest, ARequestMadeBeforeAResetReachesNothingAfterIt) {
    backend.Script("/player").Hold();
    social().Init(SocialConfig(QuorvaneEnvironment::Production));
    ASSERT_TRUE(PumpUntil([&] { return backend.Server().HeldCount() == 1; }));
    Social::ResetForTests();
    heard.clear();
    ListenAsHost();
    backend.Server().Release();
    // No outcome is expected, so the wait goes by the logged reply instead; without it the checks
    // below could pass before the reply had come in.
    ASSERT_TRUE(PumpUntil([&] { return RepliesHandled() == 1; }));
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(StoredText(), "");
    // The released reply neither reached the new facade nor was written to the store.
    EXPECT_EQ(social().GetPlayer().socialId, std::nullopt);
}
