#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuorvaneSocial/Chat/Core/ChatClient.h"
#include "QuorvaneSocial/Chat/Model/Message/ChatMessage.h"
#include "QuorvaneSocial/Team/TeamMember.h"
#include "engine/CancellationToken.h"
#include "engine/StaticEvent.h"
#include "engine/Task.h"

// The chat of the player's team as a host screen sees it: one manager per team channel
// ("team_" + team id) on the shared chat connection, the current one kept statically.
// It joins its channel whenever the connection opens, keeps the channel's message list
// (ordered by message id, with the join requests that co-leaders and leaders see at the
// end), sends with acknowledgements and loads the history. Problems reach the host
// through OnChatError(title, message); only cancellations are passed on as failures.
// Log lines go under "TeamChatManager" or under the channel name.
//
// Lifetime: a manager lives as long as it is subscribed, that is until the team service
// raises OnDispose (a manager replaced by one of another team stays subscribed until
// then), and routines it started unawaited keep it alive. Once disposed it raises no
// event and changes no list, whatever is still running. Main thread only.
class TeamChatManager : public std::enable_shared_from_this<TeamChatManager> {
    struct Passkey {};

public:
    using MessagePtr = std::shared_ptr<ChatMessage>;
    using MessageList = std::vector<MessagePtr>;

    static constexpr double HistoryTimeoutSeconds = 10.0;

    // The manager of the player's team, joined to its channel when the chat is open;
    // null when the player is in no team or anything failed (logged). Never fails. Calls
    // run one at a time: a call waits until the running one has finished.
    static engine::Task<std::shared_ptr<TeamChatManager>> GetCurrentTeamChatAsync();

    engine::StaticEvent<MessagePtr> OnNewMessage;
    engine::StaticEvent<MessagePtr> OnMessageUpdate;
    engine::StaticEvent<MessagePtr> OnMessageDelete;
    engine::StaticEvent<bool> OnChatAvailableStatusChanged;
    // (title, message)
    engine::StaticEvent<const std::string&, const std::string&> OnChatError;

    // The sends wait up to 10 s for the server's acknowledgement. A refused argument, a
    // closed chat, a missing acknowledgement and a failure become one OnChatError; a
    // cancellation fails the task with OperationCanceledException.
    engine::Task<void> SendTextMessageAsync(std::optional<std::string> text,
                                            engine::CancellationToken cancellationToken = {});
    engine::Task<void> RequestHelpAsync(int requested, engine::CancellationToken cancellationToken = {});
    // Any reward id is accepted; an absent one is left off the wire.
    engine::Task<void> GrantRewardAsync(int maxReceiver, std::optional<std::string> rewardId,
                                        engine::CancellationToken cancellationToken = {});
    engine::Task<void> SendHelpAsync(std::optional<std::string> targetMessageId,
                                     engine::CancellationToken cancellationToken = {});
    engine::Task<void> ClaimRewardAsync(std::optional<std::string> targetMessageId,
                                        engine::CancellationToken cancellationToken = {});
    // One page of the channel as the server sent it, then (for co-leaders and leaders) an
    // entry per pending join request; unseen messages join the list without OnNewMessage.
    // An empty list when the chat is closed, a load is running or the load failed; no
    // page within 10 s of scaled time fails with OperationCanceledException.
    engine::Task<MessageList> GetHistoryAsync(int limit = 100, std::optional<std::string> fromMessageId = "",
                                              engine::CancellationToken cancellationToken = {});

    // What the manager holds now.
    const MessageList& Messages() const { return _messages; }
    const std::string& TeamId() const { return _teamId; }
    const std::string& ChannelId() const { return _channelId; }
    // The channel's "connect" went out on the current connection.
    bool IsInitialized() const { return _isInitialized; }
    bool IsDisposed() const { return _disposed; }

    // For tests and hosts: the current manager.
    static std::shared_ptr<TeamChatManager> Instance() { return _instance; }
    // Test only: no current manager, no start running; the current one is unsubscribed
    // without disposing.
    static void ResetForTests();

    TeamChatManager(Passkey, std::string teamId);
    TeamChatManager(const TeamChatManager&) = delete;
    TeamChatManager& operator=(const TeamChatManager&) = delete;

private:
    struct SendTexts;

    static engine::Task<std::shared_ptr<TeamChatManager>> GetTeamChatAsync(std::string teamId);
    // The constructor's subscriptions, which need the shared object.
    void Start();
    void SubscribeToEvents();
    void UnsubscribeFromEvents();
    engine::Task<void> InitializeChannelAsync();
    void Dispose();

    void HandleQuorvaneChatConnectionStatus(bool isConnected);
    void HandleConnectionStatusChanged(const ConnectionStatusEventArgs& args);
    void HandleChatClientError(const ErrorEventArgs& args);
    void HandleRequestDenied(const RequestDeniedEventArgs& args);

    // Messages.
    MessagePtr ConvertPayloadToChatMessage(const MessageContentPayload& payload);
    void HandleMessageCreated(const MessageCreatedEventArgs& args);
    void HandleMessageUpdated(const MessageUpdatedEventArgs& args);
    void HandleMessageDeleted(const MessageDeletedEventArgs& args);
    void SortJoinRequests();
    void RefreshJoinRequests();
    engine::Task<void> RefreshJoinRequestsAsync();
    engine::Task<MessageList> GetJoinRequestsInParallel();
    MessagePtr MakeJoinRequestEntry(const QuorvaneSocial::Team::TeamMember& requester, bool withPicture) const;

    // Operations.
    engine::Task<void> SendAsync(const SendTexts& texts, std::optional<std::string> refusal,
                                 nlohmann::ordered_json payload, engine::CancellationToken cancellationToken,
                                 std::optional<std::string> target);

    // Raising through these keeps a disposed manager quiet.
    void RaiseAvailable(bool available);
    void RaiseError(const std::string& title, const std::string& message);
    void RaiseMessage(const engine::StaticEvent<MessagePtr>& event, const MessagePtr& message);
    void Log(const std::string& message) const;
    void LogError(const std::string& message) const;

    std::string _teamId;
    std::string _socialId;
    std::string _channelId;
    std::string _chatContextKey;
    MessageList _messages;
    std::set<std::string> _helpedMessageIds;
    std::set<std::string> _claimedMessageIds;
    bool _isInitialized = false;
    bool _isLoadingHistory = false;
    bool _isInitializingChannel = false;
    bool _disposed = false;

    static inline std::shared_ptr<TeamChatManager> _instance;
    static inline bool _isInitializing = false;

    // The client subscribed to; left alone once the chat holds another.
    ChatClient* _client = nullptr;
    std::vector<std::uint64_t> _clientTokens;
    std::uint64_t _facadeToken = 0;
    std::uint64_t _disposeToken = 0;
};
