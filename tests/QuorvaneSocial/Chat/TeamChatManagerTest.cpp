/*
 * Exercises the life of a team chat manager against a fake chat server, a scripted backend and a
 * virtual clock: looked up for the current team, joined to its channel, dropped and rejoined with
 * the socket, and ended by the team service's dispose. A test seeds the player's team first, then
 * starts or joins, then pushes server messages or moves the clock and pumps the main loop until a
 * condition holds. What the host hears is gathered as text in events, whose order is part of the
 * checks. Counts of log lines and of joins show that work was done once and not repeated.
 */
#include "QuorvaneSocial/Chat/TeamChat/TeamChatManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QuorvaneSocial/Social/SocialChatStarters.h"
#include "QuorvaneSocial/Team/TeamService.h"
#include "TeamChatTestFixture.h"

using QuorvaneSocial::Team::TeamService;
using teamchattest::FakeChatServer;
using teamchattest::TeamChatTest;
using Strings = std::vector<std::string>;

namespace {

using TeamChatStartTest = TeamChatTest;
using TeamChatChannelTest = TeamChatTest;

}  // namespace

TEST_F(TeamChatStartTest, NoTeamGivesNullAndTheSameJoinedTeamGivesTheSameManager) {
    EXPECT_EQ(Start(), nullptr);
    EXPECT_EQ(Lines("<TeamChatManager> Player is not in a team"), 1u);
    EXPECT_EQ(TeamChatManager::Instance(), nullptr);
    // These joins must be in before the team is seeded, because the last check of the test expects
    // the count for player_s1 still to be 2.
    ASSERT_TRUE(PumpUntil([&] { return Joins("player_s1") == 2; })) << "the chat's own and the personal channel's";

    Seed(1);
    const std::shared_ptr<TeamChatManager> manager = Start();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->TeamId(), "t1");
    EXPECT_EQ(manager->ChannelId(), "team_t1");
    EXPECT_TRUE(manager->IsInitialized());
    EXPECT_EQ(TeamChatManager::Instance(), manager);
    EXPECT_EQ(Lines("<TeamChatManager> Initializing team chat for team t1"), 1u);
    EXPECT_EQ(Lines("<team_t1> Channel 'connect' sent successfully for team_t1. Marked as initialized."), 1u);
    ASSERT_TRUE(PumpUntil([&] { return Joins("team_t1") == 1; }));
    // The join carries an empty object as its payload; the channel is named outside it.
    EXPECT_EQ(Sent("connect").back().payload, nlohmann::json::object());

    EXPECT_EQ(Start().get(), manager.get());
    // The condition is not meant to come true: the pump gives a stray second join 0.3 seconds to
    // show up, so that the count below means something.
    app.PumpUntil([&] { return Joins("team_t1") > 1; }, 0.3);
    EXPECT_EQ(Joins("team_t1"), 1u);
    EXPECT_EQ(Joins("player_s1"), 2u);
}

// A manager whose join found the chat closed is the one a later call joins again, and the
// one that joins when the chat opens: one manager, one "connect".
TEST_F(TeamChatStartTest, ClosedChatGivesAManagerThatJoinsWhenTheChatOpens) {
    Seed(1);
    chat.SetUpgradeMode(FakeChatServer::UpgradeMode::Refuse);
    // Called directly and not through Start, because the lookup cannot end until the clock has
    // been moved past the connect's time-out.
    engine::Task<std::shared_ptr<TeamChatManager>> first = TeamChatManager::GetCurrentTeamChatAsync();
    Advance(15.1);  // the connect's time-out
    ASSERT_TRUE(PumpUntil([&] { return first.IsCompleted(); }));
    const std::shared_ptr<TeamChatManager> manager = first.Result();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->IsInitialized());
    EXPECT_EQ(Lines("<team_t1> Cannot initialize channel team_t1, QuorvaneChat is not open. State: Closed"), 1u);

    // Listening starts only after the first failed join, so the two events below come from the
    // second call's attempt alone.
    Listen(*manager);
    EXPECT_EQ(Start().get(), manager.get());
    EXPECT_EQ(events, (Strings{"available false",
                               "error Connection Error: Chat service not connected for channel initialization."}));
    // Still one line after two calls: the second call retried the join on the existing manager and
    // built nothing new.
    EXPECT_EQ(Lines("Initializing team chat for team t1"), 1u);

    events.clear();
    chat.SetUpgradeMode(FakeChatServer::UpgradeMode::Accept);
    engine::Task<bool> open = QuorvaneChat::ConnectAsync();
    // Both conditions are needed, since the chat being open does not yet mean that the channel's
    // join has gone through.
    ASSERT_TRUE(PumpUntil([&] { return open.IsCompleted() && manager->IsInitialized(); }));
    ASSERT_TRUE(PumpUntil([&] { return Joins("team_t1") == 1; }));
    app.PumpUntil([&] { return Joins("team_t1") > 1; }, 0.3);
    EXPECT_EQ(Joins("team_t1"), 1u);
    EXPECT_EQ(events, (Strings{"available false", "available true"}))
        << "the client's handler while the join runs, then the join";
    EXPECT_EQ(Lines("QuorvaneChat connected. TeamChatManager (channel: team_t1) is not initialized."), 1u);
}

TEST_F(TeamChatStartTest, OverlappingCallsRunInTurnAndShareOneManager) {
    Seed(1);
    std::vector<engine::Task<std::shared_ptr<TeamChatManager>>> calls;
    // The calls are all started before the loop is pumped, so the later ones meet a lookup that is
    // still under way.
    for (int i = 0; i < 3; ++i) calls.push_back(TeamChatManager::GetCurrentTeamChatAsync());
    ASSERT_TRUE(PumpUntil([&] {
        return std::all_of(calls.begin(), calls.end(), [](const auto& call) { return call.IsCompleted(); });
    }));
    ASSERT_NE(calls[0].Result(), nullptr);
    // Compares raw pointers, so three separate managers for the same team would fail even if their
    // ids agreed.
    for (const auto& call : calls) EXPECT_EQ(call.Result().get(), calls[0].Result().get());
    EXPECT_EQ(Lines("Initializing team chat for team t1"), 1u);
    EXPECT_EQ(backend.Calls("/player").size(), 3u) << "each call asked for the team in its turn";
    EXPECT_EQ(Joins("team_t1"), 1u);
}

TEST_F(TeamChatStartTest, TheSocialStarterStartsTheTeamChat) {
    Seed(1);
    QuorvaneSocial::SocialChatStarters::StartTeamChat();
    ASSERT_TRUE(PumpUntil([&] { return TeamChatManager::Instance() && TeamChatManager::Instance()->IsInitialized(); }));
    EXPECT_EQ(TeamChatManager::Instance()->ChannelId(), "team_t1");
}

TEST_F(TeamChatChannelTest, DenialsOfThisChannelAndEveryClientErrorReachTheHost) {
    Seed(1);
    const auto manager = Joined();
    ASSERT_NE(manager, nullptr);
    // Meant for another channel, so it must raise no event; the two events counted below are the
    // denial on team_t1 and the parse error.
    Push("denied", {{"reason", "not yours"}, {"source_event_id", "e1"}}, "team_t9");
    Push("denied", {{"reason", "muted"}, {"source_event_id", "e2"}});
    // Text that is not JSON names no channel, so the manager cannot filter it and passes the
    // client's error on.
    chat.SendRaw("{not json}");
    Settle();
    EXPECT_EQ(events.size(), 2u);
    // The expectation above reports a wrong count; this one stops the test before events[1] is
    // read out of range.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "error Request Denied: muted");
    // Only the prefix is compared, because the rest is the parser's own wording. rfind with
    // position 0 can match only at the start.
    EXPECT_EQ(events[1].rfind("error Message Parse Error: ", 0), 0u) << events[1];
}

TEST_F(TeamChatChannelTest, ADroppedSocketTurnsTheChatUnavailableUntilTheReconnectionJoins) {
    Seed(1);
    const auto manager = Joined();
    ASSERT_NE(manager, nullptr);
    Drop();
    EXPECT_EQ(events, (Strings{"available false", "available false"})) << "the facade's handler, then the client's";
    EXPECT_FALSE(manager->IsInitialized());
    EXPECT_EQ(Lines("QuorvaneChat disconnected. TeamChatManager (channel: team_t1) marked as not initialized."), 1u);

    Advance(2.1);  // the reconnection's first wait
    ASSERT_TRUE(PumpUntil([&] { return manager->IsInitialized(); }));
    ASSERT_TRUE(PumpUntil([&] { return Joins("team_t1") == 1; })) << "on the new connection";
    // The list was not cleared after the drop: its first two entries are the drop's, and the last
    // two come from the reconnection, which reports unavailable once more before the join
    // succeeds.
    EXPECT_EQ(events, (Strings{"available false", "available false", "available false", "available true"}));
}

// Disposed with a join-request refresh of a leader's manager in flight: the refresh ends
// without a change or an event, and lets go of the manager.
TEST_F(TeamChatChannelTest, AfterOnDisposeNothingIsRaisedAndTheNextCallBuildsANewManager) {
    Seed(3, {"s3"});
    std::shared_ptr<TeamChatManager> manager = Joined();
    ASSERT_NE(manager, nullptr);
    // The answer is held back until Release, which keeps the refresh in flight while the dispose
    // happens.
    backend.Script("/team/join_requests").Hold(200, R"([{"social_id":"s3","role":0,"team_id":"t1"}])");
    chat.Push("message_created", "team_t1",
              {{"id", "r1"}, {"payload_type", "join_request"}, {"payload", {{"join_request", {{"social_id", "s3"}}}}}});
    // The dispose must come after this request has reached the backend, or there would be no
    // running refresh to test.
    ASSERT_TRUE(PumpUntil([&] { return backend.Calls("/team/join_requests").size() == 1; }));

    TeamService::TriggerDispose();
    EXPECT_TRUE(manager->IsDisposed());
    EXPECT_EQ(TeamChatManager::Instance(), nullptr);
    // Only now does the answer arrive, at a manager already disposed. The message and the drop
    // that follow test the other two ways in which an event could still get out.
    backend.Server().Release();
    Push("message_created", {{"id", "m1"}, {"payload_type", "text"}, {"payload", {{"text_message", "hi"}}}});
    Drop();
    // A count of 1 means that the test's own pointer is the last one, so neither the service nor
    // the refresh still owns the manager.
    ASSERT_TRUE(PumpUntil([&] { return manager.use_count() == 1; })) << "the refresh let go";
    EXPECT_EQ(events, Strings{});
    EXPECT_TRUE(manager->Messages().empty());
    EXPECT_FALSE(manager->IsInitialized());

    // The drop above closed the chat; waiting for the reconnection first lets the next Start find
    // it open.
    Advance(2.1);
    ASSERT_TRUE(PumpUntil([&] { return QuorvaneChat::ConnectionState() == WebSocketState::Open; }));
    const auto next = Start();
    ASSERT_NE(next, nullptr);
    // The old manager is still held here, so its address cannot have been reused and unequal
    // pointers prove a new object.
    EXPECT_NE(next, manager);
    EXPECT_EQ(Lines("Initializing team chat for team t1"), 2u);
    EXPECT_EQ(events, Strings{});
}
