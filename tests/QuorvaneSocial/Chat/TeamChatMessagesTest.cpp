/*
 * Checks how messages pushed on the team channel become typed chat messages, how the manager's
 * list orders and changes them, and which of them reach the team service or set off a refresh of
 * the join requests. Small builders write the server's JSON, and Describe and SenderOf turn the
 * resulting objects back into short text, so one string comparison covers a message's members. The
 * fixture records each event in events and its message in received, and the tests read the two
 * side by side. Refreshes run in the background, so their effects are waited for and not checked
 * right after a push.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Chat/Model/Message/HelpMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/JoinAcceptMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/JoinRejectMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/JoinRequestMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/KickMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/MemberLeftMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/MemberRoleUpdatedMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/RewardMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/TextMessage.h"
#include "QuorvaneSocial/Team/TeamService.h"
#include "TeamChatTestFixture.h"

using QuorvaneSocial::Team::TeamService;
using teamchattest::FakeSocialBackend;
using teamchattest::TeamChatTest;
using Json = nlohmann::json;
using Strings = std::vector<std::string>;

namespace {

// The quotes keep an empty text apart from a missing one: an empty string shows as '' and no value
// as a bare dash.
std::string Or(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "-"; }

std::string List(const std::vector<std::string>& items) {
    std::string list = "[";
    // At size 1 only the bracket is there, so the first item gets no comma: s3 and s4 give
    // [s3,s4], and no items give [].
    for (const std::string& item : items) list += (list.size() > 1 ? "," : "") + item;
    return list + "]";
}

// Actor to the left of the arrow, target to the right, each as id, name and picture. Shared by the
// kinds that derive from ChatActionMessage.
std::string Action(const ChatActionMessage& m) {
    return Or(m.SocialId) + " " + Or(m.PlayerName) + " " + Or(m.ProfilePicture) + " > " + Or(m.TargetSocialId) + " " +
           Or(m.TargetPlayerName) + " " + Or(m.TargetProfilePicture);
}

// A message's kind and own members.
std::string Describe(const ChatMessage& message) {
    // Each cast asks for one concrete kind, and the first that fits decides the text. A kind
    // without a branch ends as a question mark, so a new message type needs a branch here before
    // it can be compared.
    if (auto m = dynamic_cast<const TextMessage*>(&message)) return "TEXT " + Or(m->Text);
    if (auto m = dynamic_cast<const HelpMessage*>(&message)) {
        return "HELP " + std::to_string(m->Max) + " " + std::to_string(m->Received) + " " + List(m->Senders) +
               (m->IsHelpedByMe ? " helped" : "");
    }
    if (auto m = dynamic_cast<const RewardMessage*>(&message)) {
        return "REWARD " + Or(m->RewardId) + " " + std::to_string(m->MaxReceiver) + " " + List(m->Receivers) +
               (m->IsClaimedByMe ? " claimed" : "");
    }
    if (auto m = dynamic_cast<const JoinRejectMessage*>(&message)) return "JOIN_REJECT " + Action(*m);
    if (auto m = dynamic_cast<const KickMessage*>(&message)) return "KICK " + Action(*m);
    if (auto m = dynamic_cast<const JoinAcceptMessage*>(&message)) return "JOIN_ACCEPT " + Action(*m);
    if (auto m = dynamic_cast<const MemberRoleUpdatedMessage*>(&message)) {
        return "ROLE " + Action(*m) + " " + Or(m->TeamId) + " " + std::to_string(m->OldRole) + ">" +
               std::to_string(m->NewRole);
    }
    if (auto m = dynamic_cast<const MemberLeftMessage*>(&message)) {
        return "LEFT " + Or(m->SocialId) + " " + Or(m->PlayerName) + " " + Or(m->ProfilePicture) + " " + Or(m->TeamId);
    }
    if (auto m = dynamic_cast<const JoinRequestMessage*>(&message)) {
        return "REQUEST " + Or(m->RequestingSocialId) + " " + Or(m->RequestingPlayerName) + " " +
               Or(m->RequestingProfilePicture);
    }
    return "?";
}

// Tells a message without a sender object apart from one whose sender has empty or missing
// members.
std::string SenderOf(const ChatMessage& message) {
    if (!message.Sender) return "no sender";
    return Or(message.Sender->id) + " " + Or(message.Sender->name) + " " + Or(message.Sender->profilePicture);
}

// A message of the team channel as the server writes it.
Json Wire(const std::string& id, const std::string& kind, const Json& member, Json sender = {{"sender", "s2"}}) {
    Json payload = {{"id", id}, {"payload_type", kind}, {"created_at", 100}, {"updated_at", 101}};
    // The sender's members are merged into the top level, beside id and payload_type, and not into
    // the inner payload. A caller can thus pass the id alone or add name and picture.
    payload.update(sender);
    payload["payload"] = member;
    return payload;
}

Json Text(const std::string& id, const std::string& text) { return Wire(id, "text", {{"text_message", text}}); }

// All six members of an action message, each with a different value, so that swapped actor and
// target fields would show. The target is s4; tests that need the local player or a requester as
// target overwrite that member in a copy.
const Json kSix = {{"social_id", "s1"},        {"player_name", "Ann"},        {"profile_picture", "a1"},
                   {"target_social_id", "s4"}, {"target_player_name", "Dan"}, {"target_profile_picture", "d4"}};

// Adds a second record, teamEvents, for what the team service raises, kept apart from the chat
// events so that a message can be shown to reach one and not the other.
class TeamChatMessagesTest : public TeamChatTest {
protected:
    // The member events the team service raises, in order.
    void ListenToTheTeamService() {
        // The handlers capture the fixture, so they are valid only as long as the running test.
        // The id written down is the target's for a join or role change, but the member's own for
        // a leave.
        TeamService::OnMemberJoined().Add([this](const std::shared_ptr<JoinAcceptMessage>& m) {
            teamEvents.push_back("joined " + m->TargetSocialId.value_or("-"));
        });
        TeamService::OnMemberLeft().Add(
            [this](const std::shared_ptr<MemberLeftMessage>& m) { teamEvents.push_back("left " + m->SocialId.value_or("-")); });
        TeamService::OnMemberRoleUpdated().Add([this](const std::shared_ptr<MemberRoleUpdatedMessage>& m) {
            teamEvents.push_back("role " + m->TargetSocialId.value_or("-") + " " + std::to_string(m->NewRole));
        });
    }
    std::vector<std::string> teamEvents;
};

}  // namespace

TEST_F(TeamChatMessagesTest, EachKindConvertsWithItsSenderAndMarks) {
    Seed(1);
    const auto manager = Joined();
    ASSERT_NE(manager, nullptr);
    // Answered and claimed before their messages arrive: the marks wait for them.
    engine::Task<void> help = manager->SendHelpAsync("h2");
    // The marks are kept by message id: h2 and w2 are pushed later in the table and must then come
    // out as helped and claimed, though their JSON says nothing of it.
    engine::Task<void> claim = manager->ClaimRewardAsync("w2");
    ASSERT_TRUE(PumpUntil([&] { return help.IsCompleted() && claim.IsCompleted(); }));
    ASSERT_TRUE(help.IsCompletedSuccessfully() && claim.IsCompletedSuccessfully());
    ASSERT_EQ(events, Strings{}) << "nothing to mark yet";

    const Json bob = {{"sender", "s2"}, {"sender_name", "Bob"}, {"sender_profile_picture", "p2"}};
    // One row per message: the JSON to push, the expected Describe text and the expected SenderOf
    // text. Rows with an empty shown text must yield neither an event nor a message.
    struct Case {
        Json wire;
        std::string shown;   // "" when no message is made
        std::string sender;  // id, name, picture
    };
    // Kinds match in any case, as c02 shows, and an empty text is still a message while a missing
    // one is not. Absent numbers become 0 and absent lists empty: h2 gives only requested 2 and
    // shows HELP 2 0 []. The two admin senders take their id as name, even where c11 sends
    // another; other senders without a name, or with an empty one, become Unknown.
    const std::vector<Case> cases = {
        {Wire("c01", "text", {{"text_message", "hi"}}, bob), "TEXT 'hi'", "'s2' 'Bob' 'p2'"},
        {Wire("c02", "TEXT", {{"text_message", ""}}, bob), "TEXT ''", "'s2' 'Bob' 'p2'"},
        {Wire("c03", "text", Json::object(), bob), "", ""},
        {Wire("c04", "help_request", {{"help_request", {{"requested", 3}, {"received", 1}, {"senders", {"s3"}}}}}, bob),
         "HELP 3 1 [s3]", "'s2' 'Bob' 'p2'"},
        {Wire("h2", "help_request", {{"help_request", {{"requested", 2}}}}, bob), "HELP 2 0 [] helped", "'s2' 'Bob' 'p2'"},
        {Wire("c05", "help_request", {{"text_message", "x"}}, bob), "", ""},
        {Wire("c06", "reward", {{"reward", {{"reward_id", "gold"}, {"max_receiver", 4}, {"receivers", {"s2"}}}}}, bob),
         "REWARD 'gold' 4 [s2]", "'s2' 'Bob' 'p2'"},
        {Wire("w2", "reward", {{"reward", {{"max_receiver", 1}}}}, bob), "REWARD - 1 [] claimed", "'s2' 'Bob' 'p2'"},
        {Wire("c07", "join_reject", {{"join_reject", kSix}}, bob), "JOIN_REJECT 's1' 'Ann' 'a1' > 's4' 'Dan' 'd4'",
         "'s2' 'Bob' 'p2'"},
        {Wire("c08", "kick", {{"kick", kSix}}, bob), "KICK 's1' 'Ann' 'a1' > 's4' 'Dan' 'd4'", "'s2' 'Bob' 'p2'"},
        {Wire("c09", "kick", Json::object(), bob), "", ""},
        {Wire("c10", "sticker", {{"sticker", {{"id", 1}}}}, bob), "", ""},
        {Wire("c11", "text", {{"text_message", "ops"}},
              {{"sender", "dashboard-admin"}, {"sender_name", "Ops team"}}),
         "TEXT 'ops'", "'dashboard-admin' 'dashboard-admin' -"},
        {Wire("c12", "text", {{"text_message", "sys"}}, {{"sender", "system-admin"}}), "TEXT 'sys'",
         "'system-admin' 'system-admin' -"},
        {Wire("c13", "text", {{"text_message", "anon"}}, {{"sender", "s3"}}), "TEXT 'anon'", "'s3' 'Unknown' -"},
        {Wire("c14", "text", {{"text_message", "anon"}}, {{"sender", "s3"}, {"sender_name", ""}}), "TEXT 'anon'",
         "'s3' 'Unknown' -"},
    };
    // All rows go out before the loop settles, so the order of events also shows that messages are
    // handled in the order they were sent.
    for (const Case& c : cases) chat.Push("message_created", "team_t1", c.wire);
    Settle();

    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // Rows that make no message add nothing, so the comparison below fails on a surplus event
        // as well as on a missing one.
        if (!c.shown.empty()) expected.push_back("new " + c.wire["id"].get<std::string>());
    }
    EXPECT_EQ(events, expected);
    for (const Case& c : cases) {
        const std::string id = c.wire["id"];
        // Adds the message id to a failure's output, since the checks in this loop share their
        // lines.
        SCOPED_TRACE(id);
        const auto at = std::find_if(received.begin(), received.end(), [&](const auto& m) { return m->ID == id; });
        if (c.shown.empty()) {
            EXPECT_EQ(at, received.end());
            // Nothing was received for this row, so there is no message to dereference.
            continue;
        }
        ASSERT_NE(at, received.end());
        EXPECT_EQ(Describe(**at), c.shown);
        EXPECT_EQ(SenderOf(**at), c.sender);
        EXPECT_EQ((*at)->Channel, "team_t1");
        EXPECT_EQ((*at)->CreatedAt, 100);
        EXPECT_EQ((*at)->UpdatedAt, 101);
    }
}

// Ids b, a and a join-request entry end as a, b, entry; an update of an unknown id is
// sorted by id alone, so "z" lands after the entry.
TEST_F(TeamChatMessagesTest, TheListKeepsIdOrderWithJoinRequestsLast) {
    Seed(3, {"s3"});
    const auto manager = Joined();
    ASSERT_NE(manager, nullptr);
    Push("message_created", Text("b", "second"));
    Push("message_created", Text("a", "first"));
    Push("message_created", Text("a", "again"));
    Push("message_created", Wire("r1", "join_request", {{"join_request", {{"social_id", "s3"}}}}));
    // The join request is not listed from the push itself: the entry appears only when the refresh
    // has asked the backend, hence the wait.
    ASSERT_TRUE(PumpUntil([&] { return manager->Messages().size() == 3; }));
    // The entry's id is made by the manager and not r1, so the test reads it from the last place
    // in the list.
    const std::string entry = manager->Messages()[2]->ID.value_or("");
    EXPECT_EQ(Ids(manager->Messages()), (Strings{"a", "b", entry}));
    EXPECT_EQ(Describe(*manager->Messages()[0]), "TEXT 'first'") << "the duplicate was dropped";

    Push("message_updated", Text("z", "late"));
    Push("message_updated", Text("b", "edited"));
    // The update of z adds it, as no such id is listed. By plain text order the entry's id, which
    // begins with join_request, comes before z.
    EXPECT_EQ(Ids(manager->Messages()), (Strings{"a", "b", entry, "z"}));
    EXPECT_EQ(Describe(*manager->Messages()[1]), "TEXT 'edited'");
    Push("message_deleted", {{"id", "a"}});
    // Deleting an unknown id leaves the list alone and raises no event; only the log line checked
    // at the end records it.
    Push("message_deleted", {{"id", "nope"}});
    EXPECT_EQ(Ids(manager->Messages()), (Strings{"b", entry, "z"}));
    // Neither the second a nor the delete of nope appears here, and r1 shows up under the entry's
    // own id.
    EXPECT_EQ(events, (Strings{"new b", "new a", "new " + entry, "update z", "update b", "delete a"}));
    EXPECT_EQ(Describe(*received.back()), "TEXT 'first'") << "the removed message itself";
    EXPECT_EQ(Lines("<team_t1> Message deleted: nope"), 1u);
}

// A join accept of the local player raises no member event; another target does, and
// the leaving and role-change messages reach their triggers.
TEST_F(TeamChatMessagesTest, MemberMessagesReachTheTeamService) {
    Seed(1);
    const auto manager = Joined();
    ASSERT_NE(manager, nullptr);
    ListenToTheTeamService();
    Json mine = kSix;
    // The local player is s1, so this accept is about the player's own joining.
    mine["target_social_id"] = "s1";
    Push("message_created", Wire("j1", "join_accept", {{"join_accept", mine}}));
    Push("message_created", Wire("j2", "join_accept", {{"join_accept", kSix}}));
    Push("message_created",
         Wire("l1", "member_left", {{"member_left", {{"social_id", "s2"}, {"player_name", "Bob"}, {"team_id", "t1"}}}}));
    Json role = kSix;
    // Adds the team and both roles to the six shared members. The old role 1 and new role 2
    // differ, so a mix-up of the two would show in the text 1>2.
    role.update({{"team_id", "t1"}, {"old_role", 1}, {"new_role", 2}});
    Push("message_created", Wire("u1", "member_role_updated", {{"member_role_updated", role}}));
    EXPECT_EQ(teamEvents, (Strings{"joined s4", "left s2", "role s4 2"}));
    // The chat itself lists all four messages, including j1, which the team service was not told
    // about.
    EXPECT_EQ(events, (Strings{"new j1", "new j2", "new l1", "new u1"}));
    EXPECT_EQ(Describe(*received[3]), "ROLE 's1' 'Ann' 'a1' > 's4' 'Dan' 'd4' 't1' 1>2");
    EXPECT_EQ(Describe(*received[2]), "LEFT 's2' 'Bob' - 't1'");
}

// A plain member's refresh stops at the team; a leader's shows each requester once and
// drops one whose request went elsewhere.
TEST_F(TeamChatMessagesTest, OnlyCoLeadersAndLeadersSeeJoinRequests) {
    Seed(1, {"s3"});
    auto manager = Joined();
    ASSERT_NE(manager, nullptr);
    long idle = manager.use_count();  // a running refresh holds one more
    Push("message_created", Wire("r1", "join_request", {{"join_request", {{"social_id", "s3"}}}}));
    ASSERT_TRUE(PumpUntil([&] { return manager.use_count() == idle; })) << "the refresh ended";
    // One team request and no join-request call: the refresh looked up the team, found role 1 and
    // went no further.
    EXPECT_EQ(backend.Calls("/team/detail").size(), 1u);
    EXPECT_EQ(backend.Calls("/team/join_requests").size(), 0u);
    EXPECT_TRUE(manager->Messages().empty());

    // The first manager is ended so that the second half starts from a new one, after the backend
    // has made the player a leader.
    TeamService::TriggerDispose();
    backend.WithState([](FakeSocialBackend::State& state) {
        state.teams["t1"].members[0].role = 3;
        state.players.at("s3").player["player_name"] = "Cid";
        state.players.at("s3").player["profile_picture"] = "c3";
    });
    // Assigning the new manager lets go of the old one, so the idle count has to be taken again
    // for this object.
    manager = Joined();
    ASSERT_NE(manager, nullptr);
    idle = manager.use_count();
    events.clear();
    // One millisecond is 10000 ticks, so a clock 1 ms later would give a value 10000 higher. Taken
    // before the push, because the entry's id and creation time are compared with it exactly and
    // the virtual clock does not move meanwhile.
    const std::int64_t ticks = clock.UtcNowMs() * 10000 + 621355968000000000LL;
    Push("message_created", Wire("r2", "join_request", {{"join_request", {{"social_id", "s3"}}}}));
    ASSERT_TRUE(PumpUntil([&] { return manager->Messages().size() == 1; }));
    Push("message_created", Wire("r3", "join_request", {{"join_request", {{"social_id", "s3"}}}}));
    // Without waiting for the second refresh to end, the single event below could just mean that
    // it had not got that far.
    ASSERT_TRUE(PumpUntil([&] { return manager.use_count() == idle; }));
    ASSERT_EQ(events.size(), 1u) << "a refresh adds no second entry for a requester it shows";
    const auto entry = std::dynamic_pointer_cast<JoinRequestMessage>(received.at(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->ID, "join_request_s3_" + std::to_string(ticks));
    EXPECT_EQ(entry->CreatedAt, ticks);
    EXPECT_EQ(Describe(*entry), "REQUEST 's3' 'Cid' 'c3'");
    EXPECT_EQ(SenderOf(*entry), "'s3' 'Cid' 'c3'");
    // The entry is made from the backend's answer and was never a message on the channel, so it
    // names none.
    EXPECT_FALSE(entry->Channel.has_value());

    // The backend's state must change before the accept is pushed, because the refresh that
    // follows the accept reads it and removes the entry on finding the request gone.
    backend.WithState([](FakeSocialBackend::State& state) { state.teams["t1"].members.back().role = 1; });
    Json accepted = kSix;
    accepted["target_social_id"] = "s3";
    Push("message_created", Wire("j3", "join_accept", {{"join_accept", accepted}}));
    // The list size alone would not do: it is 1 before the push and 1 again at the end, with j3 in
    // place of the entry. The third event shows that the removal has happened.
    ASSERT_TRUE(PumpUntil([&] { return manager->Messages().size() == 1 && events.size() == 3; }));
    EXPECT_EQ(events, (Strings{"new " + *entry->ID, "new j3", "delete " + *entry->ID}));
    EXPECT_EQ(Ids(manager->Messages()), Strings{"j3"});
}
