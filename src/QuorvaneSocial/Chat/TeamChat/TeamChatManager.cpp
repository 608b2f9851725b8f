/*
 * Finds or builds the manager for the player's current team, joins its channel and keeps that
 * state in step with the shared connection. A start connects the chat if needed, initialises
 * personal notifications, asks for the team id and then reuses, rejoins or creates a manager,
 * which subscribes before it joins. Status events clear _isInitialized on a disconnection, and
 * that flag decides whether the next connection sends "connect" again. Dispose, run from the team
 * service's event, unsubscribes, empties the lists and sets _disposed, which the raise helpers
 * test so that coroutines still running end quietly.
 */
#include "QuorvaneSocial/Chat/TeamChat/TeamChatManager.h"

#include <fmt/format.h>

#include <exception>
#include <utility>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Chat/Core/PersonalNotificationManager.h"
#include "QuorvaneSocial/Chat/Core/QuorvaneChat.h"
#include "QuorvaneSocial/Core/ExceptionCause.h"
#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/Team/TeamManager.h"
#include "QuorvaneSocial/Team/TeamService.h"
#include "platform/InvalidOperationException.h"

namespace {

constexpr const char* kTag = "TeamChatManager";

// Takes a stored pointer because the coroutines log after their catch block has ended.
std::string MessageOf(const std::exception_ptr& failure) {
    return QuorvaneSocial::Core::ExceptionCause::MessageOf(failure);
}

}  // namespace

// --- start ---------------------------------------------------------------------------

engine::Task<std::shared_ptr<TeamChatManager>> TeamChatManager::GetCurrentTeamChatAsync() {
    // Re-tested after every wake: several waiters may wake in one frame, and the first to
    // run takes the flag before it awaits anything.
    while (_isInitializing) {
        engine::Task<void> wait = engine::WaitUntil([] { return !_isInitializing; });
        co_await wait;
    }
    _isInitializing = true;
    std::shared_ptr<TeamChatManager> result;
    // The failure is carried out of the handler so that success and failure share the tail that
    // clears _isInitializing. Were the flag left set, later calls would stay in the wait loop
    // above.
    std::exception_ptr failure;
    try {
        if (!QuorvaneChat::IsInitialized()) {
            engine::Task<bool> connect = QuorvaneChat::ConnectAsync();
            co_await connect;
        }
        engine::Task<void> personal = PersonalNotificationManager::InitializeAsync();
        co_await personal;
        engine::Task<std::string> myTeam = QuorvaneSocial::Team::TeamManager::GetMyTeamId();
        const std::string teamId = co_await myTeam;
        // With a joined manager for "a7" as _instance, "a7" returns it as it is and "b2" builds a
        // new one. An empty id gives null and leaves _instance in place.
        if (_instance && _instance->_teamId == teamId && _instance->_isInitialized) {
            result = _instance;
        } else if (_instance && !teamId.empty() && _instance->_teamId == teamId) {
            // The same team whose join has not gone through yet: join again rather than
            // put a second manager on the channel, which would answer every reconnection
            // and pass every member event to the team service a second time.
            const std::shared_ptr<TeamChatManager> current = _instance;
            // InitializeChannelAsync reports a failed join through events instead of throwing it,
            // so the manager is returned even if it is still not joined.
            engine::Task<void> join = current->InitializeChannelAsync();
            co_await join;
            result = current;
        } else if (teamId.empty()) {
            QuorvaneLog::Log(kTag, "Player is not in a team");
        } else {
            // A manager of another team is replaced, not disposed: it keeps its
            // subscriptions until the team service raises OnDispose.
            engine::Task<std::shared_ptr<TeamChatManager>> made = GetTeamChatAsync(teamId);
            std::shared_ptr<TeamChatManager> manager = co_await made;
            // Assigned only after creation has succeeded: if GetTeamChatAsync throws, the former
            // manager stays current.
            _instance = manager;
            result = manager;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QuorvaneLog::LogError(kTag, "Error in GetCurrentTeamChatAsync: " + MessageOf(failure), false);
        result.reset();
    }
    _isInitializing = false;
    co_return result;
}

// Logs a failure and rethrows it; GetCurrentTeamChatAsync then logs it as well and turns it into a
// null result.
engine::Task<std::shared_ptr<TeamChatManager>> TeamChatManager::GetTeamChatAsync(std::string teamId) {
    std::exception_ptr failure;
    try {
        auto manager = std::make_shared<TeamChatManager>(Passkey{}, teamId);
        // Subscribing uses shared_from_this, which throws bad_weak_ptr until make_shared has
        // finished, so the constructor cannot do it. Subscribing ahead of the join means events
        // that arrive while "connect" is awaited are already handled.
        manager->Start();
        engine::Task<void> join = manager->InitializeChannelAsync();
        co_await join;
        co_return manager;
    } catch (...) {
        failure = std::current_exception();
    }
    QuorvaneLog::LogError(kTag, "Error creating team chat manager: " + MessageOf(failure), false);
    std::rethrow_exception(failure);
}

// The initialisers depend on the declaration order of the members: _teamId is set before
// _channelId, and that before _chatContextKey. Team "a7" gives "team_a7" for both.
TeamChatManager::TeamChatManager(Passkey, std::string teamId)
    : _teamId(std::move(teamId)), _channelId("team_" + _teamId), _chatContextKey(_channelId) {
    const QuorvaneSocial::Model::Player player = QuorvaneSocial::Social::Instance().GetPlayer();
    // A missing id becomes an empty string, which makes RefreshJoinRequestsAsync stop before it
    // looks at any role.
    _socialId = player.socialId.value_or("");
}

void TeamChatManager::Start() {
    QuorvaneLog::Log(kTag, "Initializing team chat for team " + _teamId);
    SubscribeToEvents();
}

// --- subscriptions -------------------------------------------------------------------

// The handlers hold the manager: as long as it listens it lives.
void TeamChatManager::SubscribeToEvents() {
    // Dropping earlier subscriptions first keeps a repeated call from handling each event twice.
    UnsubscribeFromEvents();
    ChatClient* client = QuorvaneChat::Client();
    if (!client) throw platform::InvalidOperationException("The chat client is not initialised.");
    const std::shared_ptr<TeamChatManager> self = shared_from_this();
    _client = client;
    // UnsubscribeFromEvents removes these tokens by position, from [0] for the status to [5] for
    // deletions. A braced list is evaluated left to right, so the positions hold. Another event
    // needs a line in both methods and a new value in the size test there.
    _clientTokens = {
        client->ConnectionStatusChanged.Add(
            [self](ChatClient&, const ConnectionStatusEventArgs& args) { self->HandleConnectionStatusChanged(args); }),
        client->ErrorOccurred.Add([self](ChatClient&, const ErrorEventArgs& args) { self->HandleChatClientError(args); }),
        client->RequestDenied.Add(
            [self](ChatClient&, const RequestDeniedEventArgs& args) { self->HandleRequestDenied(args); }),
        client->MessageCreated.Add(
            [self](ChatClient&, const MessageCreatedEventArgs& args) { self->HandleMessageCreated(args); }),
        client->MessageUpdated.Add(
            [self](ChatClient&, const MessageUpdatedEventArgs& args) { self->HandleMessageUpdated(args); }),
        client->MessageDeleted.Add(
            [self](ChatClient&, const MessageDeletedEventArgs& args) { self->HandleMessageDeleted(args); }),
    };
    _facadeToken =
        QuorvaneChat::OnConnectionStatusChanged.Add([self](bool connected) { self->HandleQuorvaneChatConnectionStatus(connected); });
    _disposeToken = QuorvaneSocial::Team::TeamService::OnDispose().Add([self] { self->Dispose(); });
}

// Also works when nothing is subscribed, since a null _client and zero tokens skip the removals.
// SubscribeToEvents relies on this at the first start.
void TeamChatManager::UnsubscribeFromEvents() {
    // A client the chat no longer holds has gone with its handlers.
    if (_client && _client == QuorvaneChat::Client() && _clientTokens.size() == 6) {
        _client->ConnectionStatusChanged.Remove(_clientTokens[0]);
        _client->ErrorOccurred.Remove(_clientTokens[1]);
        _client->RequestDenied.Remove(_clientTokens[2]);
        _client->MessageCreated.Remove(_clientTokens[3]);
        _client->MessageUpdated.Remove(_clientTokens[4]);
        _client->MessageDeleted.Remove(_clientTokens[5]);
    }
    _client = nullptr;
    _clientTokens.clear();
    if (_facadeToken != 0) QuorvaneChat::OnConnectionStatusChanged.Remove(_facadeToken);
    if (_disposeToken != 0) QuorvaneSocial::Team::TeamService::OnDispose().Remove(_disposeToken);
    _facadeToken = 0;
    _disposeToken = 0;
}

// --- channel -------------------------------------------------------------------------

engine::Task<void> TeamChatManager::InitializeChannelAsync() {
    // The connected event and GetCurrentTeamChatAsync can both ask for a join. The second caller
    // returns at once without waiting for the first, so _isInitialized may still be false when it
    // continues.
    if (_isInitializingChannel) {
        Log("Channel initialization for " + _channelId + " already in progress.");
        co_return;
    }
    // Both tests are needed: the flag says that "connect" went through, the state says that the
    // socket is open now. Availability is raised again although nothing is sent.
    if (_isInitialized && QuorvaneChat::ConnectionState() == WebSocketState::Open) {
        Log("Channel " + _channelId + " already initialized and QuorvaneChat is open.");
        RaiseAvailable(true);
        co_return;
    }
    // Held in the coroutine frame so that the manager outlives the await even if Dispose drops the
    // handlers' references meanwhile.
    const std::shared_ptr<TeamChatManager> self = shared_from_this();
    _isInitializingChannel = true;
    std::exception_ptr failure;
    try {
        const WebSocketState state = QuorvaneChat::ConnectionState();
        if (state == WebSocketState::Open) {
            Log("Attempting to send 'connect' for channel: " + _channelId + ".");
            ChatClient* client = QuorvaneChat::Client();
            if (!client) throw platform::InvalidOperationException("The chat client is not initialised.");
            engine::Task<std::optional<AckPayloadWrapper>> send =
                client->SendMessageAsync(_channelId, "connect", nlohmann::ordered_json::object(), false);
            co_await send;
            // Dispose may have run while "connect" was awaited, and a disposed manager must not be
            // marked as initialised again.
            if (!_disposed) {
                _isInitialized = true;
                RaiseAvailable(true);
                Log("Channel 'connect' sent successfully for " + _channelId + ". Marked as initialized.");
            }
        } else {
            // A closed connection is reported to the host, not thrown. As the flag stays false,
            // the next connected event starts the join again.
            _isInitialized = false;
            RaiseAvailable(false);
            RaiseError("Connection Error", "Chat service not connected for channel initialization.");
            Log(fmt::format("Cannot initialize channel {0}, QuorvaneChat is not open. State: {1}", _channelId,
                            WebSocketStateName(state)));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::string message = MessageOf(failure);
        _isInitialized = false;
        RaiseAvailable(false);
        RaiseError("Initialization Error", "Failed to connect to chat channel " + _channelId + ". Reason: " + message);
        LogError("Failed to send 'connect' for channel " + _channelId + ": " + message);
    }
    // Success, closed connection and failure all end here. A flag left set would send each later
    // join into the early return at the top.
    _isInitializingChannel = false;
}

// Connected but not joined starts a join and raises nothing here, because InitializeChannelAsync
// raises the availability itself. Connected and joined raises true. Both disconnected cases raise
// false, and clearing the flag makes the next connection join anew.
void TeamChatManager::HandleQuorvaneChatConnectionStatus(bool isConnected) {
    if (_disposed) return;
    const std::string which = "TeamChatManager (channel: " + _channelId + ")";
    if (isConnected && !_isInitialized) {
        Log("QuorvaneChat connected. " + which + " is not initialized. Attempting to initialize channel.");
        engine::FireAndForget(InitializeChannelAsync(), _chatContextKey);  // keeps the manager alive
    } else if (isConnected) {
        Log("QuorvaneChat connected. " + which + " was already initialized.");
        RaiseAvailable(true);
    } else if (_isInitialized) {
        _isInitialized = false;
        RaiseAvailable(false);
        Log("QuorvaneChat disconnected. " + which + " marked as not initialized.");
    } else {
        RaiseAvailable(false);
        Log("QuorvaneChat disconnected. " + which + " was already not initialized.");
    }
}

// Starts no join; that is left to HandleQuorvaneChatConnectionStatus. When the socket opens before
// the channel is joined this raises false, since an open socket alone does not make the team chat
// available.
void TeamChatManager::HandleConnectionStatusChanged(const ConnectionStatusEventArgs& args) {
    if (_disposed) return;
    if (args.IsConnected) {
        RaiseAvailable(_isInitialized);
    } else {
        _isInitialized = false;
        RaiseAvailable(false);
    }
}

// There is no channel test, so each subscribed manager passes the same client error to its own
// listeners.
void TeamChatManager::HandleChatClientError(const ErrorEventArgs& args) { RaiseError(args.Title, args.Message); }

void TeamChatManager::HandleRequestDenied(const RequestDeniedEventArgs& args) {
    // The client is shared between channels: the manager of "team_a7" ignores a denial for
    // "team_b2".
    if (args.ChannelId != _channelId) return;
    RaiseError("Request Denied", args.DenialInfo.Reason.value_or(""));
}

// --- end -----------------------------------------------------------------------------

void TeamChatManager::Dispose() {
    // Unsubscribing destroys the handlers that hold the manager, and _instance may let go of it
    // too, so this pointer keeps the object valid until the method ends.
    const std::shared_ptr<TeamChatManager> self = shared_from_this();
    // A replaced manager is disposed by the same event and must not empty the slot of the current
    // one.
    if (_instance == self) _instance.reset();
    UnsubscribeFromEvents();
    _messages.clear();
    _helpedMessageIds.clear();
    _claimedMessageIds.clear();
    _isInitialized = false;
    // RefreshJoinRequestsAsync tests this flag after each of its awaits, so one that resumes later
    // leaves the emptied list alone.
    _disposed = true;
}

void TeamChatManager::ResetForTests() {
    // The handlers' shared pointers would otherwise keep the old manager alive and listening after
    // _instance is emptied.
    if (_instance) _instance->UnsubscribeFromEvents();
    _instance.reset();
    _isInitializing = false;
}

// --- helpers -------------------------------------------------------------------------

void TeamChatManager::RaiseAvailable(bool available) {
    if (!_disposed) OnChatAvailableStatusChanged.Raise(available);
}

void TeamChatManager::RaiseError(const std::string& title, const std::string& message) {
    if (!_disposed) OnChatError.Raise(title, message);
}

void TeamChatManager::RaiseMessage(const engine::StaticEvent<MessagePtr>& event, const MessagePtr& message) {
    if (!_disposed) event.Raise(message);
}

void TeamChatManager::Log(const std::string& message) const { QuorvaneLog::Log(_chatContextKey, message); }

void TeamChatManager::LogError(const std::string& message) const {
    QuorvaneLog::LogError(_chatContextKey, message, false);
}
