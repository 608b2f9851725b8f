/*
 * Checks how QuorvaneChat opens its connection, announces the player and reconnects after a loss.
 * The fixture installs a factory that hands QuorvaneChat a RecordingTransport, which passes calls
 * and events through to the native socket and notes the virtual time of each connect. Tests switch
 * the server's upgrade mode, cut the connection with Drop, move the clock with Advance and then
 * compare the noted times and log lines with the expected schedule. When a test ends, the console
 * output is searched for tokens and the game secret.
 */
#include "QuorvaneSocial/Chat/Core/QuorvaneChat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ChatTestFixture.h"
#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/Social/SocialChatStarters.h"
#include "support/JwtChecker.h"

using testsupport::FakeChatServer;

namespace {

constexpr const char* kStoredPlayerKey = "SocialDataStorePlayerDataStoreKey";

// The native transport with the virtual time of every connect written down, and a
// connection drop on cue while the "connect" announcement is being sent.
class RecordingTransport final : public IWebSocketClient, public platform::IDisposable {
public:
    explicit RecordingTransport(FakeChatServer& server) : server_(server) {
        // QuorvaneChat subscribes to this wrapper and not to the inner socket, so each inner event
        // has to be raised again here or it would never learn of an open, a close or a message.
        inner_->OnOpen.Add([this] { OnOpen.Raise(); });
        inner_->OnClose.Add([this](const std::string& reason) { OnClose.Raise(reason); });
        inner_->OnError.Add([this](const std::string& error) { OnError.Raise(error); });
        inner_->OnMessage.Add([this](const std::vector<std::uint8_t>& bytes) { OnMessage.Raise(bytes); });
    }

    // Noted before the inner connect starts, so refused and stalled attempts count too. Entry 0 is
    // the first connect, which puts reconnection attempt n at index n.
    std::vector<double> connectTimes;
    bool dropDuringConnectSend = false;

    WebSocketState State() const override { return inner_->State(); }
    engine::Task<void> ConnectAsync(std::string url, std::optional<WebSocketHeaders> headers) override {
        connectTimes.push_back(engine::Application::Current()->time());
        return inner_->ConnectAsync(std::move(url), std::move(headers));
    }
    engine::Task<void> CloseAsync() override { return inner_->CloseAsync(); }
    engine::Task<void> SendTextAsync(std::string data) override {
        // Decided before the send, because data is moved into the inner call and can't be searched
        // afterwards.
        const bool drop = dropDuringConnectSend && data.find(R"("type":"connect")") != std::string::npos;
        co_await inner_->SendTextAsync(std::move(data));
        if (!drop) co_return;
        // Works once per arming, so the announcement sent after the reconnection goes through.
        dropDuringConnectSend = false;
        server_.Socket().Reset();
        // A copy of its own keeps the inner socket alive while the coroutine is suspended; from
        // here on no member of the transport is touched.
        std::shared_ptr<NativeWebSocketClient> inner = inner_;
        // Bound first: g++ 12 destroys a temporary in a co_await argument twice.
        std::function<bool()> closed = [inner] { return inner->State() == WebSocketState::Closed; };
        // The send doesn't finish until the socket is seen closed, so the loss falls while
        // ConnectAsync is still awaiting its announcement.
        engine::Task<void> wait = engine::WaitUntil(std::move(closed));
        co_await wait;
    }
    void Dispose() override { inner_->Dispose(); }

private:
    FakeChatServer& server_;
    std::shared_ptr<NativeWebSocketClient> inner_ = std::make_shared<NativeWebSocketClient>();
};

class QuorvaneChatTest : public chattest::ChatTest {
protected:
    QuorvaneChatTest() {
        QuorvaneSocial::Social::Instance().SetSocialConfigForTests(
            QuorvaneSocial::SocialConfig(QuorvaneSocial::QuorvaneEnvironment::Development));
        QuorvaneChat::SetTransportFactoryForTests([this] {
            auto made = std::make_shared<RecordingTransport>(chat);
            // A borrowed pointer: ownership goes to QuorvaneChat with the returned shared_ptr. It
            // is null until the first connect calls the factory.
            transport = made.get();
            return made;
        });
    }
    // Runs after each test, so every scenario also checks that neither the secret nor a token the
    // server received was logged. An attempt without a token gives nothing to search for.
    ~QuorvaneChatTest() override {
        for (const auto& line : console.Lines()) {
            EXPECT_EQ(line.text.find("token="), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find(core.gameSecret), std::string::npos) << line.text;
            for (const auto& attempt : chat.Attempts()) {
                if (attempt.token) {
                    EXPECT_EQ(line.text.find(*attempt.token), std::string::npos) << line.text;
                }
            }
        }
    }

    static void StorePlayer(const std::string& socialId) {
        engine::PlayerPrefs::SetString(kStoredPlayerKey, nlohmann::json{{"social_id", socialId}}.dump());
    }

    bool Connect() {
        engine::Task<bool> connect = QuorvaneChat::ConnectAsync();
        EXPECT_TRUE(PumpUntil([&] { return connect.IsCompleted(); }));
        return connect.IsCompleted() && connect.Result();
    }

    // Runs virtual time in frames of 0.1 s; after each frame waits (in real time) until
    // the server has seen every connect made so far and, unless it stalls, answered it,
    // so that the socket keeps up with the virtual clock.
    void Advance(double seconds, bool stalling = false) {
        const double end = app.time() + seconds;
        // Adding up steps of 0.1 rarely lands exactly on end; the tolerance avoids an extra frame
        // of almost no length. The last step is cut to what remains, so 0.25 s runs as 0.1, 0.1
        // and 0.05.
        while (app.time() < end - 1e-9) {
            app.RunFrames(1, std::min(0.1, end - app.time()));
            if (!transport) continue;
            PumpUntil([&] {
                return chat.AttemptCount() >= transport->connectTimes.size() &&
                       (stalling || transport->State() != WebSocketState::Connecting);
            });
        }
    }

    // The connection ends from the server's side; returns the virtual time it was seen.
    double Drop() {
        // The time returned is when the client noticed the loss, which is the zero point for the
        // waits of the reconnection loop.
        chat.Socket().Reset();
        EXPECT_TRUE(PumpUntil([&] { return QuorvaneChat::ConnectionState() == WebSocketState::Closed; }));
        return app.time();
    }

    RecordingTransport* transport = nullptr;
};

TEST_F(QuorvaneChatTest, ConnectOpensAndAnnouncesThePlayerWithTheSignedToken) {
    StorePlayer("s1");
    std::vector<bool> heard;
    QuorvaneChat::OnConnectionStatusChanged.Add([&](bool connected) { heard.push_back(connected); });
    // Neither call is pumped before the second is checked: it must complete at once with false,
    // and it leaves the first attempt running.
    engine::Task<bool> first = QuorvaneChat::ConnectAsync();
    engine::Task<bool> second = QuorvaneChat::ConnectAsync();
    ASSERT_TRUE(second.IsCompleted());
    EXPECT_FALSE(second.Result());
    EXPECT_EQ(Lines("<QuorvaneChat> ConnectAsync: Connection already in progress."), 1u);
    ASSERT_TRUE(PumpUntil([&] { return first.IsCompleted(); }));
    ASSERT_TRUE(first.Result());
    EXPECT_EQ(heard, std::vector<bool>{true});

    const FakeChatServer::Attempt attempt = chat.Attempts().at(0);
    EXPECT_EQ(attempt.status, 101);
    EXPECT_TRUE(attempt.tokenValid);
    EXPECT_EQ(attempt.socialId, "s1");
    const auto jwt = testsupport::CheckJwt(*attempt.token, core.gameSecret);
    ASSERT_TRUE(jwt);
    EXPECT_EQ(jwt->claimKeys, (std::vector<std::string>{"sub", "iss", "iat", "exp"}));
    EXPECT_EQ(jwt->claims["sub"], "user-1");
    // The claim counts seconds, the test clock milliseconds.
    EXPECT_EQ(jwt->claims["iat"], clock.UtcNowMs() / 1000);
    // The same attempt is index 0 in Attempts() but connection 1 on the socket.
    EXPECT_EQ(chat.Socket().Connection(1).Header("Authorization"), "Bearer " + *attempt.token);
    // The address expected in the log stops at the path, ahead of the query that carries the
    // social id and the token.
    EXPECT_EQ(Lines("Connecting to WebSocket: " + chat.Host() + "/chat_server/api/v1/ws/qz"), 1u);

    ASSERT_TRUE(PumpUntil([&] { return chat.Envelopes().size() == 1; }));
    const auto announce = chat.Envelopes()[0];
    EXPECT_EQ(announce.type, "connect");
    EXPECT_EQ(announce.channel, "player_s1");
    EXPECT_EQ(announce.payload, nlohmann::json::object());

    EXPECT_TRUE(Connect()) << "already open";
    EXPECT_EQ(Lines("ConnectAsync: Already connected."), 1u);
    // Leaves 0.2 s for a second announcement to arrive; connecting while already open must return
    // true without sending one.
    app.PumpUntil([&] { return chat.Envelopes().size() > 1; }, 0.2);
    EXPECT_EQ(chat.Envelopes().size(), 1u);
}

TEST_F(QuorvaneChatTest, NoSocialIdFailsWithoutTrying) {
    EXPECT_FALSE(Connect());
    EXPECT_EQ(Lines("ConnectAsync: Player social ID is empty."), 1u);
    EXPECT_EQ(Lines("Player social ID is empty for ConnectAsync."), 1u);
    StorePlayer("");
    // The second case is a player who is stored but has an empty id. The reset makes the social
    // code read it afresh, and the test configuration is then set again. The console isn't
    // cleared, so the line count below rises to 2.
    QuorvaneSocial::Social::ResetForTests();
    QuorvaneSocial::Social::Instance().SetSocialConfigForTests(
        QuorvaneSocial::SocialConfig(QuorvaneSocial::QuorvaneEnvironment::Development));
    EXPECT_FALSE(Connect());
    EXPECT_EQ(Lines("ConnectAsync: Player social ID is empty."), 2u);
    EXPECT_EQ(chat.AttemptCount(), 0u);
    EXPECT_FALSE(QuorvaneChat::IsAttemptingReconnection());
}

// The social id goes into the query escaped; the server reads back the same id.
TEST_F(QuorvaneChatTest, SocialIdIsEscapedInTheAddress) {
    StorePlayer("a b&c=d");
    ASSERT_TRUE(Connect());
    const auto attempt = chat.Attempts().at(0);
    // The space becomes %20, & becomes %26 and = becomes %3D. A bare & would end the parameter
    // after "a b". Position 0 means the target starts with this text.
    EXPECT_EQ(attempt.target.find("/chat_server/api/v1/ws/qz?social_id=a%20b%26c%3Dd&token="), 0u) << attempt.target;
    EXPECT_EQ(attempt.socialId, "a b&c=d");
}

// A refusal is answered early, yet the connect still ends only at the time-out, just as with a
// stall: pending at 14.9 s, failed by 15.1 s. A first connect that fails does not start the
// reconnection loop.
TEST_F(QuorvaneChatTest, RefusedOrStalledUpgradeFailsAtFifteenSeconds) {
    StorePlayer("s1");
    for (const auto mode : {FakeChatServer::UpgradeMode::Refuse, FakeChatServer::UpgradeMode::Stall}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Each pass expects exactly one time-out line, so the lines of the pass before must go.
        console.Clear();
        chat.SetUpgradeMode(mode);
        const bool stalling = mode == FakeChatServer::UpgradeMode::Stall;
        engine::Task<bool> connect = QuorvaneChat::ConnectAsync();
        Advance(14.9, stalling);
        EXPECT_FALSE(connect.IsCompleted());
        Advance(0.2, stalling);
        ASSERT_TRUE(connect.IsCompleted());
        EXPECT_FALSE(connect.Result());
        EXPECT_EQ(Lines("<QuorvaneChat> ConnectAsync: Connection attempt timed out."), 1u);
        EXPECT_FALSE(QuorvaneChat::IsAttemptingReconnection());
        Advance(1.0, stalling);
    }
    EXPECT_EQ(chat.Attempts()[0].status, 401);
}

// After a loss with the server refusing, five attempts after waits of 2, 4, 8, 16 and
// 30 s, each failing at its 15 s time-out; then the maximum line, and no more.
TEST_F(QuorvaneChatTest, LossWithTheServerRefusingMakesFiveAttempts) {
    StorePlayer("s1");
    ASSERT_TRUE(Connect());
    chat.SetUpgradeMode(FakeChatServer::UpgradeMode::Refuse);
    const double lost = Drop();
    EXPECT_TRUE(QuorvaneChat::IsAttemptingReconnection());
    // The waits add up to 2 + 4 + 8 + 16 + 30 = 60 s and the five time-outs to 75 s, so the loop
    // gives up 135 s after the loss. The checks sit on either side, at 134.8 and 135.2 s.
    Advance(134.8);
    EXPECT_EQ(Lines("Max reconnection attempts reached. Stopping reconnection process."), 0u);
    Advance(0.4);
    EXPECT_EQ(Lines("Max reconnection attempts reached. Stopping reconnection process."), 1u);
    ASSERT_EQ(transport->connectTimes.size(), 6u);
    // Each start is the one before plus 15 s of time-out plus the next wait: 2, 2+15+4=21,
    // 21+15+8=44, 44+15+16=75, 75+15+30=120. The last wait is 30 s, not the 32 that doubling would
    // give.
    const std::vector<double> expected{2, 21, 44, 75, 120};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Index i + 1 skips the connect made before the loss. The tolerance leaves room for the
        // 0.1 s frames, since a wait is noticed only at a frame.
        EXPECT_NEAR(transport->connectTimes[i + 1] - lost, expected[i], 0.15) << "attempt " << i + 1;
    }
    EXPECT_EQ(Lines("Reconnection attempt 1/5. Waiting 2000ms."), 1u);
    EXPECT_EQ(Lines("Reconnection attempt 3/5. Waiting 8000ms."), 1u);
    EXPECT_EQ(Lines("Reconnection attempt 5/5. Waiting 30000ms."), 1u);
    EXPECT_EQ(Lines("HandleChatClientConnectionStatusChanged: IsConnected=False"), 1u);
    EXPECT_EQ(Lines("Current State: Closed, ExplicitDisconnect: False"), 1u);
    EXPECT_FALSE(QuorvaneChat::IsAttemptingReconnection());
    // Longer than the longest wait of 30 s, so a sixth attempt on that schedule would show up.
    Advance(60);
    EXPECT_EQ(transport->connectTimes.size(), 6u);
}

// Success at the third attempt resets the loop; the next loss starts again at 2 s.
TEST_F(QuorvaneChatTest, SuccessResetsTheLoop) {
    StorePlayer("s1");
    ASSERT_TRUE(Connect());
    chat.SetUpgradeMode(FakeChatServer::UpgradeMode::Refuse);
    const double lost = Drop();
    // By 40 s the attempts at 2 and 21 s have failed, the second at 36 s, and the loop is waiting
    // for 44 s. Accepting from now on makes the third attempt the first to succeed, and the next 5
    // s take the clock past it.
    Advance(40);
    chat.SetUpgradeMode(FakeChatServer::UpgradeMode::Accept);
    Advance(5);
    ASSERT_EQ(QuorvaneChat::ConnectionState(), WebSocketState::Open);
    EXPECT_NEAR(transport->connectTimes.back() - lost, 44, 0.15);
    EXPECT_EQ(QuorvaneChat::ReconnectionAttempts(), 0);
    EXPECT_FALSE(QuorvaneChat::IsAttemptingReconnection());
    // Pumped rather than checked at once, since the loop may log its success some time after the
    // socket reads as open.
    EXPECT_TRUE(PumpUntil([&] { return Lines("Reconnection Loop: ConnectAsync reported success.") == 1; }));

    const double again = Drop();
    Advance(2.5);
    ASSERT_EQ(QuorvaneChat::ConnectionState(), WebSocketState::Open);
    EXPECT_NEAR(transport->connectTimes.back() - again, 2, 0.15);
    // One line from each loss; without the reset the second would have read as a later attempt.
    EXPECT_EQ(Lines("Reconnection attempt 1/5. Waiting 2000ms."), 2u);
}

// A drop while the "connect" announcement is sent is skipped by the status handler (a
// connect is running); the connect still says true, and the loop starts when it ends.
TEST_F(QuorvaneChatTest, LossDuringTheAnnouncementStartsTheLoopAfterTheConnect) {
    StorePlayer("s1");
    engine::Task<bool> connect = QuorvaneChat::ConnectAsync();
    // Can't be armed earlier, because the transport only exists once ConnectAsync has called the
    // factory. The announcement has not been sent yet, as nothing has been pumped since.
    transport->dropDuringConnectSend = true;
    ASSERT_TRUE(PumpUntil([&] { return connect.IsCompleted(); }));
    EXPECT_TRUE(connect.Result());
    EXPECT_EQ(Lines("Skipping reconnection. Initialized=True, Connecting=True, AttemptingRec=False, ExplicitDisc=False"), 1u);
    EXPECT_TRUE(QuorvaneChat::IsAttemptingReconnection());
    Advance(2.5);
    EXPECT_EQ(QuorvaneChat::ConnectionState(), WebSocketState::Open);
    // The first connect and the loop's attempt after its 2 s wait, which the 2.5 s above cover.
    EXPECT_EQ(transport->connectTimes.size(), 2u);
}

// An upgrade that the server closes at once with 1008 is a loss like any other.
TEST_F(QuorvaneChatTest, PolicyCloseAfterUpgradeIsALoss) {
    StorePlayer("s1");
    chat.SetUpgradeMode(FakeChatServer::UpgradeMode::AcceptThenClose);
    engine::Task<bool> connect = QuorvaneChat::ConnectAsync();
    // Waits for both the end of the connect and the start of the loop, and only then lets the
    // server accept again, so that the loss is handled under the closing mode. The connect's own
    // result is left open.
    ASSERT_TRUE(PumpUntil([&] { return connect.IsCompleted() && QuorvaneChat::IsAttemptingReconnection(); }));
    chat.SetUpgradeMode(FakeChatServer::UpgradeMode::Accept);
    Advance(40);
    EXPECT_EQ(QuorvaneChat::ConnectionState(), WebSocketState::Open);
}

// The social SDK's chat start connects, unawaited.
TEST_F(QuorvaneChatTest, SocialChatStarterConnects) {
    StorePlayer("s1");
    QuorvaneSocial::SocialChatStarters::StartChat();
    // The test holds no task to wait on, so it polls the connection state instead.
    ASSERT_TRUE(PumpUntil([&] { return QuorvaneChat::ConnectionState() == WebSocketState::Open; }));
    EXPECT_EQ(chat.AttemptCount(), 1u);
}

}  // namespace
