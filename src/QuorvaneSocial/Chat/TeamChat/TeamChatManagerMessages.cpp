// The inbound side of the team chat: wire messages into chat messages, the message list
// and its order, the member events passed to the team service, and the join requests
// shown to co-leaders and leaders.

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <set>
#include <utility>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "QuorvaneSocial/Chat/Model/ChatWireType.h"
#include "QuorvaneSocial/Chat/Model/Message/HelpMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/JoinAcceptMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/JoinRejectMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/JoinRequestMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/KickMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/MemberLeftMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/MemberRoleUpdatedMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/RewardMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/TextMessage.h"
#include "QuorvaneSocial/Chat/TeamChat/TeamChatManager.h"
#include "QuorvaneSocial/Chat/Util/ChatText.h"
#include "QuorvaneSocial/Core/ExceptionCause.h"
#include "QuorvaneSocial/Team/Team.h"
#include "QuorvaneSocial/Team/TeamManager.h"
#include "QuorvaneSocial/Team/TeamService.h"

using QuorvaneSocial::Team::TeamMember;
using QuorvaneSocial::Team::TeamService;
using Role = QuorvaneSocial::Team::Model::Enum::TeamMemberRole;

namespace {

constexpr const char* kTag = "TeamChatManager";

std::string MessageOf(const std::exception_ptr& failure) {
    return QuorvaneSocial::Core::ExceptionCause::MessageOf(failure);
}

bool IsJoinRequest(const TeamChatManager::MessagePtr& message) {
    return dynamic_cast<const JoinRequestMessage*>(message.get()) != nullptr;
}

// Gives null for a message of another type, which the if-else chains below use as their test. The
// result shares ownership with the original pointer.
template <class Message>
std::shared_ptr<Message> As(const TeamChatManager::MessagePtr& message) {
    return std::dynamic_pointer_cast<Message>(message);
}

// Ticks: 100 ns units since 0001-01-01 UTC, from the engine's clock. Far beyond any real
// date the count saturates rather than overflow.
std::int64_t UtcTicks() {
    // The ticks from 0001-01-01 to 1970-01-01. With 10000 ticks per millisecond, a timestamp of
    // 1000 ms gives 621355968010000000.
    constexpr std::int64_t kEpochTicks = 621355968000000000LL;
    constexpr std::int64_t kTicksPerMs = 10000;
    const std::int64_t ms = Utils::Timestamp();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The limit is tested by division before the multiplication, because signed overflow is
    // undefined behaviour.
    if (ms > (kMax - kEpochTicks) / kTicksPerMs) return kMax;
    // Times before year 1 give 0 instead of a negative count; at the bound itself, -62135596800000
    // ms, the formula below gives 0 as well.
    if (ms < -kEpochTicks / kTicksPerMs) return 0;
    return ms * kTicksPerMs + kEpochTicks;
}

// The two admin ids serve as their own names, ahead of any name in the payload. For other senders
// a missing or empty name becomes "Unknown", so the result always holds a value.
std::optional<std::string> SenderName(const MessageContentPayload& payload) {
    if (payload.SenderId == "dashboard-admin" || payload.SenderId == "system-admin") return payload.SenderId;
    if (payload.SenderName && !payload.SenderName->empty()) return payload.SenderName;
    return std::string("Unknown");
}

// The first member with this id decides. A member without an id never matches, and a player who is
// not in the list manages nothing.
bool Manages(const std::vector<TeamMember>& members, const std::string& socialId) {
    for (const TeamMember& member : members) {
        if (member.id == socialId) return member.role == Role::COLEADER || member.role == Role::LEADER;
    }
    return false;
}

}  // namespace

// Lets FromPayload choose the message type, then fills in what all types share: id, channel, times
// and sender. Null means that there is nothing to show, and the callers drop the message; a
// standard exception is logged and gives null too.
TeamChatManager::MessagePtr TeamChatManager::ConvertPayloadToChatMessage(const MessageContentPayload& payload) {
    try {
        if (!payload.SpecificPayload) return nullptr;
        MessagePtr message = ChatMessage::FromPayload(payload.PayloadType, *payload.SpecificPayload);
        if (!message) return nullptr;
        if (auto help = As<HelpMessage>(message)) {
            // Taken from this manager's own id sets, so a message rebuilt for an update keeps the
            // local player's mark. Without an id the mark is false.
            help->IsHelpedByMe = payload.Id && _helpedMessageIds.count(*payload.Id) > 0;
        } else if (auto reward = As<RewardMessage>(message)) {
            reward->IsClaimedByMe = payload.Id && _claimedMessageIds.count(*payload.Id) > 0;
        }
        message->ID = payload.Id;
        message->Channel = _channelId;
        message->CreatedAt = payload.CreatedAt;
        message->UpdatedAt = payload.UpdatedAt;
        // Built from the payload alone, with no look-up in the team's member list; only id, name
        // and picture are filled in.
        auto sender = std::make_shared<TeamMember>();
        sender->id = payload.SenderId;
        sender->name = SenderName(payload);
        sender->profilePicture = payload.SenderProfilePicture;
        message->Sender = std::move(sender);
        return message;
    } catch (const std::exception& e) {
        LogError(std::string("Error converting payload to chat message: ") + e.what());
        return nullptr;
    }
}

void TeamChatManager::HandleMessageCreated(const MessageCreatedEventArgs& args) {
    if (_disposed || args.ChannelId != _channelId) return;
    try {
        MessagePtr message = ConvertPayloadToChatMessage(args.Message);
        if (!message) return;
        // A message already listed, for example one loaded with the history, is dropped without an
        // event and without telling the team service again.
        for (const MessagePtr& known : _messages) {
            if (known->ID == message->ID) return;
        }
        // The wire message is only a signal here and is not listed itself. The refresh asks the
        // team for the pending requests and makes its own entries from them.
        if (IsJoinRequest(message)) {
            RefreshJoinRequests();
        } else {
            // Listed before the event, so a listener that reads Messages() finds it, though still
            // at the end, because the sort comes later.
            _messages.push_back(message);
            RaiseMessage(OnNewMessage, message);
            if (auto accept = As<JoinAcceptMessage>(message)) {
                // An accepted or rejected player is no longer pending, so the refresh can take the
                // entry out of the list.
                RefreshJoinRequests();
                // The local player's own join reaches the team service through the
                // personal channel.
                if (accept->TargetSocialId != _socialId) TeamService::TriggerMemberJoined(accept);
            } else if (As<JoinRejectMessage>(message)) {
                RefreshJoinRequests();
            } else if (auto left = As<MemberLeftMessage>(message)) {
                TeamService::TriggerMemberLeft(left);
            } else if (auto role = As<MemberRoleUpdatedMessage>(message)) {
                TeamService::TriggerMemberRoleUpdated(role);
            }
        }
        SortJoinRequests();
    } catch (const std::exception& e) {
        LogError(std::string("Error handling message created: ") + e.what());
    } catch (...) {
        // Nothing thrown is let out into the client's raise of the event.
        LogError("Error handling message created: unknown exception");
    }
}

// Replaces the whole object instead of changing it, so a host that kept the earlier pointer still
// sees the old contents and must take the new one from OnMessageUpdate. An unknown id is inserted,
// yet is reported as an update as well.
void TeamChatManager::HandleMessageUpdated(const MessageUpdatedEventArgs& args) {
    if (_disposed || args.ChannelId != _channelId) return;
    try {
        Log("Message updated: " + args.Message.Id.value_or(""));
        MessagePtr message = ConvertPayloadToChatMessage(args.Message);
        if (!message) return;
        const auto known = std::find_if(_messages.begin(), _messages.end(),
                                        [&](const MessagePtr& m) { return m->ID == message->ID; });
        if (known != _messages.end()) {
            *known = message;
        } else {
            // By id alone: a join-request entry may end up among the server's messages.
            _messages.push_back(message);
            std::stable_sort(_messages.begin(), _messages.end(),
                             [](const MessagePtr& a, const MessagePtr& b) { return ChatText::OrdinalLess(a->ID, b->ID); });
        }
        // Types not named here, such as MemberLeftMessage, are replaced in the list without an
        // event, and an update passes no member event to the team service.
        if (IsJoinRequest(message)) {
            RefreshJoinRequests();
        } else if (As<TextMessage>(message) || As<HelpMessage>(message) || As<RewardMessage>(message) ||
                   As<JoinAcceptMessage>(message) || As<JoinRejectMessage>(message)) {
            RaiseMessage(OnMessageUpdate, message);
        }
    } catch (const std::exception& e) {
        LogError(std::string("Error handling message updated: ") + e.what());
    } catch (...) {
        LogError("Error handling message updated: unknown exception");
    }
}

void TeamChatManager::HandleMessageDeleted(const MessageDeletedEventArgs& args) {
    if (_disposed || args.ChannelId != _channelId) return;
    try {
        const std::optional<std::string>& id = args.DeletionInfo.Id;
        Log("Message deleted: " + id.value_or(""));
        const auto found =
            std::find_if(_messages.begin(), _messages.end(), [&](const MessagePtr& m) { return m->ID == id; });
        // Deleting a message that is not listed raises nothing.
        if (found == _messages.end()) return;
        // Copied before the erase, which invalidates the iterator and drops the list's reference;
        // the listeners still receive the whole message.
        const MessagePtr removed = *found;
        _messages.erase(found);
        RaiseMessage(OnMessageDelete, removed);
    } catch (const std::exception& e) {
        LogError(std::string("Error handling message deleted: ") + e.what());
    } catch (...) {
        LogError("Error handling message deleted: unknown exception");
    }
}

void TeamChatManager::SortJoinRequests() {
    std::stable_sort(_messages.begin(), _messages.end(), [](const MessagePtr& a, const MessagePtr& b) {
        const bool ja = IsJoinRequest(a);
        const bool jb = IsJoinRequest(b);
        // When just one of the two is a join request, a comes first exactly if b is the request.
        // Texts "b" and "c" with a request "a" therefore end as b, c, a; ids count only within
        // each group.
        if (ja != jb) return jb;
        return ChatText::OrdinalLess(a->ID, b->ID);
    });
}

// The id joins the requester and the current ticks, so the same request gets another id whenever
// its entry is rebuilt. Entries therefore have to be matched by RequestingSocialId, as
// RefreshJoinRequestsAsync does.
TeamChatManager::MessagePtr TeamChatManager::MakeJoinRequestEntry(const TeamMember& requester, bool withPicture) const {
    auto entry = std::make_shared<JoinRequestMessage>();
    entry->ID = fmt::format("join_request_{0}_{1}", requester.id.value_or(""), UtcTicks());
    entry->RequestingSocialId = requester.id;
    entry->RequestingPlayerName = requester.name;
    entry->RequestingProfilePicture = requester.profilePicture;
    // Both times tell when the entry was built, not when the player asked to join.
    entry->CreatedAt = UtcTicks();
    entry->UpdatedAt = UtcTicks();
    auto sender = std::make_shared<TeamMember>();
    sender->id = requester.id;
    sender->name = requester.name;
    // Affects the sender alone; RequestingProfilePicture is set in either case.
    if (withPicture) sender->profilePicture = requester.profilePicture;
    entry->Sender = std::move(sender);
    return entry;
}

void TeamChatManager::RefreshJoinRequests() {
    // Not awaited, so the message handlers stay synchronous. Refreshes may overlap, but each reads
    // the list after its last await, so a later one finds the entries an earlier one added.
    engine::FireAndForget(RefreshJoinRequestsAsync(), _chatContextKey);
}

// Applies only the difference between the requesters shown and those pending now, so an entry that
// stays keeps its object and id. With p1 and p2 shown and p2 and p3 pending, p1 is removed, p3 is
// added and p2 raises no event.
engine::Task<void> TeamChatManager::RefreshJoinRequestsAsync() {
    const std::shared_ptr<TeamChatManager> self = shared_from_this();
    try {
        engine::Task<std::shared_ptr<QuorvaneSocial::Team::Team>> fetch =
            QuorvaneSocial::Team::TeamManager::GetTeam(_teamId);
        const std::shared_ptr<QuorvaneSocial::Team::Team> team = co_await fetch;
        if (_teamId.empty() || _socialId.empty() || _disposed) co_return;
        // Players who are neither co-leader nor leader leave the list as it is.
        if (!team || !Manages(team->GetTeamMembers(), _socialId)) co_return;
        engine::Task<std::vector<TeamMember>> requests = team->GetJoinRequestsAsync();
        const std::vector<TeamMember> current = co_await requests;
        // The second await gave Dispose another chance to run, so the flag is tested again before
        // the list is touched.
        if (_disposed) co_return;

        std::set<std::string> currentIds;
        for (const TeamMember& requester : current) currentIds.insert(requester.id.value_or(""));
        std::set<std::string> shownIds;
        // Collected first and erased afterwards, because an erase inside the loop over _messages
        // would invalidate its iterators.
        std::vector<MessagePtr> gone;
        for (const MessagePtr& message : _messages) {
            const auto entry = As<JoinRequestMessage>(message);
            if (!entry) continue;
            const std::string requester = entry->RequestingSocialId.value_or("");
            shownIds.insert(requester);
            if (currentIds.count(requester) == 0) gone.push_back(message);
        }
        bool changed = false;
        for (const MessagePtr& entry : gone) {
            // Looked up anew each time: every erase shifts the positions, and a listener called
            // for the previous entry may have changed the list.
            const auto at = std::find(_messages.begin(), _messages.end(), entry);
            if (at == _messages.end()) continue;
            _messages.erase(at);
            changed = true;
            RaiseMessage(OnMessageDelete, entry);
        }
        for (const TeamMember& requester : current) {
            // The insert fails for a requester already shown and also for one that occurs twice in
            // current, so each gets a single entry.
            if (!shownIds.insert(requester.id.value_or("")).second) continue;
            MessagePtr entry = MakeJoinRequestEntry(requester, true);
            _messages.push_back(entry);
            changed = true;
            RaiseMessage(OnNewMessage, entry);
        }
        // One sort after all changes is enough; new entries were only appended until now.
        if (changed) SortJoinRequests();
    } catch (const std::exception& e) {
        LogError(std::string("Error refreshing join requests: ") + e.what());
    }
}

// Returns new entries without touching _messages or raising message events. The two fetches run
// one after the other, since the second needs the team that the first returns.
engine::Task<TeamChatManager::MessageList> TeamChatManager::GetJoinRequestsInParallel() {
    const std::shared_ptr<TeamChatManager> self = shared_from_this();
    MessageList entries;
    std::exception_ptr failure;
    try {
        engine::Task<std::shared_ptr<QuorvaneSocial::Team::Team>> fetch =
            QuorvaneSocial::Team::TeamManager::GetTeam(_teamId);
        const std::shared_ptr<QuorvaneSocial::Team::Team> team = co_await fetch;
        if (!team || !team->id) co_return entries;
        if (!Manages(team->GetTeamMembers(), _socialId)) co_return entries;
        engine::Task<std::vector<TeamMember>> requests = team->GetJoinRequestsAsync();
        const std::vector<TeamMember> requesters = co_await requests;
        for (const TeamMember& requester : requesters) entries.push_back(MakeJoinRequestEntry(requester, false));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QuorvaneLog::LogError(kTag, "Error fetching join requests: " + MessageOf(failure), false);
        // Entries made before the failure are dropped too, so the caller gets either the full set
        // or an empty list, not a part.
        entries.clear();
    }
    co_return entries;
}
