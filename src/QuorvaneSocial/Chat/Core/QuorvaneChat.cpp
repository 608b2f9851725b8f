/*
 * Holds the process-wide chat connection in static state: ConnectAsync builds the transport and
 * client on first use, signs the address, and waits under a time-out for the client's status
 * event. That same event starts the reconnection loop after a loss, and the loop calls
 * ConnectAsync for each attempt. The flags _isConnecting and _isAttemptingReconnection keep these
 * paths from overlapping, so the order in which they are set and cleared matters. ConnectAsync and
 * the loop can be suspended while ResetForTests runs, so they compare a saved _epoch before they
 * touch shared state again.
 */
#include "QuorvaneSocial/Chat/Core/QuorvaneChat.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Chat/Core/ChatWait.h"
#include "QuorvaneSocial/Chat/Core/NativeWebSocketClient.h"
#include "QuorvaneSocial/Chat/Util/JwtHelper.h"
#include "QuorvaneSocial/Core/ConnectionException.h"
#include "QuorvaneSocial/Network/SocialConst.h"
#include "QuorvaneSocial/Network/SocialConstDev.h"
#include "QuorvaneSocial/Social/Social.h"
#include "engine/Application.h"
#include "engine/Scheduler.h"
#include "platform/InvalidOperationException.h"
#include "platform/UrlEscape.h"

namespace {

constexpr const char* kTag = "QuorvaneChat";

void Log(const std::string& message) { QuorvaneLog::Log(kTag, message); }
void LogError(const std::string& message) { QuorvaneLog::LogError(kTag, message, false); }

const char* Bool(bool value) { return value ? "True" : "False"; }

// Keeps the social id and the token, which travel in the query, out of the log:
// "x/ws/qz?social_id=7" gives "x/ws/qz". Without a '?' the whole text is returned.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

// A missing client reads as Closed, so callers can ask before initialisation and after a cleanup.
WebSocketState QuorvaneChat::ConnectionState() {
    return _chatClientInstance ? _chatClientInstance->ConnectionState() : WebSocketState::Closed;
}

// Reports failure only through _isInitialized, which ConnectAsync reads after the call; exceptions
// derived from std::exception end in the catch below.
void QuorvaneChat::InitializeWebSocket() {
    Log("Initialize called");
    if (_isInitialized) {
        Log("Already initialized");
        return;
    }
    if (_isConnecting || _isAttemptingReconnection) {
        Log("Initialization, connection, or reconnection already in progress");
        return;
    }
    try {
        _explicitDisconnect = false;
        Log("Creating WebSocket client instance...");
        _nativeClientInstance = _transportFactory ? _transportFactory() : std::make_shared<NativeWebSocketClient>();
        if (!_nativeClientInstance) throw std::runtime_error("no websocket client was made");
        _nativeClientInstance->OnError.Add([](const std::string& error) { LogError("Native WebSocket error: " + error); });
        Log("Creating ChatClient instance...");
        _chatClientInstance = std::make_shared<ChatClient>(_nativeClientInstance);
        // The tokens are kept because CleanupResources needs them to remove these two handlers.
        _clientSubscriptions[0] = _chatClientInstance->ConnectionStatusChanged.Add(&HandleChatClientConnectionStatusChanged);
        _clientSubscriptions[1] = _chatClientInstance->ErrorOccurred.Add(&HandleChatClientError);
        _isInitialized = true;
        Log("Initialized successfully");
    } catch (const std::exception& e) {
        LogError(std::string("Initialization failed: ") + e.what());
        CleanupResources();
    }
}

void QuorvaneChat::CleanupResources() {
    Log("Cleaning up resources");
    if (_chatClientInstance) {
        // The handlers go before Dispose, so a status change raised while disposing cannot reach
        // them and start a reconnection loop.
        _chatClientInstance->ConnectionStatusChanged.Remove(_clientSubscriptions[0]);
        _chatClientInstance->ErrorOccurred.Remove(_clientSubscriptions[1]);
        _chatClientInstance->Dispose();
        _chatClientInstance.reset();
    }
    _nativeClientInstance.reset();
    _isInitialized = false;
}

std::string QuorvaneChat::GetChatUrl() {
    // Any environment other than Production gets the development address.
    if (QuorvaneSocial::Social::Instance().SocialConfig().quorvaneEnvironment ==
        QuorvaneSocial::QuorvaneEnvironment::Production) {
        return QuorvaneSocial::SocialConst::ChatEp();
    }
    return QuorvaneSocial::SocialConstDev::ChatEp();
}

// Returns false at once when another connect is running, without waiting for its outcome, so false
// does not prove that the chat stays closed.
engine::Task<bool> QuorvaneChat::ConnectAsync() {
    Log("ConnectAsync called");
    if (!_isInitialized) {
        Log("ConnectAsync: Not initialized, initializing now");
        InitializeWebSocket();
        if (!_isInitialized) {
            LogError("ConnectAsync: Initialization failed");
            co_return false;
        }
    }
    _explicitDisconnect = false;
    // A call made outside a reconnection starts the count afresh. The loop's own call arrives with
    // the flag set and must skip this, or the count would return to 0 on each attempt and never
    // reach the maximum.
    if (!_isAttemptingReconnection) {
        if (_reconnectionCts) _reconnectionCts->Cancel();
        _reconnectionAttempts = 0;
    }
    if (_isConnecting) {
        Log("ConnectAsync: Connection already in progress.");
        co_return false;
    }
    if (ConnectionState() == WebSocketState::Open) {
        Log("ConnectAsync: Already connected.");
        co_return true;
    }
    // Nothing suspends between the check above and this line, so two callers on the main thread
    // cannot both get past it.
    _isConnecting = true;
    _lossSkippedDuringConnect = false;
    if (_connectionCts) _connectionCts->Cancel();
    _connectionCts.emplace();
    // The local copies of the source, the epoch and the client outlive the waits below, even when
    // ResetForTests empties the static members meanwhile.
    const engine::CancellationTokenSource connectionCts = *_connectionCts;
    const std::uint64_t epoch = _epoch;
    const std::shared_ptr<ChatClient> client = _chatClientInstance;

    bool result = false;
    engine::CancellationTokenSource timeoutCts;
    // Tells a time-out from other cancellations, which arrive as the same exception type. It is
    // shared with the timer callback, which may outlive this coroutine's frame.
    auto timedOut = std::make_shared<bool>(false);
    std::uint64_t timer = 0;
    std::string failure;
    bool failed = false;
    try {
        const QuorvaneSocial::Model::Player player = QuorvaneSocial::Social::Instance().GetPlayer();
        if (!player.socialId || player.socialId->empty()) {
            LogError("ConnectAsync: Player social ID is empty.");
            throw platform::InvalidOperationException("Player social ID is empty for ConnectAsync.");
        }
        const std::string socialId = *player.socialId;
        QuorvaneCore* core = QuorvaneCore::Instance;
        if (!core) throw platform::InvalidOperationException("QuorvaneCore is missing: the chat token needs its ids");
        const std::string token =
            QuorvaneSocial::Chat::Util::JwtHelper::GenerateJwtToken(core->userId, core->gameID, core->gameSecret);
        // The social id goes into the query escaped, so it cannot add parameters.
        const std::string url =
            GetChatUrl() + "/ws/qz?social_id=" + platform::EscapeQueryValue(socialId) + "&token=" + token;
        Log("Connecting to WebSocket: " + WithoutQuery(url));

        // Without an application there is no time limit, and timer stays 0, which the end of this
        // method takes as nothing to cancel.
        if (engine::Application* app = engine::Application::Current()) {
            timer = app->GetScheduler().AddTimer(ConnectTimeoutSeconds, engine::TimeKind::Scaled,
                                                 [timeoutCts, timedOut]() mutable {
                                                     *timedOut = true;
                                                     // The flag is set before this call, so the catch
                                                     // reads it correctly even if Cancel resumes the
                                                     // waiting coroutine at once.
                                                     timeoutCts.Cancel();
                                                 });
        }
        const engine::CancellationTokenSource linked =
            engine::CancellationTokenSource::CreateLinkedTokenSource(connectionCts.Token(), timeoutCts.Token());
        engine::Task<void> connect = ConnectInternalAsync(client, url, token);
        const engine::CancellationToken linkedToken = linked.Token();
        engine::Task<void> wait = QuorvaneSocial::Chat::Core::WaitWithToken(connect, linkedToken);
        co_await wait;
        if (epoch != _epoch) co_return false;
        // The state is read again because the connection may have been lost between the client's
        // report and this point.
        if (ConnectionState() == WebSocketState::Open) {
            Log("ConnectAsync: Connection successful.");
            // Set before the announcement, so a failed or timed-out announcement is logged but the
            // method still returns true. The announcement shares the connect's time limit through
            // linkedToken.
            result = true;
            engine::Task<std::optional<AckPayloadWrapper>> announce = client->SendMessageAsync(
                "player_" + socialId, "connect", nlohmann::ordered_json::object(), false, linkedToken);
            co_await announce;
        } else {
            LogError(fmt::format("ConnectAsync: ConnectInternalAsync completed but state is {0}.",
                                 WebSocketStateName(ConnectionState())));
        }
    } catch (const engine::OperationCanceledException& e) {
        failed = true;
        // Tested first, so when both sources were cancelled the time-out is what gets reported.
        if (*timedOut) {
            failure = "ConnectAsync: Connection attempt timed out.";
        } else if (connectionCts.IsCancellationRequested()) {
            // An empty text keeps the error log below quiet, since a cancellation through
            // _connectionCts is deliberate.
            failure = "";
            Log("ConnectAsync: Connection attempt cancelled by system/caller.");
        } else {
            failure = std::string("ConnectAsync: Connection attempt cancelled: ") + e.what();
        }
    } catch (const std::exception& e) {
        failed = true;
        failure = std::string("ConnectAsync: Error during connection attempt: ") + e.what() + " - (no stack trace)";
    }
    // After a reset the flags belong to a newer run, so nothing below may change them.
    if (epoch != _epoch) co_return false;
    if (failed && !failure.empty()) LogError(failure);
    if (timer != 0) {
        if (engine::Application* app = engine::Application::Current()) app->GetScheduler().CancelTimer(timer);
    }
    // Must be cleared before StartLoopAfterLoss, because the loop stops at its first check while a
    // connect is marked as running.
    _isConnecting = false;
    if (_lossSkippedDuringConnect) {
        _lossSkippedDuringConnect = false;
        // Example: the connection opens, then drops while the announcement is pending. The status
        // handler only noted the loss, so the loop starts here, unless the connection is open
        // again.
        if (_isInitialized && ConnectionState() != WebSocketState::Open && !_explicitDisconnect &&
            !_isAttemptingReconnection) {
            StartLoopAfterLoss();
        }
    }
    co_return result;
}

// Completes only when the client's connect call has returned and its status event has reported
// true; otherwise it throws. The parameters are taken by value so that the coroutine owns them
// across its suspensions.
engine::Task<void> QuorvaneChat::ConnectInternalAsync(std::shared_ptr<ChatClient> client, std::string url,
                                                      std::string authToken) {
    engine::TaskCompletionSource<bool> opened;
    auto reason = std::make_shared<std::string>();
    // The callback must know its own token, which Add returns only after the callback is built,
    // hence the shared slot. Zero means already removed. Subscribing before the connect call keeps
    // a report raised during that call from being missed.
    auto handler = std::make_shared<std::uint64_t>(0);
    *handler = client->ConnectionStatusChanged.Add(
        [opened, reason, handler](ChatClient& sender, const ConnectionStatusEventArgs& args) mutable {
            sender.ConnectionStatusChanged.Remove(*handler);
            *handler = 0;
            *reason = args.Reason;
            opened.TrySetResult(args.IsConnected);
        });
    std::exception_ptr failure;
    try {
        engine::Task<void> connect = client->ConnectAsync(std::move(url), std::move(authToken));
        co_await connect;
        engine::Task<bool> reported = opened.Task();
        const bool connected = co_await reported;
        if (!connected) {
            throw QuorvaneSocial::Core::ConnectionException(fmt::format(
                "ConnectInternalAsync: WebSocket connection failed. Reason from ChatClient: {0}", *reason));
        }
        Log("ConnectInternalAsync: Connection reported as successful by ChatClient.");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Still set when the connect failed before any report; left in place, the callback would stay
    // subscribed and answer a later attempt's event.
    if (*handler != 0) {
        client->ConnectionStatusChanged.Remove(*handler);
        *handler = 0;
    }
    // Rethrown here only to read its text. An exception not derived from std::exception leaves
    // this block straight to the caller, unlogged; others are rethrown below with their type
    // intact.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        LogError(std::string("ConnectInternalAsync: Exception: ") + e.what());
    }
    std::rethrow_exception(failure);
}

// Only logs: reconnection depends on the status event alone, so an error without a status change
// starts no loop.
void QuorvaneChat::HandleChatClientError(ChatClient&, const ErrorEventArgs& args) {
    LogError(fmt::format("ChatClient Error: {0} - {1}. Current State: {2}", args.Title, args.Message,
                         WebSocketStateName(ConnectionState())));
}

void QuorvaneChat::HandleChatClientConnectionStatusChanged(ChatClient&, const ConnectionStatusEventArgs& args) {
    Log(fmt::format(
        "HandleChatClientConnectionStatusChanged: IsConnected={0}, Reason='{1}'. Current State: {2}, ExplicitDisconnect: {3}",
        Bool(args.IsConnected), args.Reason, WebSocketStateName(ConnectionState()), Bool(_explicitDisconnect)));
    // Raised before the flags change, so a listener told of a successful reconnection can still
    // read IsAttemptingReconnection() as true.
    OnConnectionStatusChanged.Raise(args.IsConnected);
    if (args.IsConnected) {
        _isAttemptingReconnection = false;
        _reconnectionAttempts = 0;
        _lossSkippedDuringConnect = false;
        // Ends a loop that is still waiting for its next attempt, as the connection is already
        // back.
        if (_reconnectionCts) _reconnectionCts->Cancel();
        Log("Connection established. Reconnection process reset.");
        return;
    }
    if (_isInitialized && !_isConnecting && !_isAttemptingReconnection && !_explicitDisconnect) {
        StartLoopAfterLoss();
        return;
    }
    // A loop started now would stop on _isConnecting, so the loss is noted and ConnectAsync acts
    // on it when it finishes.
    if (_isInitialized && _isConnecting && !_isAttemptingReconnection && !_explicitDisconnect) {
        _lossSkippedDuringConnect = true;
    }
    Log(fmt::format("Skipping reconnection. Initialized={0}, Connecting={1}, AttemptingRec={2}, ExplicitDisc={3}",
                    Bool(_isInitialized), Bool(_isConnecting), Bool(_isAttemptingReconnection),
                    Bool(_explicitDisconnect)));
}

void QuorvaneChat::StartLoopAfterLoss() {
    Log("Connection lost. Initiating reconnection process due to ChatClient status change.");
    _reconnectionAttempts = 0;
    // Set before the loop is launched, so a further loss sees a reconnection under way and starts
    // no second one.
    _isAttemptingReconnection = true;
    StartReconnectionLoop();
}

void QuorvaneChat::StartReconnectionLoop() { engine::FireAndForget(StartReconnectionLoopAsync(), kTag); }

engine::Task<void> QuorvaneChat::StartReconnectionLoopAsync() {
    // Cancels the previous loop's token so that an older loop does not go on beside this one.
    if (_reconnectionCts) _reconnectionCts->Cancel();
    _reconnectionCts.emplace();
    const engine::CancellationToken token = _reconnectionCts->Token();
    const std::uint64_t generation = ++_loopGeneration;
    const std::uint64_t epoch = _epoch;
    Log("Starting Reconnection Loop.");
    try {
        while (_reconnectionAttempts < MaxReconnectionAttempts && !token.IsCancellationRequested()) {
            const bool open = ConnectionState() == WebSocketState::Open;
            // A running connect makes the loop step aside; if that connect comes from outside the
            // loop, its result goes to its own caller.
            if (open || _explicitDisconnect || _isConnecting) {
                Log(fmt::format("Reconnection loop stopping: Open={0}, ExplicitDisconnect={1}, IsConnecting={2}",
                                Bool(open), Bool(_explicitDisconnect), Bool(_isConnecting)));
                break;
            }
            const int attempt = ++_reconnectionAttempts;
            // Doubles the wait each time up to the cap: attempts 1 to 5 wait 2000, 4000, 8000,
            // 16000 and 30000 ms, the last cut from 32000.
            const int waitMs = std::min(ReconnectionBaseDelayMs << (attempt - 1), ReconnectionMaxDelayMs);
            Log(fmt::format("Reconnection attempt {0}/{1}. Waiting {2}ms.", attempt, MaxReconnectionAttempts, waitMs));
            engine::Task<void> wait = engine::Delay(waitMs / 1000.0, token);
            co_await wait;
            if (epoch != _epoch) co_return;
            const bool openNow = ConnectionState() == WebSocketState::Open;
            // Checked again because another caller may have connected, or begun to, during the
            // wait.
            if (token.IsCancellationRequested() || openNow || _explicitDisconnect || _isConnecting) {
                Log(fmt::format(
                    "Reconnection loop stopping after delay: Cancelled={0}, Open={1}, ExplicitDisconnect={2}, IsConnecting={3}",
                    Bool(token.IsCancellationRequested()), Bool(openNow), Bool(_explicitDisconnect),
                    Bool(_isConnecting)));
                break;
            }
            Log(fmt::format("Reconnection Loop: Attempting ConnectAsync (attempt {0}).", attempt));
            // Runs with _isAttemptingReconnection set, so the attempt count survives the call. A
            // false result leads to the next, longer wait.
            engine::Task<bool> attemptTask = ConnectAsync();
            const bool connected = co_await attemptTask;
            if (epoch != _epoch) co_return;
            if (connected) {
                Log("Reconnection Loop: ConnectAsync reported success.");
                break;
            }
            Log(fmt::format("Reconnection Loop: ConnectAsync attempt {0} failed.", attempt));
        }
    } catch (const engine::OperationCanceledException&) {
        Log("Reconnection delay task was cancelled.");
    } catch (const std::exception& e) {
        LogError(std::string("Error in reconnection loop: ") + e.what());
    }
    // A newer loop may have started before this one ends, for instance when a reconnection opens
    // and drops again during its announcement. The flag then belongs to the newer loop and must
    // stay set.
    if (epoch != _epoch || generation != _loopGeneration) co_return;
    _isAttemptingReconnection = false;
    // Not reached by a successful fifth attempt, since the status handler has by then put the
    // count back to 0.
    if (_reconnectionAttempts >= MaxReconnectionAttempts) {
        LogError("Max reconnection attempts reached. Stopping reconnection process.");
    }
}

void QuorvaneChat::SetTransportFactoryForTests(TransportFactory factory) { _transportFactory = std::move(factory); }

void QuorvaneChat::ResetForTests() {
    // Comes before the cancellations, so coroutines they wake already see a different epoch and
    // leave the cleared state alone.
    ++_epoch;
    if (_connectionCts) _connectionCts->Cancel();
    if (_reconnectionCts) _reconnectionCts->Cancel();
    CleanupResources();
    _isConnecting = false;
    _connectionCts.reset();
    _isAttemptingReconnection = false;
    _reconnectionAttempts = 0;
    _reconnectionCts.reset();
    _explicitDisconnect = false;
    _lossSkippedDuringConnect = false;
    _transportFactory = {};
    OnConnectionStatusChanged.Clear();
}
