#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QuorvaneSocial/Chat/Core/ChatClient.h"
#include "engine/Task.h"

// Listens on the player's own channel ("player_" + social id) of the shared chat
// connection for a kick and an accepted join request, and turns them into the team
// service's triggers. Joins the channel again on every connection. At most one
// instance; a running join keeps its instance alive. Log lines go under
// "PersonalNotificationManager". Main thread only.
class PersonalNotificationManager : public std::enable_shared_from_this<PersonalNotificationManager> {
public:
    // Makes sure an instance for the stored player exists and has joined its channel.
    // Fails (nothing stored) when there is no chat client.
    static engine::Task<void> InitializeAsync();
    static void Dispose();

    // For tests.
    static std::shared_ptr<PersonalNotificationManager> Instance() { return _instance; }
    bool IsInitialized() const { return _isInitialized; }
    // Test only: drops the instance and its subscriptions without logging.
    static void ResetForTests();

    ~PersonalNotificationManager();

private:
    explicit PersonalNotificationManager(std::string socialId);
    void Subscribe();
    void Unsubscribe();
    engine::Task<void> ConnectToPersonalChannel();
    void HandleConnectionStatusChanged(bool isConnected);
    void HandlePersonalMessage(ChatClient& sender, const MessageCreatedEventArgs& args);

    static inline std::shared_ptr<PersonalNotificationManager> _instance;
    std::string _personalChannelId;
    std::string _socialId;
    bool _isInitialized = false;
    bool _isConnecting = false;

    // The client subscribed to; unsubscribed only while it is still the chat's client.
    ChatClient* _client = nullptr;
    std::uint64_t _messageToken = 0;
    std::uint64_t _statusToken = 0;
};
