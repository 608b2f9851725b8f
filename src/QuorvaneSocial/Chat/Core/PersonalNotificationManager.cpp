/*
 * Joins the current player's own chat channel and turns its "kick" and "join_accept" messages into
 * TeamService triggers. InitializeAsync keeps one shared instance per social ID, subscribes it to
 * the chat client and the connection status, then sends the join. _isInitialized records whether
 * the join went out: a disconnect clears it, and the next connected status joins again through
 * ConnectToPersonalChannel, with _isConnecting keeping two joins from overlapping.
 */
#include "QuorvaneSocial/Chat/Core/PersonalNotificationManager.h"

#include <exception>
#include <utility>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Chat/Core/QuorvaneChat.h"
#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/Team/TeamService.h"
#include "platform/InvalidOperationException.h"

namespace {

constexpr const char* kTag = "PersonalNotificationManager";

void Log(const std::string& message) { QuorvaneLog::Log(kTag, message); }
void LogError(const std::string& message) { QuorvaneLog::LogError(kTag, message, false); }

// Changes only A to Z, whatever the locale, and leaves other bytes alone: "Join_Accept" becomes
// "join_accept".
std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

engine::Task<void> PersonalNotificationManager::InitializeAsync() {
    const QuorvaneSocial::Model::Player player = QuorvaneSocial::Social::Instance().GetPlayer();
    if (!player.socialId || player.socialId->empty()) {
        Log("No social ID available");
        co_return;
    }
    const std::string socialId = *player.socialId;
    // Another player's instance is replaced, while a repeated call for the same player returns on
    // the next line without joining again.
    if (_instance && _instance->_socialId != socialId) Dispose();
    if (_instance) co_return;
    std::shared_ptr<PersonalNotificationManager> made(new PersonalNotificationManager(socialId));
    // Subscribe throws when there is no chat client. _instance is set only afterwards, so a failed
    // start leaves none behind and a later call can try again.
    made->Subscribe();
    _instance = made;
    co_await made->ConnectToPersonalChannel();
}

// ID "42" gives the channel "player_42". The channel must be built before socialId is moved from,
// and initializers run in the order the members are declared, not the order written here.
PersonalNotificationManager::PersonalNotificationManager(std::string socialId)
    : _personalChannelId("player_" + socialId), _socialId(std::move(socialId)) {}

PersonalNotificationManager::~PersonalNotificationManager() { Unsubscribe(); }

// After construction: the handlers hold the instance weakly, which needs a shared_ptr.
void PersonalNotificationManager::Subscribe() {
    ChatClient* client = QuorvaneChat::Client();
    if (!client) throw platform::InvalidOperationException("The chat client is not initialised.");
    std::weak_ptr<PersonalNotificationManager> weak = weak_from_this();
    _client = client;
    _messageToken = client->MessageCreated.Add([weak](ChatClient& sender, const MessageCreatedEventArgs& args) {
        if (auto self = weak.lock()) self->HandlePersonalMessage(sender, args);
    });
    _statusToken = QuorvaneChat::OnConnectionStatusChanged.Add([weak](bool connected) {
        if (auto self = weak.lock()) self->HandleConnectionStatusChanged(connected);
    });
    Log("Created for user: " + _socialId);
}

void PersonalNotificationManager::Unsubscribe() {
    // The stored pointer is used only if it is still the current client; otherwise it is merely
    // compared. Clearing the tokens below makes a second call harmless, such as the destructor's
    // after Dispose.
    if (_client && _client == QuorvaneChat::Client() && _messageToken != 0) _client->MessageCreated.Remove(_messageToken);
    if (_statusToken != 0) QuorvaneChat::OnConnectionStatusChanged.Remove(_statusToken);
    _client = nullptr;
    _messageToken = 0;
    _statusToken = 0;
}

engine::Task<void> PersonalNotificationManager::ConnectToPersonalChannel() {
    if (_isConnecting) co_return;
    // Keeps the instance alive while the send is suspended, even if Dispose drops the shared one.
    const std::shared_ptr<PersonalNotificationManager> self = shared_from_this();
    _isConnecting = true;
    std::string failure;
    bool failed = false;
    try {
        if (QuorvaneChat::ConnectionState() != WebSocketState::Open) {
            Log("QuorvaneChat not connected, will retry on connection");
            // Not an error: the flag stays false, so the next connected status starts the join.
            _isInitialized = false;
        } else {
            ChatClient* client = QuorvaneChat::Client();
            if (!client) throw platform::InvalidOperationException("The chat client is not initialised.");
            co_await client->SendMessageAsync(_personalChannelId, "connect", nlohmann::ordered_json::object(), false);
            // Means that the send ended without an exception; no acknowledgement is waited for.
            _isInitialized = true;
            Log("Connected to personal channel: " + _personalChannelId);
        }
    } catch (const std::exception& error) {
        failed = true;
        failure = error.what();
    } catch (...) {
        failed = true;
        failure = "unknown error";
    }
    if (failed) {
        _isInitialized = false;
        LogError("Failed to connect: " + failure);
    }
    // Reached on success and failure alike, because the catches above let nothing out. If it
    // stayed set, every later join would return at once.
    _isConnecting = false;
}

void PersonalNotificationManager::HandleConnectionStatusChanged(bool isConnected) {
    if (!isConnected) {
        _isInitialized = false;
        Log("QuorvaneChat disconnected");
        return;
    }
    // A repeated connected status must not join a second time.
    if (_isInitialized) return;
    Log("QuorvaneChat reconnected, reconnecting personal channel");
    engine::FireAndForget(ConnectToPersonalChannel(), kTag);  // the running join keeps the instance alive
}

void PersonalNotificationManager::HandlePersonalMessage(ChatClient&, const MessageCreatedEventArgs& args) {
    // The client raises MessageCreated for other channels too, so anything not addressed to this
    // player's channel is dropped.
    if (args.ChannelId != _personalChannelId) return;
    if (!args.Message.PayloadType) return;
    const std::string type = AsciiLower(*args.Message.PayloadType);
    // Trigger failures go on to the client, which reports them as message processing errors.
    if (type == "kick") {
        Log("Received kick notification");
        // Runs first; if it throws, TriggerPlayerKicked is not reached.
        QuorvaneSocial::Team::TeamService::TriggerDispose();
        QuorvaneSocial::Team::TeamService::TriggerPlayerKicked();
    } else if (type == "join_accept") {
        Log("Received join_accept notification");
        QuorvaneSocial::Team::TeamService::TriggerTeamJoined();
    }
}

void PersonalNotificationManager::Dispose() {
    if (!_instance) return;
    // The local pointer keeps the object alive to the end of the function, so it can still be
    // unsubscribed and changed after _instance has been emptied.
    const std::shared_ptr<PersonalNotificationManager> old = std::move(_instance);
    old->Unsubscribe();
    _instance.reset();
    old->_isInitialized = false;
    Log("Disposed");
}

void PersonalNotificationManager::ResetForTests() {
    // Unsubscribes explicitly, because a suspended join may still hold the instance and delay its
    // destructor.
    if (_instance) _instance->Unsubscribe();
    _instance.reset();
}
