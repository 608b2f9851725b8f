#pragma once

#include <functional>

namespace QuorvaneSocial {

// What a successful Social::Init starts, by remote configuration, without waiting for it:
// the team chat (TeamChatManager::GetCurrentTeamChatAsync) or the plain chat
// (QuorvaneChat::ConnectAsync). Each is a slot that the chat fills with its own start;
// an empty slot does nothing. Whatever a starter returns or throws is its own affair.
// Main thread only.
class SocialChatStarters {
public:
    using Starter = std::function<void()>;

    static void StartTeamChat();
    static void StartChat();

    // Fills a slot; an empty starter empties it.
    static void SetTeamChatStarter(Starter starter);
    static void SetChatStarter(Starter starter);

    // Test only: both slots as the build fills them.
    static void ResetForTests();
};

}  // namespace QuorvaneSocial
