#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Network/GenericResponseOps.h"
#include "QuorvaneSocial/Social/SocialConfig.h"

namespace QuorvaneSocial {

class SocialInternal;

// The social SDK's entry point: one per process, made at first use and never replaced.
// A host calls Init once; it fetches the player, keeps it in stored preferences and then,
// by remote configuration, starts the team chat or the plain chat (SocialChatStarters).
// Every request class reads the configuration in force from here each time it builds a
// request, so the environment chosen last decides which endpoint table it uses; until an
// Init that is Production. Main thread only (making the instance is the one thread-safe
// part).
class Social {
public:
    static Social& Instance();

    Social(const Social&) = delete;
    Social& operator=(const Social&) = delete;

    // Run when Init succeeds, after the chat start.
    std::function<void()> OnInitializeCallback;
    // Run with the error text when Init fails.
    std::function<void(const std::string& error)> OnInitializeFailedCallback;

    // The configuration now in force: the one passed to the last Init, else Production.
    const QuorvaneSocial::SocialConfig& SocialConfig() const;

    // Starts the SDK (SocialInternal::Init); the outcome arrives through the two
    // callbacks. On success the chat starter that remote configuration picks runs first
    // ("quorvane_team_chat_enabled", else "quorvane_chat_enabled"; both default false),
    // not awaited. A failure of the starter or of OnInitializeCallback is logged under
    // "Social" and goes no further.
    void Init(QuorvaneSocial::SocialConfig socialConfig);

    // A shallow copy of the stored player; never fails.
    Model::Player GetPlayer() const;
    // Another player's profile by social id (SocialIdPlayerCache::GetPlayer).
    void GetPlayer(const std::optional<std::string>& socialId,
                   std::function<void(std::shared_ptr<Model::Player> player)> response, TextCallback onFailed,
                   TextCallback onError, bool forceRefresh = false);
    // Saves the profile (SocialInternal::UpdatePlayer).
    void UpdatePlayer(const Model::Player& newPlayer, std::function<void()> onSuccess, TextCallback onFailed,
                      TextCallback onError);

    // Test only: stands for the configuration a host's Init would set.
    void SetSocialConfigForTests(QuorvaneSocial::SocialConfig config);
    // Test only: back to the state of a new process (a new SocialInternal, no callbacks,
    // the chat starters as built). Replies to requests made before reach nothing.
    static void ResetForTests();

private:
    Social();

    void StartChat() const;

    std::shared_ptr<SocialInternal> _socialInternal;
};

}  // namespace QuorvaneSocial
