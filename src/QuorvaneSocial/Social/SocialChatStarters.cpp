#include "QuorvaneSocial/Social/SocialChatStarters.h"

#include <utility>

#include "QuorvaneSocial/Chat/Core/QuorvaneChat.h"
#include "QuorvaneSocial/Chat/TeamChat/TeamChatManager.h"

namespace QuorvaneSocial {

namespace {

// The build's own starters. The team chat's start never fails (it logs and gives no
// manager); nothing waits for it.
SocialChatStarters::Starter DefaultTeamChatStarter() {
    return [] { engine::FireAndForget(TeamChatManager::GetCurrentTeamChatAsync(), "TeamChatManager"); };
}
// The connect reports every failure as false and logs it; nothing waits for it.
SocialChatStarters::Starter DefaultChatStarter() {
    return [] { engine::FireAndForget(QuorvaneChat::ConnectAsync(), "QuorvaneChat"); };
}

SocialChatStarters::Starter& TeamChatSlot() {
    static SocialChatStarters::Starter slot = DefaultTeamChatStarter();
    return slot;
}

SocialChatStarters::Starter& ChatSlot() {
    static SocialChatStarters::Starter slot = DefaultChatStarter();
    return slot;
}

void Run(const SocialChatStarters::Starter& starter) {
    // A copy: a starter may refill its own slot.
    if (SocialChatStarters::Starter run = starter) run();
}

}  // namespace

void SocialChatStarters::StartTeamChat() { Run(TeamChatSlot()); }
void SocialChatStarters::StartChat() { Run(ChatSlot()); }
void SocialChatStarters::SetTeamChatStarter(Starter starter) { TeamChatSlot() = std::move(starter); }
void SocialChatStarters::SetChatStarter(Starter starter) { ChatSlot() = std::move(starter); }

void SocialChatStarters::ResetForTests() {
    TeamChatSlot() = DefaultTeamChatStarter();
    ChatSlot() = DefaultChatStarter();
}

}  // namespace QuorvaneSocial
