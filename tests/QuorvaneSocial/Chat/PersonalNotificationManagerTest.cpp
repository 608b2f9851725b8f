/*
 * Runs PersonalNotificationManager against the chat test server and checks two things: which
 * channel it joins, and which TeamService events a pushed notification raises. The fixture records
 * the raised events in heard, while joins are counted from the "connect" envelopes the server
 * received. A normal test stores a player, connects the chat and then initializes the manager,
 * because initializing reads the stored player and needs a chat client. The remaining tests change
 * that order or swap the player to cover the retry, replacement and failure paths.
 */
#include "QuorvaneSocial/Chat/Core/PersonalNotificationManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChatTestFixture.h"
#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/Team/TeamService.h"

using QuorvaneSocial::Team::TeamService;

namespace {

// StorePlayer writes the player's JSON here, and the social code has to look under the same key,
// or the manager would report that no social ID is available.
constexpr const char* kStoredPlayerKey = "SocialDataStorePlayerDataStoreKey";

class PersonalNotificationManagerTest : public chattest::ChatTest {
protected:
    PersonalNotificationManagerTest() {
        QuorvaneSocial::Social::Instance().SetSocialConfigForTests(
            QuorvaneSocial::SocialConfig(QuorvaneSocial::QuorvaneEnvironment::Development));
        TeamService::OnDispose().Add([this] { heard.push_back("dispose"); });
        TeamService::OnPlayerKicked().Add([this] { heard.push_back("kicked"); });
        TeamService::OnTeamJoined().Add([this] { heard.push_back("joined"); });
    }
    // The instance is static and would outlive the test; NoPlayerOrNoClient, for one, expects to
    // find none.
    ~PersonalNotificationManagerTest() override { PersonalNotificationManager::Dispose(); }

    static void StorePlayer(const std::string& socialId) {
        engine::PlayerPrefs::SetString(kStoredPlayerKey, nlohmann::json{{"social_id", socialId}}.dump());
    }
    // Result() is read only once the task has completed, so a connect that never finishes gives a
    // failed expectation and false.
    bool Connect() {
        engine::Task<bool> connect = QuorvaneChat::ConnectAsync();
        EXPECT_TRUE(PumpUntil([&] { return connect.IsCompleted(); }));
        return connect.IsCompleted() && connect.Result();
    }
    void Initialize() {
        engine::Task<void> init = PersonalNotificationManager::InitializeAsync();
        ASSERT_TRUE(PumpUntil([&] { return init.IsCompleted(); }));
        ASSERT_FALSE(init.IsFaulted());
    }
    // Counts joins from every sender: the chat's own connect announces the player's channel too,
    // so a manager join on top of it gives 2.
    std::size_t Joins(const std::string& channel) const {
        std::size_t count = 0;
        for (const auto& envelope : chat.EnvelopesOfType("connect")) count += envelope.channel == channel ? 1 : 0;
        return count;
    }
    // Pushes a notification, then a marker on the same channel so that everything before it was handled.
    void Notify(const std::string& channel, const std::string& payloadType) {
        chat.Push("message_created", channel, {{"id", "m"}, {"payload_type", payloadType}});
        // The marker goes to player_s1 even when the notification went to another channel, as in
        // the team_X case, where nothing else would show that the push had been handled.
        chat.Push("message_created", "player_s1", {{"id", "marker"}, {"payload_type", "marker"}});
        const std::size_t seen = markers;
        ASSERT_TRUE(PumpUntil([&] { return markers > seen; }));
    }

    std::vector<std::string> heard;
    // Grows only through the MessageCreated handler that the first test adds, so Notify would time
    // out in a test without it.
    std::size_t markers = 0;
};

TEST_F(PersonalNotificationManagerTest, JoinsItsChannelOnceAndTurnsNotificationsIntoTriggers) {
    StorePlayer("s1");
    ASSERT_TRUE(Connect());
    // Added after Connect, since the client is made by ConnectAsync.
    QuorvaneChat::Client()->MessageCreated.Add([this](ChatClient&, const MessageCreatedEventArgs& args) {
        if (args.Message.Id == "marker") ++markers;
    });
    Initialize();
    Initialize();  // the same player: no second join
    ASSERT_TRUE(PumpUntil([&] { return Joins("player_s1") >= 2; }));
    // Gives a third join 0.2 s to turn up; checking straight after the second could pass before a
    // late one arrived.
    app.PumpUntil([&] { return Joins("player_s1") > 2; }, 0.2);
    EXPECT_EQ(Joins("player_s1"), 2u) << "one from the chat connect, one from the manager";
    EXPECT_EQ(Lines("<PersonalNotificationManager> Created for user: s1"), 1u);
    EXPECT_EQ(Lines("Connected to personal channel: player_s1"), 1u);
    ASSERT_TRUE(PersonalNotificationManager::Instance()->IsInitialized());

    // Upper case here and lower case below: the type is matched without regard to case, and a kick
    // raises dispose before kicked.
    Notify("player_s1", "KICK");
    EXPECT_EQ(heard, (std::vector<std::string>{"dispose", "kicked"}));
    EXPECT_EQ(Lines("Received kick notification"), 1u);
    Notify("team_X", "kick");
    Notify("player_s1", "text");
    EXPECT_EQ(heard.size(), 2u) << "another channel or another type does nothing";
    Notify("player_s1", "join_accept");
    EXPECT_EQ(heard, (std::vector<std::string>{"dispose", "kicked", "joined"}));
    EXPECT_EQ(Lines("Received join_accept notification"), 1u);
    EXPECT_NE(PersonalNotificationManager::Instance(), nullptr) << "a kick does not end the instance";
}

TEST_F(PersonalNotificationManagerTest, WaitsForTheConnectionAndFollowsAPlayerChange) {
    StorePlayer("s1");
    engine::Task<bool> first = QuorvaneChat::ConnectAsync();  // makes the client; not open yet
    // Initializing completes without a fault although the socket is still closed: the instance is
    // kept, and its join waits for the connection to open.
    Initialize();
    EXPECT_EQ(Lines("QuorvaneChat not connected, will retry on connection"), 1u);
    EXPECT_FALSE(PersonalNotificationManager::Instance()->IsInitialized());
    ASSERT_TRUE(PumpUntil([&] { return first.IsCompleted(); }));
    ASSERT_TRUE(first.Result());
    ASSERT_TRUE(PumpUntil([&] { return Joins("player_s1") == 2; }));
    ASSERT_TRUE(PumpUntil([&] { return PersonalNotificationManager::Instance()->IsInitialized(); }));
    EXPECT_EQ(Lines("QuorvaneChat reconnected, reconnecting personal channel"), 1u);

    StorePlayer("s2");
    QuorvaneSocial::Social::ResetForTests();  // the stored player is read afresh
    const auto old = PersonalNotificationManager::Instance();
    Initialize();
    EXPECT_EQ(Lines("<PersonalNotificationManager> Disposed"), 1u);
    EXPECT_FALSE(old->IsInitialized());
    EXPECT_NE(PersonalNotificationManager::Instance(), old);
    // One join, not two: the chat connection was announced for s1 and stays open, so only the new
    // manager joins player_s2.
    ASSERT_TRUE(PumpUntil([&] { return Joins("player_s2") == 1; }));

    // Raised by hand, with the socket still open. The new instance logs the line once; a second
    // line would mean the disposed one was still subscribed.
    QuorvaneChat::OnConnectionStatusChanged.Raise(false);
    EXPECT_EQ(Lines("QuorvaneChat disconnected"), 1u) << "the old instance no longer listens";
}

TEST_F(PersonalNotificationManagerTest, NoPlayerOrNoClient) {
    Initialize();
    EXPECT_EQ(Lines("<PersonalNotificationManager> No social ID available"), 1u);
    EXPECT_EQ(PersonalNotificationManager::Instance(), nullptr);

    StorePlayer("s1");
    QuorvaneSocial::Social::ResetForTests();
    // Called directly because the Initialize helper asserts that the task has not faulted, which
    // is the very outcome expected here.
    engine::Task<void> init = PersonalNotificationManager::InitializeAsync();
    ASSERT_TRUE(PumpUntil([&] { return init.IsCompleted(); }));
    EXPECT_TRUE(init.IsFaulted()) << "no chat client yet";
    EXPECT_EQ(PersonalNotificationManager::Instance(), nullptr);
}

}  // namespace
