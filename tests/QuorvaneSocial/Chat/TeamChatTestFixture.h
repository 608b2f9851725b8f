#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Chat/Core/PersonalNotificationManager.h"
#include "QuorvaneSocial/Chat/Core/QuorvaneChat.h"
#include "QuorvaneSocial/Chat/TeamChat/TeamChatManager.h"
#include "QuorvaneSocial/Team/TeamApiFixture.h"
#include "engine/PlayerPrefs.h"
#include "support/FakeChatServer.h"

namespace teamchattest {

using testsupport::FakeChatServer;
using testsupport::FakeSocialBackend;

// A team chat test's world: the social backend's and the chat server's fakes over
// loopback as one production host set, the stored player "s1" (user "user-1") whom the
// backend knows, and helpers that record what a manager raises. The team, its roles and
// its join requests are seeded by each test (Seed).
class TeamChatTest : public socialtest::TeamApiTest {
protected:
    TeamChatTest() {
        chat.Install(QuorvaneSocial::QuorvaneEnvironment::Production,
                     backend.Settings(QuorvaneSocial::QuorvaneEnvironment::Production));
        chat.SetClockSeconds(clock.UtcNowMs() / 1000);
        app.AddHook(engine::FramePhase::Input, [this] { chat.SetClockSeconds(clock.UtcNowMs() / 1000); });
        backend.WithState([](FakeSocialBackend::State& state) {
            for (const char* user : {"user-1", "user-2", "user-3", "user-4"}) state.PlayerOf(user);  // s1 .. s4
        });
        engine::PlayerPrefs::SetString("SocialDataStorePlayerDataStoreKey",
                                       nlohmann::json{{"social_id", "s1"}}.dump());
    }
    ~TeamChatTest() override {
        if (HasFailure()) {
            for (const auto& line : console.Lines()) std::fprintf(stderr, "  | %s\n", line.text.c_str());
        }
        // The transport's thread ends while the Application still runs.
        TeamChatManager::ResetForTests();
        PersonalNotificationManager::ResetForTests();
        QuorvaneChat::ResetForTests();
    }

    // Team "t1" with s1 in `role` (1 member, 2 co-leader, 3 leader), s2 a member, and
    // join requests from `requesters`.
    void Seed(int role, const std::vector<std::string>& requesters = {}) {
        backend.WithState([&](FakeSocialBackend::State& state) {
            FakeSocialBackend::StoredTeam team;
            team.name = "Merge Masters";
            team.teamType = 1;
            team.members = {{"s1", role}, {"s2", 1}};
            for (const std::string& requester : requesters) team.members.push_back({requester, 0});
            state.teams["t1"] = team;
        });
    }

    std::shared_ptr<TeamChatManager> Start() {
        engine::Task<std::shared_ptr<TeamChatManager>> start = TeamChatManager::GetCurrentTeamChatAsync();
        EXPECT_TRUE(PumpUntil([&] { return start.IsCompleted(); }));
        EXPECT_TRUE(start.IsCompletedSuccessfully());
        return start.IsCompletedSuccessfully() ? start.Result() : nullptr;
    }
    // Started, joined, listened to, and the marker handler on the client.
    std::shared_ptr<TeamChatManager> Joined() {
        std::shared_ptr<TeamChatManager> manager = Start();
        EXPECT_TRUE(manager && manager->IsInitialized());
        if (manager) Listen(*manager);
        return manager;
    }

    // Records every event of the manager in `events` ("new a", "update a", "delete a",
    // "available true", "error Title: message") and the messages in `received`.
    void Listen(TeamChatManager& manager) {
        manager.OnNewMessage.Add([this](const TeamChatManager::MessagePtr& m) { Heard("new", m); });
        manager.OnMessageUpdate.Add([this](const TeamChatManager::MessagePtr& m) { Heard("update", m); });
        manager.OnMessageDelete.Add([this](const TeamChatManager::MessagePtr& m) { Heard("delete", m); });
        manager.OnChatAvailableStatusChanged.Add(
            [this](bool available) { events.push_back(std::string("available ") + (available ? "true" : "false")); });
        manager.OnChatError.Add([this](const std::string& title, const std::string& message) {
            events.push_back("error " + title + ": " + message);
        });
        ChatClient* client = QuorvaneChat::Client();
        if (client && client != markedClient) {
            markedClient = client;
            client->MessageCreated.Add([this](ChatClient&, const MessageCreatedEventArgs& args) {
                if (args.Message.Id == "marker") ++markers;
            });
        }
    }
    void Heard(const char* what, const TeamChatManager::MessagePtr& message) {
        events.push_back(std::string(what) + " " + message->ID.value_or("(none)"));
        received.push_back(message);
    }

    // Pushes an envelope to the team channel (or another), then waits until a marker
    // pushed after it has been handled, so that everything before it was.
    void Push(const std::string& type, nlohmann::json payload, const std::string& channel = "team_t1") {
        chat.Push(type, channel, std::move(payload));
        Settle();
    }
    void Settle() {
        const std::size_t seen = markers;
        chat.Push("message_created", "team_t1", {{"id", "marker"}, {"payload_type", "marker"}});
        ASSERT_TRUE(PumpUntil([&] { return markers > seen; }));
    }

    std::size_t Joins(const std::string& channel) const {
        std::size_t count = 0;
        for (const auto& envelope : chat.EnvelopesOfType("connect", 0)) count += envelope.channel == channel ? 1 : 0;
        return count;
    }
    // The envelopes of a type on the team channel, on every connection.
    std::vector<FakeChatServer::Envelope> Sent(const std::string& type) const {
        std::vector<FakeChatServer::Envelope> sent;
        for (std::size_t connection = 1; connection <= chat.AttemptCount(); ++connection) {
            for (const auto& envelope : chat.EnvelopesOfType(type, connection)) sent.push_back(envelope);
        }
        return sent;
    }
    // Lines of any type containing the text.
    std::size_t Lines(const std::string& contains) const { return console.CountAny(contains); }
    // The ids of the manager's list, in order.
    static std::vector<std::string> Ids(const TeamChatManager::MessageList& messages) {
        std::vector<std::string> ids;
        for (const auto& message : messages) ids.push_back(message->ID.value_or("(none)"));
        return ids;
    }

    // Virtual time in frames of 0.1 s, each followed by a real-time wait for a chat
    // connect that is under way to be answered, so the socket keeps up with the clock.
    void Advance(double seconds) {
        const double end = app.time() + seconds;
        while (app.time() < end - 1e-9) {
            app.RunFrames(1, std::min(0.1, end - app.time()));
            PumpUntil([&] { return QuorvaneChat::ConnectionState() != WebSocketState::Connecting; });
        }
    }

    // The connection ends from the server's side.
    void Drop() {
        chat.Socket().Reset();
        ASSERT_TRUE(PumpUntil([&] { return QuorvaneChat::ConnectionState() == WebSocketState::Closed; }));
    }

    FakeChatServer chat;
    std::vector<std::string> events;
    TeamChatManager::MessageList received;
    std::size_t markers = 0;
    ChatClient* markedClient = nullptr;
};

}  // namespace teamchattest
