/*
 * Tests what the host can ask of the manager: five kinds of send and the loading of history. A
 * send checks its argument, then the connection, then waits for the server's acknowledgement, and
 * trouble on that path is reported as an error event while the task itself still completes
 * normally; only a caller's cancellation comes out through the task. History differs, since a page
 * that never comes cancels the load without an error event. The Operations table lets the same
 * check run over the five sends, and time limits are reached by moving a virtual clock, once the
 * sends are known to be out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Chat/Model/Message/HelpMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/JoinRequestMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/RewardMessage.h"
#include "TeamChatTestFixture.h"

using teamchattest::FakeChatServer;
using teamchattest::TeamChatTest;
using Json = nlohmann::json;
using Strings = std::vector<std::string>;

namespace {

using Send = std::function<engine::Task<void>(TeamChatManager&, engine::CancellationToken)>;

// The five sends with a good argument, and the type each puts on the wire.
struct Operation {
    // Used both to look up what the server received and to set its acknowledgement rule, so it
    // must match the wire exactly.
    std::string type;
    Send send;
    // The start of the error text for this send; the reason, such as a timed-out acknowledgement,
    // is appended to it.
    std::string failurePrefix;
};
const std::vector<Operation>& Operations() {
    // Built once and returned by reference, so loops and iterator pairs taken from separate calls
    // refer to the same vector.
    static const std::vector<Operation> operations = {
        {"new_message", [](TeamChatManager& m, auto t) { return m.SendTextMessageAsync("hello", t); },
         "Failed to send message. Reason: "},
        {"request_help", [](TeamChatManager& m, auto t) { return m.RequestHelpAsync(3, t); },
         "Failed to send help request. Reason: "},
        {"grant_reward", [](TeamChatManager& m, auto t) { return m.GrantRewardAsync(2, "gold", t); },
         "Failed to grant reward request. Reason: "},
        {"send_help", [](TeamChatManager& m, auto t) { return m.SendHelpAsync("h1", t); },
         "Failed to send help. Reason: "},
        {"claim_reward", [](TeamChatManager& m, auto t) { return m.ClaimRewardAsync("w1", t); },
         "Failed to claim reward. Reason: "},
    };
    return operations;
}

// Gives no received count and no senders, so nothing in the JSON marks it as helped; a mark seen
// later must come from the manager.
Json HelpWire(const std::string& id) {
    return {{"id", id},           {"sender", "s2"},      {"payload_type", "help_request"},
            {"created_at", 1},    {"updated_at", 1},     {"payload", {{"help_request", {{"requested", 2}}}}}};
}
// The text repeats the id, which tells messages apart, and the times are left out.
Json TextWire(const std::string& id) {
    return {{"id", id}, {"sender", "s2"}, {"payload_type", "text"}, {"payload", {{"text_message", id}}}};
}

class TeamChatOperationsTest : public TeamChatTest {
protected:
    // Refused and failed sends pass here too, as they complete normally and report through an
    // event. The assertions end only this helper, so a test goes on after a failure in it.
    void Done(const engine::Task<void>& task) {
        ASSERT_TRUE(PumpUntil([&] { return task.IsCompleted(); }));
        ASSERT_TRUE(task.IsCompletedSuccessfully());
    }
    // Uses expectations because a fatal assertion cannot be used in a function that returns a
    // value. After a failure it returns an empty list, without asking the task for a result it
    // does not have.
    TeamChatManager::MessageList History(TeamChatManager& manager) {
        engine::Task<TeamChatManager::MessageList> load = manager.GetHistoryAsync();
        EXPECT_TRUE(PumpUntil([&] { return load.IsCompleted(); }));
        EXPECT_TRUE(load.IsCompletedSuccessfully());
        return load.IsCompletedSuccessfully() ? load.Result() : TeamChatManager::MessageList{};
    }
    // The waits for an answer start once the main loop has seen its send go out, shortly
    // after the server got it; virtual time stands still meanwhile.
    void SettleSends() { app.PumpUntil([] { return false; }, 0.1); }
    // Sorts by exception type, so a load that failed for another reason gives false. Call it only
    // for a load that ended without a result, because rethrowing needs an exception to be there.
    static bool Canceled(const engine::Task<TeamChatManager::MessageList>& task) {
        try {
            std::rethrow_exception(task.Exception());
        } catch (const engine::OperationCanceledException&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

}  // namespace

TEST_F(TeamChatOperationsTest, RefusedArgumentsAndAClosedChatSendNothing) {
    Seed(1);
    const auto manager = Joined();
    ASSERT_NE(manager, nullptr);
    const std::vector<std::pair<Send, std::string>> refused = {
        {[](TeamChatManager& m, auto t) { return m.SendTextMessageAsync("   ", t); }, "Message cannot be empty"},
        {[](TeamChatManager& m, auto t) { return m.SendTextMessageAsync("\t\u3000\u00a0", t); }, "Message cannot be empty"},
        {[](TeamChatManager& m, auto t) { return m.SendTextMessageAsync(std::nullopt, t); }, "Message cannot be empty"},
        {[](TeamChatManager& m, auto t) { return m.RequestHelpAsync(0, t); }, "Help request amount must be positive"},
        {[](TeamChatManager& m, auto t) { return m.GrantRewardAsync(0, "gold", t); },
         "Reward max receiver amount must be positive"},
        {[](TeamChatManager& m, auto t) { return m.SendHelpAsync("", t); }, "Target message ID is required"},
        {[](TeamChatManager& m, auto t) { return m.ClaimRewardAsync(std::nullopt, t); }, "Target message ID is required"},
    };
    Strings expected;
    for (const auto& [send, text] : refused) {
        // Each send is finished before the next starts, which makes the order of the events that
        // of the table.
        Done(send(*manager, {}));
        expected.push_back("error Input Error: " + text);
    }
    EXPECT_EQ(events, expected);

    // A missing reward id is allowed, unlike a missing target id: the send goes out and the member
    // is left off, not sent as null.
    Done(manager->GrantRewardAsync(3, std::nullopt));
    ASSERT_EQ(Sent("grant_reward").size(), 1u);
    EXPECT_EQ(Sent("grant_reward")[0].payload, (Json{{"max_receiver", 3}})) << "no reward_id";
    EXPECT_EQ(Sent("grant_reward")[0].channel, "team_t1");

    Drop();
    // Removes the events of the drop, so that only those of the sends are compared.
    events.clear();
    for (const Operation& operation : Operations()) Done(operation.send(*manager, {}));
    // One error for each of the five operations. Their arguments are good, so the closed
    // connection is the only ground for refusal.
    EXPECT_EQ(events, Strings(5, "error Connection Error: Not connected to chat"));
    for (const char* type : {"new_message", "request_help", "send_help", "claim_reward"}) {
        EXPECT_TRUE(Sent(type).empty()) << type;
    }
    // Checked apart from the others, as the accepted grant from before the drop is still counted.
    EXPECT_EQ(Sent("grant_reward").size(), 1u);
}

TEST_F(TeamChatOperationsTest, AnAcknowledgementThatNeverComesIsASendError) {
    Seed(1);
    const auto manager = Joined();
    ASSERT_NE(manager, nullptr);
    std::vector<engine::Task<void>> sends;
    Strings expected;
    for (const Operation& operation : Operations()) {
        // With the acknowledgement switched off for this type, the send can end only by its time
        // limit.
        chat.SetAckRule(operation.type, "", {FakeChatServer::AckMode::Never, ""});
        sends.push_back(operation.send(*manager, {}));
        expected.push_back("error Send Error: " + operation.failurePrefix + "Server acknowledgment timed out");
    }
    // The five sends are in flight together, so the server must have seen each before the clock is
    // moved.
    ASSERT_TRUE(PumpUntil([&] {
        return std::all_of(Operations().begin(), Operations().end(),
                           [&](const Operation& operation) { return Sent(operation.type).size() == 1; });
    }));
    SettleSends();
    // The two steps close in on the 10-second limit: at 9.9 nothing may be reported, and at 10.1
    // all five must have ended.
    Advance(9.9);
    EXPECT_EQ(events, Strings{});
    Advance(0.2);
    for (const auto& send : sends) {
        ASSERT_TRUE(send.IsCompleted());
        EXPECT_TRUE(send.IsCompletedSuccessfully());
    }
    // The expected texts are in sending order, so the time-outs must also be reported in that
    // order.
    EXPECT_EQ(events, expected);
}

// An acknowledged help marks its request once; one for an id not in the list is only
// remembered. A claim marks its reward the same way.
TEST_F(TeamChatOperationsTest, AcknowledgedHelpAndClaimMarkTheirMessages) {
    Seed(1);
    const auto manager = Joined();
    ASSERT_NE(manager, nullptr);
    Push("message_created", HelpWire("h1"));
    Push("message_created", {{"id", "w1"},
                             {"sender", "s2"},
                             {"payload_type", "reward"},
                             {"payload", {{"reward", {{"max_receiver", 2}}}}}});
    // Clears only the event texts; received keeps its two messages, which matters for the count
    // further down.
    events.clear();
    Done(manager->SendHelpAsync("h1"));
    Done(manager->ClaimRewardAsync("w1"));
    // The server acknowledges h9 although no such message is listed, so there is no update event,
    // but the id is kept for when it arrives.
    Done(manager->SendHelpAsync("h9"));
    EXPECT_EQ(events, (Strings{"update h1", "update w1"}));
    // The list is in id order, so h1 is at index 0 and w1 at index 1.
    EXPECT_TRUE(std::dynamic_pointer_cast<HelpMessage>(manager->Messages()[0])->IsHelpedByMe);
    EXPECT_TRUE(std::dynamic_pointer_cast<RewardMessage>(manager->Messages()[1])->IsClaimedByMe);
    EXPECT_EQ(Sent("send_help")[0].payload, (Json{{"target_message_id", "h1"}}));

    Push("message_created", HelpWire("h9"));
    // Two new messages, two updates and now h9 make five.
    ASSERT_EQ(received.size(), 5u);
    EXPECT_TRUE(std::dynamic_pointer_cast<HelpMessage>(received.back())->IsHelpedByMe);
}

TEST_F(TeamChatOperationsTest, ACancelledSendPassesTheCancellationOn) {
    Seed(1);
    const auto manager = Joined();
    ASSERT_NE(manager, nullptr);
    // The acknowledgement is held and not refused, so the send stays waiting until the test
    // cancels it.
    chat.SetAckRule("new_message", "", {FakeChatServer::AckMode::Hold, ""});
    engine::CancellationTokenSource cancel;
    engine::Task<void> send = manager->SendTextMessageAsync("hello", cancel.Token());
    // Waiting until the server holds the message makes sure that the cancellation meets the wait
    // for the answer and not the sending.
    ASSERT_TRUE(PumpUntil([&] { return chat.HeldCount() == 1; }));
    cancel.Cancel();
    ASSERT_TRUE(PumpUntil([&] { return send.IsCompleted(); }));
    ASSERT_TRUE(send.IsCanceled());
    EXPECT_THROW(std::rethrow_exception(send.Exception()), engine::OperationCanceledException);
    EXPECT_EQ(Lines("<TeamChatManager> SendTextMessageAsync canceled: The operation was canceled."), 1u);
}

// The defaults on the wire; a known message is returned but not added twice; a
// co-leader's page ends with one entry per requester, and each load adds them anew.
TEST_F(TeamChatOperationsTest, HistoryReturnsThePageThenTheJoinRequests) {
    // Role 2 is enough to see the two seeded requesters, whose entries are added after the page.
    Seed(2, {"s3", "s4"});
    const auto manager = Joined();
    ASSERT_NE(manager, nullptr);
    Push("message_created", TextWire("m2"));
    events.clear();
    // Five wire messages, of which three come through: q1 is a join request, which is shown from
    // the backend's list instead, and x1 has no text. Its id order is deliberately not the list's.
    Json page = {{"messages",
                  {TextWire("m3"), TextWire("m2"),
                   {{"id", "q1"}, {"payload_type", "JOIN_REQUEST"}, {"payload", {{"join_request", {{"social_id", "s4"}}}}}},
                   {{"id", "x1"}, {"payload_type", "text"}, {"payload", Json::object()}},
                   TextWire("m1")}},
                 {"has_more", false}};
    chat.SetHistoryPage("team_t1", page);

    const auto first = History(*manager);
    ASSERT_EQ(Sent("history_requested").size(), 1u);
    const Json request = Sent("history_requested")[0].payload;
    EXPECT_EQ(request["from_message_id"], "");
    EXPECT_EQ(request["limit"], 100);
    // The manager makes up this id, so only its length can be checked.
    EXPECT_EQ(request["request_id"].get<std::string>().size(), 36u);
    ASSERT_EQ(first.size(), 5u);
    const std::string ticks = std::to_string(clock.UtcNowMs() * 10000 + 621355968000000000LL);
    // The returned list keeps the page's order, m3 before m1, while the manager's own list,
    // checked below, is sorted by id with the requests last.
    EXPECT_EQ(Ids(first), (Strings{"m3", "m2", "m1", "join_request_s3_" + ticks, "join_request_s4_" + ticks}));
    // The seeded requester has no picture, and the sender must carry that as no value.
    EXPECT_FALSE(std::dynamic_pointer_cast<JoinRequestMessage>(first[3])->Sender->profilePicture.has_value());
    EXPECT_EQ(Ids(manager->Messages()), (Strings{"m1", "m2", "m3", "join_request_s3_" + ticks, "join_request_s4_" + ticks}));
    // Different objects under the same id: the caller gets the one converted from the page, the
    // list keeps the one that was pushed.
    EXPECT_NE(manager->Messages()[1], first[1]) << "the known m2 stays as it was";
    EXPECT_EQ(events, Strings{}) << "no OnNewMessage for history";

    clock.Advance(1);  // a later load makes new entry ids
    const auto second = History(*manager);
    // The page and both requesters are returned again, five in all; the list grows only by the two
    // entries with new ids, from 5 to 7.
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(manager->Messages().size(), 7u) << "each requester twice";
}

TEST_F(TeamChatOperationsTest, OneLoadAtATimeAndNoPageIsACancellation) {
    Seed(1);
    const auto manager = Joined();
    ASSERT_NE(manager, nullptr);
    chat.SetAckRule("history_requested", "", {FakeChatServer::AckMode::Never, ""});
    engine::Task<TeamChatManager::MessageList> load = manager->GetHistoryAsync(20, "m5");
    // Refused while the first load is waiting: it completes at once with an empty list, and the
    // server sees just one request.
    engine::Task<TeamChatManager::MessageList> second = manager->GetHistoryAsync();
    ASSERT_TRUE(second.IsCompleted());
    EXPECT_TRUE(second.Result().empty());
    ASSERT_TRUE(PumpUntil([&] { return Sent("history_requested").size() == 1; }));
    EXPECT_EQ(Sent("history_requested")[0].payload["from_message_id"], "m5");
    EXPECT_EQ(Sent("history_requested")[0].payload["limit"], 20);
    // Without this the clock could move before the wait for the page has begun, and the limit
    // would not fall between 9.9 and 10.1 seconds.
    SettleSends();
    Advance(9.9);
    EXPECT_FALSE(load.IsCompleted());
    Advance(0.2);
    ASSERT_TRUE(PumpUntil([&] { return load.IsCompleted(); }));
    EXPECT_TRUE(Canceled(load));
    EXPECT_EQ(Lines("<TeamChatManager> History request timed out"), 1u);
    EXPECT_EQ(Lines("<TeamChatManager> History request canceled: The operation was canceled."), 1u);
    EXPECT_EQ(events, Strings{}) << "a time-out is no error event";

    // The server answers again, and a further load must work: the cancelled one may not leave the
    // manager believing that a load is still running.
    chat.SetAckRule("history_requested", "", {FakeChatServer::AckMode::Ack, ""});
    chat.SetHistoryPage("team_t1", {{"messages", {TextWire("m1")}}, {"has_more", false}});
    EXPECT_EQ(Ids(History(*manager)), Strings{"m1"});
}
