#include "QuorvaneSocial/Chat/Core/ChatClient.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChatTestFixture.h"
#include "platform/InvalidOperationException.h"

using testsupport::FakeChatServer;

namespace {

// A transport the test drives by hand, for what a real socket cannot be made to do on
// cue: a send that fails while the socket stays open.
class ScriptedTransport final : public IWebSocketClient {
public:
    WebSocketState state = WebSocketState::Closed;
    int failSends = 0;  // this many sends fail, then they succeed
    std::vector<std::string> sent;
    std::function<void(const std::string&)> onSend;

    WebSocketState State() const override { return state; }
    engine::Task<void> ConnectAsync(std::string, std::optional<WebSocketHeaders>) override {
        state = WebSocketState::Open;
        OnOpen.Raise();
        return engine::Task<void>::CompletedTask();
    }
    engine::Task<void> CloseAsync() override {
        state = WebSocketState::Closed;
        OnClose.Raise("closed");
        return engine::Task<void>::CompletedTask();
    }
    engine::Task<void> SendTextAsync(std::string data) override {
        if (onSend) onSend(data);
        if (failSends > 0) {
            --failSends;
            return engine::Task<void>::FromException(
                std::make_exception_ptr(platform::InvalidOperationException("send failed")));
        }
        sent.push_back(std::move(data));
        return engine::Task<void>::CompletedTask();
    }
};

nlohmann::json Parse(const std::string& text) { return nlohmann::json::parse(text); }

class ChatClientTest : public chattest::ChatTest {
protected:
    ChatClientTest() {
        client->ErrorOccurred.Add([this](ChatClient&, const ErrorEventArgs& e) { errors.push_back(e.Title + ": " + e.Message); });
        client->ConnectionStatusChanged.Add(
            [this](ChatClient&, const ConnectionStatusEventArgs& e) { statuses.push_back(e.IsConnected); });
    }

    void Open() {
        engine::Task<void> connect = client->ConnectAsync(Url(), Token());
        ASSERT_TRUE(PumpUntil([&] { return client->ConnectionState() == WebSocketState::Open; }));
    }
    // Every ack arrives after the completion of its send, through the same queue.
    bool PumpUntilAcked(std::size_t count) {
        return PumpUntil([&] { return Lines(R"(<ChatClient> Received: {"type":"acked")") >= count; });
    }
    engine::Task<std::optional<AckPayloadWrapper>> Send(const std::string& type, bool waitForAck = false,
                                                        engine::CancellationToken token = {}) {
        return client->SendMessageAsync("team_7", type, nlohmann::ordered_json{{"text", type}}, waitForAck, token);
    }

    std::shared_ptr<NativeWebSocketClient> transport = std::make_shared<NativeWebSocketClient>();
    std::unique_ptr<ChatClient> client = std::make_unique<ChatClient>(transport);
    std::vector<std::string> errors;
    std::vector<bool> statuses;
};

TEST_F(ChatClientTest, ArgumentsAreCheckedByName) {
    EXPECT_THROW(ChatClient(nullptr), std::invalid_argument);
    const auto message = [](const engine::Task<std::optional<AckPayloadWrapper>>& task) {
        try {
            task.Result();
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(message(client->SendMessageAsync("", "t", nlohmann::ordered_json::object())), "channelId");
    EXPECT_EQ(message(client->SendMessageAsync("c", "", nlohmann::ordered_json::object())), "messageType");
    EXPECT_EQ(message(client->SendMessageAsync("c", "t", nullptr)), "payload");
    EXPECT_TRUE(client->ConnectAsync("", "t").IsFaulted());
    EXPECT_TRUE(client->ConnectAsync("ws://x", "").IsFaulted());
    EXPECT_EQ(client->PendingCount(), 0u);
}

// While Closed a queued send also tells the player; while Connecting it only queues.
// Past 50 entries each send logs the queue's size. On open the queue goes out oldest
// first, 50 ms apart, each with a new id and no ack wait.
TEST_F(ChatClientTest, QueueWhileNotOpenThenDrainOldestFirst) {
    for (int i = 1; i <= 50; ++i) {
        auto sent = Send("m" + std::to_string(i));
        ASSERT_TRUE(sent.IsCompletedSuccessfully());
        EXPECT_FALSE(sent.Result().has_value());
    }
    EXPECT_EQ(errors.size(), 50u);
    EXPECT_EQ(errors.front(), "Send Error: Not connected to the server. Message queued for delivery after reconnection.");
    EXPECT_EQ(Lines("Pending messages queue is large"), 0u);
    chat.SetUpgradeMode(FakeChatServer::UpgradeMode::Stall);
    engine::Task<void> connect = client->ConnectAsync(Url(), Token());
    ASSERT_EQ(client->ConnectionState(), WebSocketState::Connecting);
    ASSERT_TRUE(PumpUntil([&] { return chat.AttemptCount() == 1; }));
    (void)Send("m51");
    EXPECT_EQ(errors.size(), 50u);
    EXPECT_EQ(Lines("<ChatClient> Pending messages queue is large: 51 messages"), 1u);
    EXPECT_EQ(Lines("WebSocket not open, message queued: m51 to team_7"), 1u);
    EXPECT_EQ(client->PendingCount(), 51u);
    client.reset();  // dropping the stalled connect with it
    transport = std::make_shared<NativeWebSocketClient>();
    client = std::make_unique<ChatClient>(transport);
    chat.SetUpgradeMode(FakeChatServer::UpgradeMode::Accept);

    for (const char* type : {"first", "second", "third"}) (void)Send(type);
    Open();
    ASSERT_TRUE(PumpUntilAcked(1));
    app.RunFor(0.04, 0.01);
    app.PumpUntil([&] { return chat.Envelopes().size() > 1; }, 0.2);
    EXPECT_EQ(chat.Envelopes().size(), 1u) << "the second waits 50 ms";
    app.RunFor(0.02, 0.01);
    ASSERT_TRUE(PumpUntilAcked(2));
    EXPECT_EQ(chat.Envelopes().size(), 2u);
    app.RunFor(0.06, 0.01);
    ASSERT_TRUE(PumpUntil([&] { return chat.Envelopes().size() == 3; }));
    std::set<std::string> ids;
    std::vector<std::string> types;
    for (const auto& envelope : chat.Envelopes()) {
        types.push_back(*envelope.type);
        ids.insert(*envelope.id);
        EXPECT_EQ(envelope.id->size(), 36u);
        EXPECT_EQ(envelope.text.find(R"({"id":")"), 0u) << envelope.text;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(Lines("Attempt 1: Sending queued message: second to team_7"), 1u);
    EXPECT_EQ(client->PendingCount(), 0u);
}

// A close mid-drain stops it: nothing is sent or dropped until the next open, and each
// entry is still queued once, in order.
TEST_F(ChatClientTest, CloseMidDrainKeepsEachEntryOnceInOrder) {
    for (const char* type : {"a", "b", "c"}) (void)Send(type);
    Open();
    ASSERT_TRUE(PumpUntil([&] { return chat.Envelopes().size() == 1; }));
    chat.Socket().SendClose(1001);
    ASSERT_TRUE(PumpUntil([&] { return client->ConnectionState() == WebSocketState::Closed; }));
    app.RunFor(1.0);
    EXPECT_EQ(client->PendingCount(), 2u);
    EXPECT_EQ(Lines("Message dropped"), 0u);
    Open();
    ASSERT_TRUE(PumpUntilAcked(2));
    app.RunFor(0.06, 0.01);
    ASSERT_TRUE(PumpUntil([&] { return chat.Envelopes(2).size() == 2; }));
    EXPECT_EQ(*chat.Envelopes(2)[0].type, "b");
    EXPECT_EQ(*chat.Envelopes(2)[1].type, "c");
    EXPECT_EQ(client->PendingCount(), 0u);
}

// A resend failing while open is tried three times, after waits of 2 and 4 s, and
// dropped after the third wait of 8 s. A failed send of the caller's own is queued again.
TEST_F(ChatClientTest, ResendFailingThriceIsDroppedAfterTwoFourEight) {
    auto scripted = std::make_shared<ScriptedTransport>();
    ChatClient own(scripted);
    std::vector<std::string> heard;
    own.ErrorOccurred.Add([&](ChatClient&, const ErrorEventArgs& e) { heard.push_back(e.Title + ": " + e.Message); });
    scripted->state = WebSocketState::Open;
    scripted->failSends = 1;
    auto failed = own.SendMessageAsync("team_7", "x", nlohmann::ordered_json::object());
    EXPECT_TRUE(failed.IsFaulted());
    EXPECT_EQ(own.PendingCount(), 1u) << "a failed send of the caller's goes back into the queue";
    scripted->state = WebSocketState::Closed;
    scripted->failSends = 3;
    (void)scripted->ConnectAsync("", std::nullopt);
    EXPECT_EQ(own.PendingCount(), 0u);
    EXPECT_EQ(Lines("Retry 1 failed: send failed"), 1u);
    app.RunFor(1.99, 0.01);
    EXPECT_EQ(Lines("Attempt 2:"), 0u);
    app.RunFor(0.02, 0.01);
    EXPECT_EQ(Lines("Attempt 2:"), 1u);
    app.RunFor(4.0, 0.01);
    EXPECT_EQ(Lines("Attempt 3:"), 1u);
    app.RunFor(7.9, 0.01);
    EXPECT_EQ(Lines("Message dropped after 3 retries: x"), 0u);
    app.RunFor(0.2, 0.01);
    EXPECT_EQ(Lines("Message dropped after 3 retries: x"), 1u);
    EXPECT_EQ(heard.back(), "Send Error: Failed to send message after multiple retries.");
    EXPECT_EQ(own.PendingCount(), 0u) << "drain sends are never queued again";
    EXPECT_TRUE(scripted->sent.empty());
}

// Text a host passes that is not UTF-8 cannot be written: "Serialization Error", the
// error reaches the caller, nothing is sent or queued.
TEST_F(ChatClientTest, UnwritablePayloadIsASerializationError) {
    auto scripted = std::make_shared<ScriptedTransport>();
    ChatClient own(scripted);
    std::vector<std::string> heard;
    own.ErrorOccurred.Add([&](ChatClient&, const ErrorEventArgs& e) { heard.push_back(e.Title); });
    scripted->state = WebSocketState::Open;
    auto sent = own.SendMessageAsync("team_7", "new_message", nlohmann::ordered_json{{"text", "\xFF"}});
    ASSERT_TRUE(sent.IsFaulted());
    EXPECT_THROW(sent.Result(), nlohmann::json::exception);
    EXPECT_EQ(heard, std::vector<std::string>{"Serialization Error"});
    EXPECT_EQ(Lines("JSON Serialization Error - "), 1u);
    EXPECT_EQ(own.PendingCount(), 0u);
    EXPECT_TRUE(scripted->sent.empty());
}

// A resend that fails and then finds the socket closed goes back to the head of the
// queue, so the next open still sends oldest first.
TEST_F(ChatClientTest, ResendFindingSocketClosedReturnsToTheHead) {
    auto scripted = std::make_shared<ScriptedTransport>();
    ChatClient own(scripted);
    for (const char* type : {"a", "b", "c"}) (void)own.SendMessageAsync("team_7", type, nlohmann::ordered_json::object());
    scripted->failSends = 1;
    (void)scripted->ConnectAsync("", std::nullopt);
    scripted->state = WebSocketState::Closed;
    app.RunFor(2.1, 0.05);
    ASSERT_EQ(own.PendingCount(), 3u);
    (void)scripted->ConnectAsync("", std::nullopt);
    app.RunFor(0.5, 0.01);
    ASSERT_EQ(scripted->sent.size(), 3u);
    EXPECT_EQ(Parse(scripted->sent[0])["type"], "a");
    EXPECT_EQ(Parse(scripted->sent[1])["type"], "b");
    EXPECT_EQ(Parse(scripted->sent[2])["type"], "c");
}

// The right id on another channel is no ack: the wait times out at 10 s, logged twice,
// without an ErrorOccurred and without queueing the message again.
TEST_F(ChatClientTest, AckOnAnotherChannelTimesOutAtTenSeconds) {
    Open();
    chat.SetAckRule("help", "", {FakeChatServer::AckMode::OtherChannel, ""});
    auto sent = Send("help", true);
    ASSERT_TRUE(PumpUntil([&] { return Lines("Received ack for channel team_7_other") == 1; }));
    app.RunFor(9.9, 0.1);
    EXPECT_FALSE(sent.IsCompleted());
    app.RunFor(0.2, 0.1);
    ASSERT_TRUE(sent.IsFaulted());
    try {
        sent.Result();
        FAIL();
    } catch (const AcknowledgmentTimeoutException& e) {
        EXPECT_STREQ(e.what(), "Server acknowledgment timed out");
    }
    EXPECT_EQ(Lines("Acknowledgment timed out for message ID: " + *chat.Envelopes()[0].id), 1u);
    EXPECT_EQ(Lines("Timeout waiting for acknowledgment for message ID: " + *chat.Envelopes()[0].id), 1u);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(client->PendingCount(), 0u);
    EXPECT_EQ(client->MessageAcknowledged.Count(), 0u);
}

// Several waits at once: each takes only its own ack, whatever order they come in, and a
// duplicate changes nothing.
TEST_F(ChatClientTest, WaitsTakeTheirOwnAcksInAnyOrder) {
    Open();
    chat.SetAckRule("one", "", {FakeChatServer::AckMode::Hold, ""});
    chat.SetAckRule("two", "", {FakeChatServer::AckMode::Hold, ""});
    auto one = Send("one", true);
    auto two = Send("two", true);
    ASSERT_TRUE(PumpUntil([&] { return chat.HeldCount() == 2; }));
    chat.ReleaseHeld(true);
    ASSERT_TRUE(PumpUntil([&] { return one.IsCompleted() && two.IsCompleted(); }));
    const auto envelopes = chat.Envelopes();
    EXPECT_EQ(one.Result()->SourceEventId, envelopes[0].id);
    EXPECT_EQ(two.Result()->SourceEventId, envelopes[1].id);
    EXPECT_EQ(*two.Result()->PayloadType, "two");

    chat.SetAckRule("three", "", {FakeChatServer::AckMode::Twice, ""});
    int acks = 0;
    client->MessageAcknowledged.Add([&](ChatClient&, const MessageAcknowledgedEventArgs&) { ++acks; });
    auto three = Send("three", true);
    ASSERT_TRUE(PumpUntil([&] { return acks == 2; }));
    EXPECT_EQ(three.Result()->SourceEventId, chat.Envelopes()[2].id);
    EXPECT_TRUE(errors.empty());
}

// A caller's cancel ends the wait as a cancellation; the message is not queued again.
TEST_F(ChatClientTest, CallersCancelEndsTheWait) {
    Open();
    chat.SetAckRule("quiet", "", {FakeChatServer::AckMode::Never, ""});
    engine::CancellationTokenSource cancel;
    auto sent = Send("quiet", true, cancel.Token());
    ASSERT_TRUE(PumpUntil([&] { return chat.Envelopes().size() == 1; }));
    cancel.Cancel();
    ASSERT_TRUE(PumpUntil([&] { return sent.IsCompleted(); }));
    EXPECT_THROW(sent.Result(), engine::OperationCanceledException);
    EXPECT_EQ(client->PendingCount(), 0u);
    EXPECT_EQ(errors, (std::vector<std::string>{"Send Error: The operation was canceled."}));
}

// History comes only as HistoryReceived, whatever the case of its type; denials as
// RequestDenied; pushed messages by kind.
TEST_F(ChatClientTest, IncomingTypesRaiseTheirEvents) {
    std::vector<std::string> heard;
    client->HistoryReceived.Add([&](ChatClient&, const HistoryReceivedEventArgs& e) {
        heard.push_back("history " + e.ChannelId + " " + std::to_string(e.History.Messages.size()));
    });
    client->MessageAcknowledged.Add([&](ChatClient&, const MessageAcknowledgedEventArgs&) { heard.push_back("ack"); });
    client->RequestDenied.Add(
        [&](ChatClient&, const RequestDeniedEventArgs& e) { heard.push_back("denied " + e.DenialInfo.Reason.value_or("")); });
    client->MessageCreated.Add([&](ChatClient&, const MessageCreatedEventArgs& e) { heard.push_back("created " + e.Message.Id.value_or("")); });
    client->MessageUpdated.Add([&](ChatClient&, const MessageUpdatedEventArgs& e) { heard.push_back("updated " + e.Message.Id.value_or("")); });
    client->MessageDeleted.Add([&](ChatClient&, const MessageDeletedEventArgs& e) { heard.push_back("deleted " + e.DeletionInfo.Id.value_or("")); });
    Open();
    chat.SendRaw(R"({"type":"acked","channel":"team_7","payload":{"payload_type":"HISTORY_DELIVERED","source_event_id":"x",)"
                 R"("payload":{"messages":[{"id":"m1"}],"has_more":false}}})");
    chat.SetAckRule("join", "", {FakeChatServer::AckMode::Deny, "full"});
    (void)Send("join");
    ASSERT_TRUE(PumpUntil([&] { return heard.size() == 2; }));
    chat.Push("message_created", "team_7", {{"id", "m2"}, {"payload_type", "text"}});
    chat.Push("MESSAGE_UPDATED", "team_7", {{"id", "m2"}});
    chat.Push("message_deleted", "team_7", {{"id", "m2"}});
    ASSERT_TRUE(PumpUntil([&] { return heard.size() == 5; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"history team_7 1", "denied full", "created m2", "updated m2", "deleted m2"}));
}

// Malformed frames are logged once each and dropped; the connection goes on. Handlers
// that throw are contained.
TEST_F(ChatClientTest, MalformedFramesAreLoggedAndDropped) {
    Open();
    const std::string fifty(50, 'x');
    const std::string sixty = "\xC3\xA9" + std::string(59, 'y');  // starts with a two-byte character
    const std::string long300 = "{\"type\":\"PING\",\"channel\":\"team_7\",\"pad\":\"" + std::string(300, 'z') + "\"}";
    struct Case {
        std::string frame;
        std::string line;
        bool binary = false;  // a text frame must be UTF-8 on the wire
    };
    const std::vector<Case> cases = {
        {"[]", "Received non-JSON message: []"},
        {"{}", "Received message with missing type"},
        {R"({"type":"message_created"})", "Received message with missing channel"},
        {R"({"type":"PING","channel":"team_7"})", "Received unhandled message type: PING"},
        {"{\"a\":\"\xFF\"}", "Received: {\"a\":\"\xEF\xBF\xBD\"}", true},
        {fifty, "Received non-JSON message: " + fifty},
        {sixty, "Received non-JSON message: " + sixty.substr(0, 48) + "..."},
        {long300, "Received: " + long300.substr(0, 197) + "..."},
        {"{not json}", "JSON Deserialization Error - "},
    };
    for (const Case& c : cases) {
        console.Clear();
        if (c.binary) {
            chat.SendRawBinary(c.frame);
        } else {
            chat.SendRaw(c.frame);
        }
        ASSERT_TRUE(PumpUntil([&] { return Lines(c.line) == 1; })) << c.frame;
    }
    EXPECT_EQ(errors.back().rfind("Message Parse Error: ", 0), 0u);

    console.Clear();
    chat.SendRawBinary("");
    chat.Socket().SendFrame(testsupport::WsFrame{testsupport::WsFrame::Text, true, 0, ""});
    ASSERT_TRUE(PumpUntil([&] { return Lines("Received empty message") >= 1; }));

    client->MessageCreated.Add([](ChatClient&, const MessageCreatedEventArgs&) { throw std::runtime_error("boom"); });
    client->ErrorOccurred.Add([](ChatClient&, const ErrorEventArgs&) { throw std::runtime_error("bang"); });
    chat.Push("message_created", "team_7", {{"id", "m3"}});
    ASSERT_TRUE(PumpUntil([&] { return Lines("Error processing message of type message_created: boom") == 1; }));
    chat.SendRaw("{oops}");
    ASSERT_TRUE(PumpUntil([&] { return Lines("Error in ErrorOccurred handler: bang") == 1; }));
    EXPECT_EQ(client->ConnectionState(), WebSocketState::Open);
    auto after = Send("still", true);
    ASSERT_TRUE(PumpUntil([&] { return after.IsCompleted(); }));
    EXPECT_TRUE(after.IsCompletedSuccessfully());
}

// Dispose while open closes and disposes the transport and empties the queue; twice does
// nothing; a destroyed client hears nothing more from its transport.
TEST_F(ChatClientTest, DisposeClosesTheTransportOnce) {
    Open();
    client->Dispose();
    ASSERT_TRUE(PumpUntil([&] { return chat.Socket().OpenCount() == 0; }));
    client->Dispose();
    EXPECT_EQ(transport->OnOpen.Count(), 0u);
    EXPECT_EQ(transport->OnMessage.Count(), 0u);

    auto other = std::make_shared<NativeWebSocketClient>();
    auto destroyed = std::make_unique<ChatClient>(other);
    destroyed.reset();
    EXPECT_EQ(other->OnOpen.Count() + other->OnClose.Count() + other->OnError.Count() + other->OnMessage.Count(), 0u);
}

}  // namespace
