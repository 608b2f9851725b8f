/*
 * Checks the chat records on both sides of the JSON boundary. Outgoing payloads are turned into
 * JSON, placed in an envelope and compared as exact text, so member order and omitted members
 * matter. Incoming text is parsed in stages, first the wrapper and then the payload it carries,
 * and compared field by field. The incoming tests concentrate on tolerance: unknown members, wrong
 * types and missing values leave defaults or absent fields instead of raising errors.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QuorvaneSocial/Chat/Model/ChatWireType.h"
#include "QuorvaneSocial/Chat/Model/Payload/ClaimRewardPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/ConnectPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/DeletedMessagePayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/DeniedPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/GrantRewardPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/HistoryDeliveredPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/HistoryRequestedPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/MessageContentPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/NewMessagePayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/RequestHelpPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/SendHelpPayload.h"
#include "QuorvaneSocial/Chat/Model/Wrapper/AckPayloadWrapper.h"
#include "QuorvaneSocial/Chat/Model/Wrapper/IncomingMessageWrapper.h"
#include "QuorvaneSocial/Chat/Model/Wrapper/OutgoingMessageWrapper.h"

namespace {

using Json = nlohmann::json;

// A fixed id keeps the envelope text predictable, so it can be compared character by character.
constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The payload is an ordered_json because that type keeps insertion order, whereas the plain
// nlohmann::json sorts object keys by name and would change the wire order.
OutgoingMessageWrapper Envelope(const char* type, nlohmann::ordered_json payload) {
    OutgoingMessageWrapper envelope;
    envelope.Id = kId;
    envelope.Type = type;
    envelope.Channel = "team_t1";
    envelope.Payload = std::move(payload);
    return envelope;
}

// Comparing the full text catches added spaces, reordered members and explicit nulls, which
// comparing parsed JSON would partly hide. An unset optional member is left out, so an empty
// NewMessagePayload gives {} and not {"body":null}.
TEST(ChatWireRecordsTest, OutgoingEnvelopesAreCompactInWireOrderWithoutNulls) {
    // The head stops just after the opening quote of the type value, so every row continues with
    // the type name itself and closes that quote.
    const std::string head = std::string(R"({"id":")") + kId + R"(","type":")";
    HistoryRequestedPayload fromStart;
    fromStart.Limit = 50;
    fromStart.RequestId = "r1";
    // The copy differs from fromStart in one member. That member is assigned last yet comes first
    // in the expected text, so the order comes from ToJson and not from the order of assignment.
    HistoryRequestedPayload fromMessage = fromStart;
    fromMessage.FromMessageId = "m9";
    GrantRewardPayload grant;
    grant.MaxReceiver = 5;
    grant.RewardId = "gift";
    // RewardId stays unset here, and the expected text then has max_receiver alone.
    GrantRewardPayload grantWithoutId;
    grantWithoutId.MaxReceiver = 2;
    NewMessagePayload text;
    // The inner quotes must come out as \" in the wire text, or the body would end early.
    text.Body = "hi \"all\"";
    RequestHelpPayload help;
    help.Requested = 3;
    SendHelpPayload sendHelp;
    sendHelp.TargetMessageId = "m1";
    ClaimRewardPayload claim;
    claim.TargetMessageId = "m2";

    const struct {
        OutgoingMessageWrapper envelope;
        std::string text;
    } cases[] = {
        {Envelope("connect", ConnectPayload().ToJson()), head + R"(connect","channel":"team_t1","payload":{}})"},
        {Envelope("new_message", text.ToJson()),
         head + R"(new_message","channel":"team_t1","payload":{"body":"hi \"all\""}})"},
        {Envelope("new_message", NewMessagePayload().ToJson()),
         head + R"(new_message","channel":"team_t1","payload":{}})"},
        {Envelope("request_help", help.ToJson()),
         head + R"(request_help","channel":"team_t1","payload":{"requested":3}})"},
        {Envelope("grant_reward", grant.ToJson()),
         head + R"(grant_reward","channel":"team_t1","payload":{"max_receiver":5,"reward_id":"gift"}})"},
        {Envelope("grant_reward", grantWithoutId.ToJson()),
         head + R"(grant_reward","channel":"team_t1","payload":{"max_receiver":2}})"},
        {Envelope("send_help", sendHelp.ToJson()),
         head + R"(send_help","channel":"team_t1","payload":{"target_message_id":"m1"}})"},
        {Envelope("claim_reward", claim.ToJson()),
         head + R"(claim_reward","channel":"team_t1","payload":{"target_message_id":"m2"}})"},
        {Envelope("history_requested", fromStart.ToJson()),
         head + R"(history_requested","channel":"team_t1","payload":{"limit":50,"request_id":"r1"}})"},
        {Envelope("history_requested", fromMessage.ToJson()),
         head +
             R"(history_requested","channel":"team_t1","payload":{"from_message_id":"m9","limit":50,"request_id":"r1"}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.envelope.ToText(), c.text);
}

// By default nlohmann's dump throws on a string that is not valid UTF-8. ToText has to put the
// replacement character U+FFFD, bytes EF BF BD, in place of the bad byte and keep the letters
// around it.
TEST(ChatWireRecordsTest, InvalidUtf8IsReplacedInsteadOfFailingTheSend) {
    NewMessagePayload text;
    // The literal is split because b is a hex digit: written together, \xffb would be read as one
    // escape.
    text.Body = std::string("a\xff" "b");
    EXPECT_EQ(Envelope("new_message", text.ToJson()).ToText(),
              std::string(R"({"id":")") + kId + R"(","type":"new_message","channel":"team_t1","payload":{"body":"a)"
                  "\xEF\xBF\xBD" R"(b"}})");
}

// The wrapper ignores members it does not know, such as "x", but keeps the payload as raw JSON
// with its unknown parts, so a later stage can decide how to read it.
TEST(ChatWireRecordsTest, IncomingEnvelopesKeepThePayloadAndCompareTypesLowerCased) {
    const auto wrapper = IncomingMessageWrapper::FromJson(Json::parse(
        R"({"id":"e1","type":"MESSAGE_Created","channel":"team_t1","payload":{"id":"m1","extra":[1]},"x":1})"));
    EXPECT_EQ(wrapper.Id, "e1");
    // The type keeps whatever case it arrived in, so comparisons must go through ChatWireType::Is
    // and not through plain equality.
    EXPECT_TRUE(ChatWireType::Is(wrapper.Type, ChatWireType::MessageCreated));
    EXPECT_FALSE(ChatWireType::Is(wrapper.Type, ChatWireType::MessageUpdated));
    EXPECT_EQ(wrapper.Payload, Json::parse(R"({"id":"m1","extra":[1]})"));

    // A numeric type is read as its text, an absent channel stays absent, and a null payload stays
    // a JSON null that callers can test for.
    const auto bare = IncomingMessageWrapper::FromJson(Json::parse(R"({"type":7,"payload":null})"));
    EXPECT_FALSE(bare.Channel.has_value());
    EXPECT_EQ(bare.Type, "7");
    EXPECT_TRUE(bare.Payload.is_null());
    // An absent type is accepted by the comparison and simply does not match, so this call needs
    // no check beforehand.
    EXPECT_FALSE(ChatWireType::Is(std::nullopt, ChatWireType::Acked));

    // An acknowledgement is read in two steps: the wrapper gives the payload type and the raw
    // payload, and the caller then picks the record to parse that payload with, here the history.
    const auto ack = AckPayloadWrapper::FromJson(Json::parse(
        R"({"payload_type":"History_Delivered","source_event_id":"s1",
            "payload":{"messages":[{"id":"m1"},5,{"id":"m2","deleted_at":9}],"has_more":true}})"));
    EXPECT_TRUE(ChatWireType::Is(ack.PayloadType, ChatWireType::HistoryDelivered));
    EXPECT_EQ(ack.SourceEventId, "s1");
    const auto history = HistoryDeliveredPayload::FromJson(ack.Payload);
    ASSERT_EQ(history.Messages.size(), 2u);  // the entry that is no object is passed over
    // The number between the two objects leaves no gap, so m2 moves up to index 1.
    EXPECT_EQ(history.Messages[1].Id, "m2");
    EXPECT_EQ(history.Messages[1].DeletedAt, 9);
    EXPECT_TRUE(history.HasMore);
    // A missing messages list is read as an empty one and not as an error.
    EXPECT_TRUE(HistoryDeliveredPayload::FromJson(Json::object()).Messages.empty());

    const auto denied = DeniedPayload::FromJson(Json::parse(R"({"reason":"muted","source_event_id":"s2"})"));
    EXPECT_EQ(denied.Reason, "muted");
    EXPECT_EQ(denied.SourceEventId, "s2");
    EXPECT_EQ(DeletedMessagePayload::FromJson(Json::parse(R"({"id":"m3"})")).Id, "m3");
}

// Every row pairs a JSON text with a check of the fields it is about. Values that are missing, out
// of range or of the wrong type must not make FromJson throw.
TEST(ChatWireRecordsTest, MessageContentReadsLeniently) {
    const struct {
        const char* json;
        // The checks return void because ASSERT macros need that. A failing ASSERT leaves its own
        // check, and the loop goes on to the next row.
        std::function<void(const MessageContentPayload&)> check;
    } cases[] = {
        {R"({"id":"m1","sender":"s1","sender_name":"Ann","sender_profile_picture":"p","sender_status":1,
             "sender_badge":2,"sender_level":30,"payload_type":"TEXT","payload":{"text_message":"hello"},
             "created_at":1700000000000,"updated_at":1700000000001,"version":4,"unknown":{"a":1}})",
         [](const MessageContentPayload& m) {
             EXPECT_EQ(m.Id, "m1");
             EXPECT_EQ(m.SenderId, "s1");
             EXPECT_EQ(m.SenderName, "Ann");
             EXPECT_EQ(m.SenderProfilePicture, "p");
             EXPECT_EQ(m.SenderStatus, 1);
             EXPECT_EQ(m.SenderBadge, 2);
             EXPECT_EQ(m.SenderLevel, 30);
             EXPECT_TRUE(ChatWireType::Is(m.PayloadType, ChatWireType::Text));
             // SpecificPayload is a pointer that is null when the payload is no object, so it is
             // tested before it is followed.
             ASSERT_NE(m.SpecificPayload, nullptr);
             EXPECT_EQ(m.SpecificPayload->TextMessage, "hello");
             // Has takes the name of a kind, in any case, and not the JSON member name: "Text"
             // finds text_message.
             EXPECT_TRUE(m.SpecificPayload->Has("Text"));
             EXPECT_EQ(m.CreatedAt, 1700000000000);
             EXPECT_EQ(m.UpdatedAt, 1700000000001);
             EXPECT_EQ(m.Version, 4);
             EXPECT_FALSE(m.DeletedAt.has_value());
         }},
        {R"({"deleted_at":null})", [](const MessageContentPayload& m) { EXPECT_FALSE(m.DeletedAt.has_value()); }},
        {R"({"deleted_at":1700000000002})",
         [](const MessageContentPayload& m) { EXPECT_EQ(m.DeletedAt, 1700000000002); }},
        // Ints beyond 32 bits and texts where numbers belong keep the defaults.
        {R"({"sender_status":2147483648,"sender_level":-2147483649,"sender_badge":"3","created_at":"x"})",
         [](const MessageContentPayload& m) {
             // 2147483648 is one above the largest 32-bit int and -2147483649 one below the
             // smallest. Plain narrowing would typically wrap them to -2147483648 and 2147483647,
             // so a 0 shows that the range is checked.
             EXPECT_EQ(m.SenderStatus, 0);
             EXPECT_EQ(m.SenderLevel, 0);
             EXPECT_EQ(m.SenderBadge, 0);
             EXPECT_EQ(m.CreatedAt, 0);
         }},
        {R"({"sender_status":-2147483648,"version":9007199254740993})",
         [](const MessageContentPayload& m) {
             // The smallest 32-bit value is still in range and must be kept.
             EXPECT_EQ(m.SenderStatus, -2147483648);
             // This is 2^53 + 1, which a double cannot hold exactly, so the version has to be read
             // as a 64-bit integer all the way.
             EXPECT_EQ(m.Version, 9007199254740993);
         }},
        // The member that the kind names is missing: nothing to build a message from.
        {R"({"payload_type":"help_request","payload":{"reward":{"reward_id":"r"}}})",
         [](const MessageContentPayload& m) {
             ASSERT_NE(m.SpecificPayload, nullptr);
             // The kind is the message's own payload type, the same question that decides whether
             // a message can be built from it.
             EXPECT_FALSE(m.SpecificPayload->Has(*m.PayloadType));
             EXPECT_TRUE(m.SpecificPayload->Has("reward"));
             EXPECT_FALSE(m.SpecificPayload->Has("team_updates"));
         }},
        {R"({"payload":"not an object"})",
         [](const MessageContentPayload& m) { EXPECT_EQ(m.SpecificPayload, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        c.check(MessageContentPayload::FromJson(Json::parse(c.json)));
    }
}

// One payload carries eight kinds at once, which shows that the members are read independently and
// that finding one does not stop the others from being read.
TEST(ChatWireRecordsTest, EveryKindReadsItsData) {
    const auto payload = MessagePayload::FromJson(Json::parse(R"({
        "help_request":{"requested":3,"received":1,"senders":["a",2,"b"]},
        "reward":{"reward_id":"gift","max_receiver":4},
        "join_request":{"social_id":"j","player_name":"Jo","profile_picture":"jp"},
        "join_accept":{"social_id":"","target_social_id":"t","target_player_name":"Tim","target_profile_picture":"tp"},
        "join_reject":{"social_id":"l","player_name":"Lea"},
        "kick":{"social_id":"k","target_social_id":"v"},
        "member_left":{"social_id":"g","player_name":"Gus","profile_picture":"gp","team_id":"t1"},
        "member_role_updated":{"social_id":"a","player_name":"Al","profile_picture":"ap","target_social_id":"b",
                               "target_player_name":"Bo","target_profile_picture":"bp","team_id":"t1",
                               "old_role":1,"new_role":2}})"));
    for (const char* kind : {"help_request", "reward", "join_request", "join_accept", "join_reject", "kick",
                             "member_left", "member_role_updated"}) {
        EXPECT_TRUE(payload.Has(kind)) << kind;
    }
    // No text_message is present, so Has answers no even though the other kinds are there.
    EXPECT_FALSE(payload.Has("text"));
    EXPECT_EQ(payload.HelpRequest->Requested, 3);
    EXPECT_EQ(payload.HelpRequest->Received, 1);
    // The number among the senders is passed over and the remaining names keep their order.
    EXPECT_EQ(payload.HelpRequest->Senders, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(payload.Reward->RewardId, "gift");
    EXPECT_EQ(payload.Reward->MaxReceiver, 4);
    // The record keeps a missing list apart from an empty one. The message built from such a
    // record then shows an empty list.
    EXPECT_FALSE(payload.Reward->Receivers.has_value());
    EXPECT_EQ(payload.JoinRequest->PlayerName, "Jo");
    // Here too, empty and missing differ: social_id was sent as an empty string, while player_name
    // was not sent at all.
    EXPECT_EQ(payload.JoinAccept->SocialId, "");
    EXPECT_FALSE(payload.JoinAccept->PlayerName.has_value());
    EXPECT_EQ(payload.JoinAccept->TargetPlayerName, "Tim");
    EXPECT_EQ(payload.JoinReject->PlayerName, "Lea");
    EXPECT_EQ(payload.Kick->TargetSocialId, "v");
    EXPECT_EQ(payload.MemberLeft->TeamId, "t1");
    EXPECT_EQ(payload.MemberLeft->ProfilePicture, "gp");
    const MemberRoleUpdatedData& role = *payload.MemberRoleUpdated;
    EXPECT_EQ(role.SocialId, "a");
    EXPECT_EQ(role.TargetProfilePicture, "bp");
    EXPECT_EQ(role.TeamId, "t1");
    EXPECT_EQ(role.OldRole, 1);
    EXPECT_EQ(role.NewRole, 2);
}

}  // namespace
