/*
 * Builds chat messages in two ways, by constructing each kind directly and by handing parsed JSON
 * to ChatMessage::FromPayload, and compares the result as one line of text. Describe does the
 * flattening: it takes a base pointer, finds the concrete class by casting, and renders the fields
 * through Text, List and Action. The tests are mostly tables whose rows hold an input and the line
 * expected from Describe, so a change to that format means changing the rows too. The remaining
 * tests cover the small state changes and rules that live on the messages themselves.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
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
#include "QuorvaneSocial/Chat/Model/Payload/MessagePayload.h"

namespace {

// A present value is quoted and an absent one is a bare dash, so an empty string ('') and no
// string (-) stay distinct in the expected rows.
std::string Text(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "-"; }

std::string List(const std::vector<std::string>& items) {
    std::string out = "[";
    // The opening bracket makes the size 1, so the first item gets no comma and later ones do: "a"
    // and "b" give [a,b].
    for (const auto& item : items) out += (out.size() > 1 ? "," : "") + item;
    return out + "]";
}

// The acting member stands before the arrow and the target after it. Taking the shared base lets
// the accept, reject, kick and role branches of Describe use the same format.
std::string Action(const ChatActionMessage& m) {
    return Text(m.SocialId) + " " + Text(m.PlayerName) + " " + Text(m.ProfilePicture) + " -> " +
           Text(m.TargetSocialId) + " " + Text(m.TargetPlayerName) + " " + Text(m.TargetProfilePicture);
}

// Every member a kind owns, in one line, so a table row shows the whole message.
std::string Describe(const std::shared_ptr<ChatMessage>& message) {
    // FromPayload answers with a null pointer when it can build nothing, and the rows spell that
    // as "none".
    if (!message) return "none";
    // The number comes from the Type field while the word after it comes from the class, so a
    // message whose Type disagrees with its class fails its row. The numbers are pinned too: join
    // accept is 4 and join reject is 6.
    const std::string type = std::to_string(static_cast<int>(message->Type)) + " ";
    // The casts are tried from top to bottom and the first match wins. A kind that derived from
    // another one listed here would have to be tested before its base.
    if (auto m = std::dynamic_pointer_cast<TextMessage>(message)) return type + "text " + Text(m->Text);
    if (auto m = std::dynamic_pointer_cast<HelpMessage>(message)) {
        return type + "help " + std::to_string(m->Max) + " " + std::to_string(m->Received) + " " + List(m->Senders) +
               (m->IsHelpedByMe ? " helped" : "");
    }
    if (auto m = std::dynamic_pointer_cast<RewardMessage>(message)) {
        return type + "reward " + Text(m->RewardId) + " " + std::to_string(m->MaxReceiver) + " " +
               List(m->Receivers) + (m->IsClaimedByMe ? " claimed" : "");
    }
    if (auto m = std::dynamic_pointer_cast<JoinRequestMessage>(message)) {
        return type + "request " + Text(m->RequestingSocialId) + " " + Text(m->RequestingPlayerName) + " " +
               Text(m->RequestingProfilePicture);
    }
    if (auto m = std::dynamic_pointer_cast<JoinAcceptMessage>(message)) {
        // AutoAccepted is worked out from SocialId, so the suffix can appear on a message for
        // which nothing was explicitly set.
        return type + "accept " + Action(*m) + (m->AutoAccepted() ? " auto" : "");
    }
    if (auto m = std::dynamic_pointer_cast<JoinRejectMessage>(message)) return type + "reject " + Action(*m);
    if (auto m = std::dynamic_pointer_cast<KickMessage>(message)) return type + "kick " + Action(*m);
    if (auto m = std::dynamic_pointer_cast<MemberLeftMessage>(message)) {
        return type + "left " + Text(m->SocialId) + " " + Text(m->PlayerName) + " " + Text(m->ProfilePicture) + " " +
               Text(m->TeamId);
    }
    if (auto m = std::dynamic_pointer_cast<MemberRoleUpdatedMessage>(message)) {
        return type + "role " + Action(*m) + " " + Text(m->TeamId) + " " + std::to_string(m->OldRole) + ">" +
               std::to_string(m->NewRole);
    }
    // A kind without a branch above ends here, so its row fails with a readable text instead of
    // passing unnoticed.
    return type + "unknown class";
}

TEST(ChatMessageTest, EachKindStartsWithItsTypeAndEmptyState) {
    const struct {
        // A factory lets one table hold different constructors, such as HelpMessage with its
        // maximum of 3, and convert each result to the base pointer.
        std::function<std::shared_ptr<ChatMessage>()> make;
        std::string expected;
    } cases[] = {
        {[] { return std::make_shared<TextMessage>(); }, "0 text -"},
        {[] { return std::make_shared<HelpMessage>(3); }, "1 help 3 0 []"},
        {[] { return std::make_shared<RewardMessage>(); }, "2 reward - 0 []"},
        {[] { return std::make_shared<JoinRequestMessage>(); }, "3 request - - -"},
        {[] { return std::make_shared<JoinAcceptMessage>(); }, "4 accept - - - -> - - - auto"},
        {[] { return std::make_shared<JoinRejectMessage>(); }, "6 reject - - - -> - - -"},
        {[] { return std::make_shared<KickMessage>(); }, "7 kick - - - -> - - -"},
        {[] { return std::make_shared<MemberLeftMessage>(); }, "8 left - - - -"},
        {[] { return std::make_shared<MemberRoleUpdatedMessage>(); }, "9 role - - - -> - - - - 0>0"},
    };
    for (const auto& c : cases) {
        const auto message = c.make();
        EXPECT_EQ(Describe(message), c.expected);
        // Describe leaves out these base-class fields, so they are checked here for every kind.
        EXPECT_FALSE(message->ID.has_value());
        EXPECT_EQ(message->Sender, nullptr);
        EXPECT_EQ(message->CreatedAt, 0);
        EXPECT_EQ(message->UpdatedAt, 0);
    }
}

// Help and Claim are called twice to show that repeating them changes nothing. They set the local
// flag alone: Received stays 1 and Senders stays [a], so the local player is not added to the
// counts or lists.
TEST(ChatMessageTest, HelpAndClaimMarkOnlyTheLocalPlayer) {
    auto help = std::make_shared<HelpMessage>(3);
    help->Received = 1;
    help->Senders = {"a"};
    help->Help();
    help->Help();
    EXPECT_EQ(Describe(help), "1 help 3 1 [a] helped");

    auto reward = std::make_shared<RewardMessage>();
    reward->RewardId = "gift";
    reward->MaxReceiver = 2;
    reward->Receivers = {"b"};
    reward->Claim();
    reward->Claim();
    EXPECT_EQ(Describe(reward), "2 reward 'gift' 2 [b] claimed");
}

// Absent and empty ids both count as an automatic accept. A single space counts as an id, so the
// rule is emptiness and not blankness.
TEST(ChatMessageTest, AutoAcceptedWhenNoMemberAccepted) {
    const struct {
        std::optional<std::string> socialId;
        bool autoAccepted;
    } cases[] = {{std::nullopt, true}, {"", true}, {"m1", false}, {" ", false}};
    for (const auto& c : cases) {
        JoinAcceptMessage message;
        message.SocialId = c.socialId;
        // The target is the same in every row, which shows that the result depends on SocialId
        // alone.
        message.TargetSocialId = "t";
        EXPECT_EQ(message.AutoAccepted(), c.autoAccepted) << Text(c.socialId);
    }
}

// The type name is matched without regard to case, as "TEXT" and "Reward" show, and then selects
// one member of the payload. Missing numbers become 0 and missing lists empty: {"requested":2}
// gives "1 help 2 0 []". For texts, null builds no message while an empty string still does.
TEST(ChatMessageTest, FromPayloadBuildsTheKindThatTheTypeNames) {
    // A complete JSON object, braces included, that the accept, reject and kick rows wrap in their
    // own member name.
    const std::string action =
        R"({"social_id":"a","player_name":"Al","profile_picture":"ap",)"
        R"("target_social_id":"b","target_player_name":"Bo","target_profile_picture":"bp"})";
    const struct {
        std::optional<std::string> payloadType;
        std::string payload;
        std::string expected;
    } cases[] = {
        {"text", R"({"text_message":"hi"})", "0 text 'hi'"},
        {"TEXT", R"({"text_message":""})", "0 text ''"},
        {"text", R"({"text_message":null})", "none"},
        {"help_request", R"({"help_request":{"requested":3,"received":1,"senders":["a","b"]}})", "1 help 3 1 [a,b]"},
        {"help_request", R"({"help_request":{"requested":2}})", "1 help 2 0 []"},
        {"Reward", R"({"reward":{"reward_id":"gift","max_receiver":4,"receivers":["c"]}})", "2 reward 'gift' 4 [c]"},
        {"reward", R"({"reward":{"max_receiver":1}})", "2 reward - 1 []"},
        {"join_request", R"({"join_request":{"social_id":"j","player_name":"Jo","profile_picture":"jp"}})",
         "3 request 'j' 'Jo' 'jp'"},
        {"join_accept", R"({"join_accept":)" + action + "}", "4 accept 'a' 'Al' 'ap' -> 'b' 'Bo' 'bp'"},
        {"join_accept", R"({"join_accept":{"social_id":"","target_social_id":"b"}})",
         "4 accept '' - - -> 'b' - - auto"},
        {"join_reject", R"({"join_reject":)" + action + "}", "6 reject 'a' 'Al' 'ap' -> 'b' 'Bo' 'bp'"},
        {"kick", R"({"kick":)" + action + "}", "7 kick 'a' 'Al' 'ap' -> 'b' 'Bo' 'bp'"},
        {"member_left", R"({"member_left":{"social_id":"g","player_name":"Gus","profile_picture":"gp","team_id":"t1"}})",
         "8 left 'g' 'Gus' 'gp' 't1'"},
        {"MEMBER_ROLE_UPDATED",
         R"({"member_role_updated":{"social_id":"a","player_name":"Al","profile_picture":"ap","target_social_id":"b",)"
         R"("target_player_name":"Bo","target_profile_picture":"bp","team_id":"t1","old_role":1,"new_role":2}})",
         "9 role 'a' 'Al' 'ap' -> 'b' 'Bo' 'bp' 't1' 1>2"},
        // The member of the named kind decides, whatever else the payload carries.
        {"kick", R"({"join_accept":)" + action + "}", "none"},
        {"team_updates", R"({"text_message":"hi"})", "none"},
        {"unknown", R"({"text_message":"hi"})", "none"},
        {std::nullopt, R"({"text_message":"hi"})", "none"},
    };
    for (const auto& c : cases) {
        // The rows share one assertion, so the trace names the type and JSON of the row that
        // failed.
        SCOPED_TRACE(Text(c.payloadType) + " " + c.payload);
        const auto payload = MessagePayload::FromJson(nlohmann::json::parse(c.payload));
        EXPECT_EQ(Describe(ChatMessage::FromPayload(c.payloadType, payload)), c.expected);
    }
}

}  // namespace
