#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Network/SocialOps.h"
#include "QuorvaneSocial/Social/SocialConfig.h"
#include "QuorvaneSocial/Social/SocialDataStore.h"
#include "QuorvaneSocial/Social/SocialIdPlayerCache.h"
#include "engine/Task.h"

namespace QuorvaneSocial {

// The work behind Social: the configuration in force, the player fetch that starts the
// SDK, the stored player and the profile requests. Made only as a shared object: the
// replies of its requests hold it weakly, so a reply that arrives after it is gone does
// nothing. Main thread only.
//
// States: not initialised → fetching (Init) → initialised (a fetch succeeded). A failed
// fetch goes back to not initialised, even when the offline fallback reported success,
// so a later Init fetches again.
class SocialInternal : public SocialDataStore, public std::enable_shared_from_this<SocialInternal> {
public:
    static constexpr const char* PlayerDataStoreKey = "PlayerDataStoreKey";

    using PlayerCallback = SocialIdPlayerCache::PlayerCallback;

    SocialInternal() = default;
    SocialInternal(const SocialInternal&) = delete;
    SocialInternal& operator=(const SocialInternal&) = delete;

    // The configuration passed to the last Init; Production before any.
    const QuorvaneSocial::SocialConfig& SocialConfig() const { return socialConfig_; }

    // Keeps socialConfig (also when it then refuses) and, unless a fetch has already
    // succeeded, fetches the player. A reply with a player stores it; then onSuccess runs
    // and the SDK counts as initialised. A failed fetch is logged under "Social" and, when
    // the stored player has a social id, still ends in onSuccess (offline); otherwise
    // onError hears the text and it is logged once more. A reply without a player while
    // no stored player has a social id is a failed fetch ("Player fetch returned no
    // player"). A second Init after a success: onError("Multiple init requested") and an
    // error line. Without an SDK core the fetch fails at once.
    void Init(QuorvaneSocial::SocialConfig socialConfig, std::function<void()> onSuccess, TextCallback onError);

    // A shallow copy of the stored player (Player::Clone): its team and stats are the
    // stored player's own. Never fails: without a stored player, an empty one.
    Model::Player GetPlayer();
    // Another player's profile, through the social-id cache (SocialIdPlayerCache).
    void GetPlayer(const std::optional<std::string>& socialId, PlayerCallback response, TextCallback onFailed,
                   TextCallback onError, bool forceRefresh = false);
    // Saves the profile: a 200 reply's player becomes the stored player, then onSuccess; a
    // 201 or 200 without a body keeps the stored player and calls onSuccess; another success
    // status or a transport failure reaches onError, an HTTP error status onFailed with the
    // error body's message. Nothing changes locally before the reply; newPlayer itself is
    // never stored.
    void UpdatePlayer(const Model::Player& newPlayer, std::function<void()> onSuccess, TextCallback onFailed,
                      TextCallback onError);
    // The stored player object itself (not a copy), as a completed task.
    engine::Task<std::shared_ptr<Model::Player>> GetPlayerAsync();

    // Runs f; a failure escaping it is logged under "Social" as "<what> failed: <text>"
    // and goes no further. Host callbacks run in it, so that a host's failure is never
    // taken for a failed request.
    static void RunGuarded(const char* what, const std::function<void()>& f) noexcept;

    // Test only: stands for the configuration a host's Init would set.
    void SetSocialConfigForTests(QuorvaneSocial::SocialConfig config) { SetSocialConfig(config); }

private:
    void SetSocialConfig(QuorvaneSocial::SocialConfig config) { socialConfig_ = config; }
    bool IsInitialized() const { return _isInitialized; }
    // Loaded from the store on the first read of the process; an empty player when
    // nothing (or nothing readable) is stored. Never null.
    const std::shared_ptr<Model::Player>& Player();
    // Held and saved; committed when the frame ends.
    void SetPlayer(std::shared_ptr<Model::Player> player);
    void InitPlayer(std::function<void()> onResponse, TextCallback onError);
    // The fetch succeeded: onSuccess in a guard (a failure in it is logged, not taken for
    // a failed fetch), then initialised.
    void CompleteInit(const std::function<void()>& onSuccess);
    // The fetch failed: the offline fallback or onError.
    void FailInit(const std::string& error, const std::function<void()>& onSuccess, const TextCallback& onError);

    QuorvaneSocial::SocialConfig socialConfig_;
    SocialOps _socialOps;
    SocialIdPlayerCache _socialIdPlayerCache;
    bool _isInitialized = false;
    bool _isPlayerLoaded = false;
    std::shared_ptr<Model::Player> _player;
};

}  // namespace QuorvaneSocial
