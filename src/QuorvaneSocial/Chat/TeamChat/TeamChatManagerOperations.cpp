// What a host screen asks of the team chat: the five sends, each acknowledged by the
// server, and the history.

#include <algorithm>
#include <exception>
#include <set>
#include <string_view>
#include <utility>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Chat/Core/ChatWait.h"
#include "QuorvaneSocial/Chat/Core/QuorvaneChat.h"
#include "QuorvaneSocial/Chat/Model/ChatWireType.h"
#include "QuorvaneSocial/Chat/Model/Message/HelpMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/RewardMessage.h"
#include "QuorvaneSocial/Chat/Model/Payload/ClaimRewardPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/GrantRewardPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/HistoryRequestedPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/NewMessagePayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/RequestHelpPayload.h"
#include "QuorvaneSocial/Chat/Model/Payload/SendHelpPayload.h"
#include "QuorvaneSocial/Chat/TeamChat/TeamChatManager.h"
#include "QuorvaneSocial/Chat/Util/ChatText.h"
#include "QuorvaneSocial/Core/ExceptionCause.h"
#include "engine/Application.h"
#include "engine/Scheduler.h"
#include "platform/Guid.h"
#include "platform/InvalidOperationException.h"

namespace {

constexpr const char* kTag = "TeamChatManager";

std::string MessageOf(const std::exception_ptr& failure) {
    return QuorvaneSocial::Core::ExceptionCause::MessageOf(failure);
}

// An exception_ptr can't be inspected directly, so it is rethrown here to learn its type. It must
// not be null: std::rethrow_exception has no defined result for that, and the callers test failure
// first.
bool IsCancellation(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const engine::OperationCanceledException&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// What tells one send from another.
struct TeamChatManager::SendTexts {
    // The local follow-up once the server has acknowledged. None leaves the messages as they are,
    // while Helped and Claimed record the target id and update the message if it is loaded.
    enum class Effect { None, Helped, Claimed };
    const char* operation;
    std::string_view type;
    const char* missingAcknowledgement;
    const char* failurePrefix;
    Effect effect = Effect::None;
};

engine::Task<void> TeamChatManager::SendTextMessageAsync(std::optional<std::string> text,
                                                         engine::CancellationToken cancellationToken) {
    // Static because SendAsync is a coroutine that takes the texts by reference and reads them
    // again after its await, when this function has already returned.
    static const SendTexts texts{"SendTextMessageAsync", ChatWireType::NewMessage,
                                 "Failed to receive acknowledgment from server", "Failed to send message. Reason: "};
    std::optional<std::string> refusal;
    // Tested before text is moved into the payload. A refusal is only noted here and SendAsync
    // raises it, so a text of two spaces ends as an "Input Error" event and a task that completes
    // normally.
    if (ChatText::IsNullOrWhiteSpace(text)) refusal = "Message cannot be empty";
    NewMessagePayload payload;
    payload.Body = std::move(text);
    return SendAsync(texts, std::move(refusal), payload.ToJson(), std::move(cancellationToken), std::nullopt);
}

engine::Task<void> TeamChatManager::RequestHelpAsync(int requested, engine::CancellationToken cancellationToken) {
    static const SendTexts texts{"RequestHelpAsync", ChatWireType::RequestHelp,
                                 "Failed to receive acknowledgment for help request",
                                 "Failed to send help request. Reason: "};
    std::optional<std::string> refusal;
    // 0 and negative amounts are refused, 1 is the least that goes out.
    if (requested <= 0) refusal = "Help request amount must be positive";
    RequestHelpPayload payload;
    payload.Requested = requested;
    return SendAsync(texts, std::move(refusal), payload.ToJson(), std::move(cancellationToken), std::nullopt);
}

engine::Task<void> TeamChatManager::GrantRewardAsync(int maxReceiver, std::optional<std::string> rewardId,
                                                     engine::CancellationToken cancellationToken) {
    static const SendTexts texts{"GrantRewardAsync", ChatWireType::GrantReward,
                                 "Failed to receive acknowledgment for send reward",
                                 "Failed to grant reward request. Reason: "};
    std::optional<std::string> refusal;
    if (maxReceiver <= 0) refusal = "Reward max receiver amount must be positive";
    GrantRewardPayload payload;
    payload.MaxReceiver = maxReceiver;
    // Passed on as it came: an absent or empty reward id is not refused here, unlike the target
    // ids of the help and claim sends.
    payload.RewardId = std::move(rewardId);
    return SendAsync(texts, std::move(refusal), payload.ToJson(), std::move(cancellationToken), std::nullopt);
}

engine::Task<void> TeamChatManager::SendHelpAsync(std::optional<std::string> targetMessageId,
                                                  engine::CancellationToken cancellationToken) {
    static const SendTexts texts{"SendHelpAsync", ChatWireType::SendHelp, "Failed to receive acknowledgment for help",
                                 "Failed to send help. Reason: ", SendTexts::Effect::Helped};
    std::optional<std::string> refusal;
    // Only an absent or empty id is refused. One made of spaces passes, where SendTextMessageAsync
    // would refuse such a text.
    if (!targetMessageId || targetMessageId->empty()) refusal = "Target message ID is required";
    SendHelpPayload payload;
    // Copied, not moved, because the id is needed twice: in the payload, and as the target that
    // SendAsync looks up after the acknowledgement.
    payload.TargetMessageId = targetMessageId;
    return SendAsync(texts, std::move(refusal), payload.ToJson(), std::move(cancellationToken),
                     std::move(targetMessageId));
}

engine::Task<void> TeamChatManager::ClaimRewardAsync(std::optional<std::string> targetMessageId,
                                                     engine::CancellationToken cancellationToken) {
    static const SendTexts texts{"ClaimRewardAsync", ChatWireType::ClaimReward,
                                 "Failed to receive acknowledgment for reward claim", "Failed to claim reward. Reason: ",
                                 SendTexts::Effect::Claimed};
    std::optional<std::string> refusal;
    if (!targetMessageId || targetMessageId->empty()) refusal = "Target message ID is required";
    ClaimRewardPayload payload;
    payload.TargetMessageId = targetMessageId;
    return SendAsync(texts, std::move(refusal), payload.ToJson(), std::move(cancellationToken),
                     std::move(targetMessageId));
}

// The common path of the five sends: refusal, connection check, send, acknowledgement, then the
// local effect. Cancellation is the one failure of the send that reaches the caller as an
// exception; the others go to RaiseError and the task completes normally, so its completion alone
// doesn't prove delivery.
engine::Task<void> TeamChatManager::SendAsync(const SendTexts& texts, std::optional<std::string> refusal,
                                              nlohmann::ordered_json payload,
                                              engine::CancellationToken cancellationToken,
                                              std::optional<std::string> target) {
    // Comes before the connection check, so an invalid request made while offline raises "Input
    // Error" and not "Connection Error".
    if (refusal) {
        RaiseError("Input Error", *refusal);
        co_return;
    }
    if (!_isInitialized || QuorvaneChat::ConnectionState() != WebSocketState::Open) {
        RaiseError("Connection Error", "Not connected to chat");
        co_return;
    }
    // Keeps the manager alive across the await, since the code after it uses members. The manager
    // must already be owned by a shared_ptr for this to work.
    const std::shared_ptr<TeamChatManager> self = shared_from_this();
    std::exception_ptr failure;
    try {
        ChatClient* client = QuorvaneChat::Client();
        if (!client) throw platform::InvalidOperationException("The chat client is not initialised.");
        engine::Task<std::optional<AckPayloadWrapper>> send = client->SendMessageAsync(
            _channelId, std::string(texts.type), std::move(payload), true, cancellationToken);
        const std::optional<AckPayloadWrapper> ack = co_await send;
        // Without an acknowledgement nothing is marked as helped or claimed.
        if (!ack) {
            RaiseError("Send Error", texts.missingAcknowledgement);
            co_return;
        }
        // _disposed is read after the await because it may have changed meanwhile. The target test
        // guards the dereferences below.
        if (_disposed || texts.effect == SendTexts::Effect::None || !target) co_return;
        // target holds a value here, so a message without an ID never matches.
        const auto first = std::find_if(_messages.begin(), _messages.end(),
                                        [&](const MessagePtr& message) { return message->ID == target; });
        if (texts.effect == SendTexts::Effect::Helped) {
            // Recorded even when the message isn't loaded. If help goes to "m7" before its page
            // arrives, GetHistoryAsync later finds "m7" in this set and marks the message as
            // helped.
            _helpedMessageIds.insert(*target);
            // Null when the message isn't loaded or is of another kind; then only the id is kept.
            const auto help = first == _messages.end() ? nullptr : std::dynamic_pointer_cast<HelpMessage>(*first);
            if (help) {
                help->Help();
                // Raised after the message has changed, so that listeners read the new state.
                RaiseMessage(OnMessageUpdate, help);
            }
        } else {
            _claimedMessageIds.insert(*target);
            const auto reward = first == _messages.end() ? nullptr : std::dynamic_pointer_cast<RewardMessage>(*first);
            if (reward) {
                reward->Claim();
                RaiseMessage(OnMessageUpdate, reward);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Rethrown so that an awaiting caller can tell its own cancellation from a failed send, and no
    // error event is raised for it.
    if (IsCancellation(failure)) {
        QuorvaneLog::Log(kTag, std::string(texts.operation) + " canceled: " + MessageOf(failure));
        std::rethrow_exception(failure);
    }
    RaiseError("Send Error", texts.failurePrefix + MessageOf(failure));
}

// Requests a page, waits for it on the client's event, appends the join requests and merges what
// is new into _messages. The result is the whole page plus the join requests, including entries
// _messages already had. It is empty when offline, when a load is already running or after a
// failure; cancellation and timeout throw.
engine::Task<TeamChatManager::MessageList> TeamChatManager::GetHistoryAsync(int limit,
                                                                            std::optional<std::string> fromMessageId,
                                                                            engine::CancellationToken cancellationToken) {
    if (!_isInitialized || QuorvaneChat::ConnectionState() != WebSocketState::Open) {
        RaiseError("Connection Error", "Not connected to chat");
        co_return MessageList{};
    }
    // One load at a time: with no request id on the page, two overlapping calls would both settle
    // on the same one. The second call gets an empty list and no error event.
    if (_isLoadingHistory) co_return MessageList{};
    const std::shared_ptr<TeamChatManager> self = shared_from_this();
    // Reset after the try block for success and failure alike. A return added inside that block
    // would skip the reset and turn every later call away.
    _isLoadingHistory = true;
    engine::TaskCompletionSource<MessageList> page;
    const std::string requestId = platform::NewGuid();
    ChatClient* client = QuorvaneChat::Client();
    // 0 stands for not registered, here and for the timer; the cleanup relies on it.
    std::uint64_t handler = 0;
    std::uint64_t timer = 0;
    MessageList history;
    std::exception_ptr failure;
    try {
        if (!client) throw platform::InvalidOperationException("The chat client is not initialised.");
        // The page carries no request id: the first page of this channel answers.
        const std::weak_ptr<TeamChatManager> weak = self;
        // Added before the request is sent, so that a quick page isn't missed. The weak pointer
        // keeps the subscription from holding the manager alive.
        handler = client->HistoryReceived.Add([weak, page](ChatClient&, const HistoryReceivedEventArgs& args) mutable {
            const std::shared_ptr<TeamChatManager> manager = weak.lock();
            if (!manager || args.ChannelId != manager->_channelId) return;
            try {
                MessageList messages;
                for (const MessageContentPayload& payload : args.History.Messages) {
                    // Left out of the page, as the join requests come from
                    // GetJoinRequestsInParallel and are appended below.
                    if (ChatWireType::Is(payload.PayloadType, ChatWireType::JoinRequest)) continue;
                    if (MessagePtr message = manager->ConvertPayloadToChatMessage(payload)) messages.push_back(message);
                }
                page.TrySetResult(std::move(messages));
            } catch (...) {
                // Ends the wait at once with the conversion error instead of letting it run into
                // the timeout.
                page.TrySetException(std::current_exception());
            }
        });

        HistoryRequestedPayload request;
        request.FromMessageId = std::move(fromMessageId);
        request.Limit = limit;
        request.RequestId = requestId;
        engine::Task<std::optional<AckPayloadWrapper>> send =
            client->SendMessageAsync(_channelId, std::string(ChatWireType::HistoryRequested), request.ToJson(), false);
        // Created before the send is awaited but awaited only after the page. If it fails, the
        // call takes the failure path before anything is merged.
        engine::Task<MessageList> joinRequests = GetJoinRequestsInParallel();
        co_await send;

        // Scaled frame time, like the acknowledgement waits: a paused game holds it.
        engine::CancellationTokenSource linked =
            engine::CancellationTokenSource::CreateLinkedTokenSource(cancellationToken, engine::CancellationToken{});
        // The timeout counts from the completed send. Without an application there is no timer,
        // and only the page or the caller's token ends the wait.
        if (engine::Application* app = engine::Application::Current()) {
            timer = app->GetScheduler().AddTimer(HistoryTimeoutSeconds, engine::TimeKind::Scaled,
                                                 [linked]() mutable { linked.Cancel(); });
        }
        try {
            const engine::CancellationToken linkedToken = linked.Token();
            engine::Task<MessageList> wait = QuorvaneSocial::Chat::Core::WaitWithToken(page.Task(), linkedToken);
            MessageList received = co_await wait;
            history = std::move(received);
        } catch (const engine::OperationCanceledException&) {
            QuorvaneLog::Log(kTag, "History request timed out");
            throw;
        }

        const MessageList entries = co_await joinRequests;
        history.insert(history.end(), entries.begin(), entries.end());
        if (!_disposed) {
            std::set<std::string> known;
            for (const MessagePtr& message : _messages) known.insert(message->ID.value_or(""));
            for (const MessagePtr& message : history) {
                // Skips what is already loaded and repeats within the page: with m1 and m2 loaded,
                // a page of m2 and m3 adds only m3. Absent IDs share the key "".
                if (!known.insert(message->ID.value_or("")).second) continue;
                if (auto help = std::dynamic_pointer_cast<HelpMessage>(message)) {
                    // Restores the mark from the ids SendAsync recorded, as does the claimed
                    // branch.
                    if (message->ID && _helpedMessageIds.count(*message->ID) > 0) help->IsHelpedByMe = true;
                } else if (auto reward = std::dynamic_pointer_cast<RewardMessage>(message)) {
                    if (message->ID && _claimedMessageIds.count(*message->ID) > 0) reward->IsClaimedByMe = true;
                }
                _messages.push_back(message);
            }
            SortJoinRequests();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleanup runs before the outcome is examined, so a failed or cancelled load also releases its
    // timer and handler.
    if (timer != 0) {
        if (engine::Application* app = engine::Application::Current()) app->GetScheduler().CancelTimer(timer);
    }
    // The handler goes with its client when the chat holds another.
    if (handler != 0 && client && client == QuorvaneChat::Client()) client->HistoryReceived.Remove(handler);
    _isLoadingHistory = false;
    if (!failure) co_return history;
    if (IsCancellation(failure)) {
        QuorvaneLog::Log(kTag, "History request canceled: " + MessageOf(failure));
        std::rethrow_exception(failure);
    }
    RaiseError("History Error", "Failed to get message history: " + MessageOf(failure));
    co_return MessageList{};
}
